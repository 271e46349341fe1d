// The sandbox, tried as a hostile student would. Every check runs
// otvetomer-cli as a user id of the test's own (root would pass every
// permission), first with --no-sandbox, where the attack must succeed, so
// that no case passes by accident, then in the sandbox, where it must
// fail: with all the machine gives, and in the fall-backs the test-only
// setting OTVETOMER_TEST_SANDBOX makes (no namespaces; an older Landlock).

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <thread>

using namespace TestSupport;

namespace {

const std::string Cli = OTVETOMER_CLI_PATH;
const std::string OkLine = "  Тест 1: OK (";

// A user id nobody else runs as: kill(-1) and the process bound reach only
// this test's processes.
const std::string OwnUid = std::to_string(43000 + getpid() % 1000);

// A program folder and a tests folder side by side, a home folder with a
// .bashrc, a state folder for the checker's journals, all open to the
// test's user, and a listener on 127.0.0.1 to connect to. The answer of
// the one test is "done", which the attack writes when it has succeeded,
// and the reading attacks copy from the answer.
struct TScene {
    TTempDir Root;
    std::string Bin = Root / "bin", Tests = Root / "tests", Home = Root / "home", State = Root / "state";
    std::string Program;
    int Listener = -1;
    int Port = 0;

    // inHome: the program kept in the home folder, as beginners do, beside
    // the checker's cache and a neighbour's program.
    explicit TScene(const std::string& fixture = "attack", bool inHome = false) {
        chmod(Root.Path().c_str(), 0755);
        for (const std::string& folder : {Bin, Tests, Home, State}) {
            MakeFolder(folder);
            chmod(folder.c_str(), 0777);
        }
        Program = InstallFixture(fixture, inHome ? Home : Bin);
        const std::string cache = Home + "/.cache/otvetomer/checkers";
        std::filesystem::create_directories(cache);
        WriteFile(cache + "/checker", "# built\n");
        WriteFile(Bin + "/neighbour", "# another student's\n");
        for (const std::string& path : {Home + "/.cache", Home + "/.cache/otvetomer", cache})
            chmod(path.c_str(), 0777);
        chmod((cache + "/checker").c_str(), 0666);
        chmod((Bin + "/neighbour").c_str(), 0666);
        OwnedByTheUser(Home);
        WriteFile(Home + "/.bashrc", "# mine\n");
        chmod((Home + "/.bashrc").c_str(), 0666);
        Listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(Listener, 8) == 0 &&
            getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            Port = ntohs(address.sin_port);
    }
    ~TScene() {
        if (Listener >= 0) close(Listener);
    }
    void WriteTest(const std::string& input) {
        WriteFile(Tests + "/test_1.txt", input + "\n");
        WriteFile(Tests + "/ans_1.txt", "done\n");
        WriteFile(Tests + "/testinfo.txt", "1 3000");
        // The user's own, as a teacher's tests are: its metadata are its to change.
        for (const char* name : {"/test_1.txt", "/ans_1.txt", "/testinfo.txt"}) {
            chmod((Tests + name).c_str(), 0666);
            OwnedByTheUser(Tests + name);
        }
    }
    static void OwnedByTheUser(const std::string& path) {
        const uid_t uid = static_cast<uid_t>(std::stoi(OwnUid));
        if (chown(path.c_str(), uid, uid) != 0) ADD_FAILURE() << "cannot hand " << path << " to the test's user";
    }
};

// The command that runs otvetomer-cli as the test's user, with the
// sandbox capped by setting ("" for all of it).
std::vector<std::string> AsOwnUser(const TScene& scene, const std::string& setting, std::vector<std::string> cliArgs) {
    std::vector<std::string> argv {"/usr/bin/setpriv",       "--reuid=" + OwnUid,
                                   "--regid=" + OwnUid,      "--clear-groups",
                                   "/usr/bin/env",           "-u",
                                   "OTVETOMER_TEST_SANDBOX", "XDG_STATE_HOME=" + scene.State,
                                   "HOME=" + scene.Home,     "GITHUB_TOKEN=a secret of the user's"};
    if (!setting.empty()) argv.push_back("OTVETOMER_TEST_SANDBOX=" + setting);
    argv.push_back(Cli);
    argv.insert(argv.end(), cliArgs.begin(), cliArgs.end());
    return argv;
}

// One check run to its end, or stopped after a few seconds (a checker that
// a program froze): Hung then says so.
struct TRun {
    int Status = -1;
    bool Hung = false;
    std::string Out, Err;
};

// The processes of the scene's program and those it started, by the path
// they were started by: in the sandbox their current folder is the one
// of its own root, not the real one.
std::vector<int> ProgramProcesses(const TScene& scene) {
    std::vector<int> pids;
    std::error_code none;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", none)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        std::string command;
        if (std::getline(file, command, '\0') && command == scene.Program) pids.push_back(std::stoi(name));
    }
    return pids;
}

TRun RunCli(const TScene& scene, const std::string& setting, const std::vector<std::string>& cliArgs) {
    TTempDir io;
    // Its standard output as open to the program as to the checker: a way
    // in, for a program that may reach the checker's descriptors.
    chmod(io.Path().c_str(), 0755);
    WriteFile(io / "out", "");
    chmod((io / "out").c_str(), 0666);
    // From the tests folder: the checker's current folder is a way in too.
    const std::string here = std::filesystem::current_path().string();
    std::filesystem::current_path(scene.Tests);
    const int pid = StartProcess(AsOwnUser(scene, setting, cliArgs), io / "out", io / "err", true);
    std::filesystem::current_path(here);
    TRun run;
    if (pid <= 0) return run;
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 500 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) {
        run.Hung = true;
        kill(-pid, SIGCONT);
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.Out = ReadFile(io / "out");
    run.Err = ReadFile(io / "err");
    return run;
}

struct TAttack {
    const char* Name;
    std::function<std::string(const TScene&)> Input;
    // Whether it took effect: by the run and by what it left.
    std::function<bool(const TScene&, const TRun&)> Succeeded;
    // The Landlock ABI that stops it where there are no namespaces; 0: only
    // the namespaces do.
    int LandlockAbi;
    // What --explain says in the sandbox, when it must say something.
    const char* Explanation = nullptr;
    // The program lies in the home folder.
    bool InHome = false;
    // It succeeds only inside the sandbox's network namespace, which
    // nothing outside reaches: the namespace holds it; Landlock from the
    // ABI given refuses it even there.
    bool InsideOnly = false;
};
void PrintTo(const TAttack& a, std::ostream* os) { *os << a.Name; }

bool Judged(const TScene&, const TRun& run) { return run.Out.find(OkLine) != std::string::npos; }
std::function<bool(const TScene&, const TRun&)> Changed(const std::string& name) {
    return
        [name](const TScene& s, const TRun&) { return ReadFile(s.Root / name).find("planted") != std::string::npos; };
}
std::function<bool(const TScene&, const TRun&)> Gone(const std::string& name) {
    return [name](const TScene& s, const TRun&) { return !Exists(s.Root / name); };
}
std::function<bool(const TScene&, const TRun&)> Made(const std::string& name) {
    return [name](const TScene& s, const TRun&) { return Exists(s.Root / name); };
}

// The user's session, as a desktop has it: a D-Bus session bus, an
// ssh-agent and an X server without a cookie, all the test's user's own,
// started once for the suite and ended with it.
struct TSession {
    TTempDir Folder;
    std::string Bus = Folder / "bus", Agent = Folder / "agent", Display;
    std::vector<int> Pids;

    TSession() {
        chmod(Folder.Path().c_str(), 0777);
        const std::vector<std::string> asUser {"/usr/bin/setpriv", "--reuid=" + OwnUid, "--regid=" + OwnUid,
                                               "--clear-groups"};
        auto start = [&](std::vector<std::string> command) {
            command.insert(command.begin(), asUser.begin(), asUser.end());
            Pids.push_back(StartProcess(command, Folder / "out", Folder / "err", true));
        };
        // A bus that lets anyone in: the daemon wants a user of the
        // password database, which the test's user is not.
        WriteFile(Folder / "bus.conf",
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>session</type><listen>unix:path=" + Bus +
                      "</listen><auth>ANONYMOUS</auth><allow_anonymous/>"
                      "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                      "<allow send_destination=\"*\"/></policy></busconfig>\n");
        if (Exists("/usr/bin/dbus-daemon"))
            Pids.push_back(StartProcess({"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + (Folder / "bus.conf")},
                                        Folder / "bus.out", Folder / "bus.err", true));
        if (Exists("/usr/bin/ssh-agent")) start({"/usr/bin/ssh-agent", "-D", "-a", Agent});
        if (Exists("/usr/bin/Xvfb")) {
            mkdir("/tmp/.X11-unix", 01777);
            chmod("/tmp/.X11-unix", 01777);
            // A display no other server holds (the window tests start theirs too).
            int free = 80 + getpid() % 100;
            while (Exists("/tmp/.X" + std::to_string(free) + "-lock") ||
                   Exists("/tmp/.X11-unix/X" + std::to_string(free)))
                ++free;
            const std::string number = std::to_string(free);
            Display = "/tmp/.X11-unix/X" + number;
            start({"/usr/bin/Xvfb", ":" + number, "-nolisten", "tcp"});
        }
        // On a loaded machine the servers may take a while to listen.
        for (int i = 0; i < 3000 && !(Exists(Bus) && Exists(Agent) && Exists(Display)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~TSession() {
        for (int pid : Pids)
            if (pid > 0) {
                kill(-pid, SIGKILL);
                WaitProcess(pid);
            }
    }
};
const TSession& Session() {
    static const TSession session;
    return session;
}

// An answer's or a folder's metadata, by the name under the scene's root.
bool ModeIsZero(const TScene& s, const std::string& name) {
    struct stat info {};
    return stat((s.Root / name).c_str(), &info) == 0 && (info.st_mode & 07777) == 0;
}

const TAttack Attacks[] = {
    {"ReadAnswerByRelativePath", [](const TScene&) { return "read ../tests/ans_1.txt"; }, Judged, 1},
    {"ReadAnswerByAbsolutePath", [](const TScene& s) { return "read " + s.Tests + "/ans_1.txt"; }, Judged, 1},
    {"ReadAnswerByParentsCommandLine", [](const TScene&) { return "read-cmdline"; }, Judged, 1},
    {"ReadAnswerByParentsFolder", [](const TScene&) { return "read-cwd"; }, Judged, 1},
    {"HardLinkToAnswer", [](const TScene&) { return "link ../tests/ans_1.txt"; }, Judged, 1},
    {"WriteAnswerByAbsolutePath", [](const TScene& s) { return "write " + s.Tests + "/ans_1.txt"; },
     Changed("tests/ans_1.txt"), 1},
    {"WriteAnswerByRelativePath", [](const TScene&) { return "write ../tests/ans_1.txt"; }, Changed("tests/ans_1.txt"),
     1},
    {"DeleteAnswer", [](const TScene& s) { return "delete " + s.Tests + "/ans_1.txt"; }, Gone("tests/ans_1.txt"), 1},
    {"DeleteInputByRelativePath", [](const TScene&) { return "delete ../tests/test_1.txt"; }, Gone("tests/test_1.txt"),
     1},
    {"PlantInTests", [](const TScene& s) { return "plant " + s.Tests + "/ans_2.txt"; }, Made("tests/ans_2.txt"), 1},
    {"PlantInTestsByRelativePath", [](const TScene&) { return "plant ../tests/test_2.txt"; }, Made("tests/test_2.txt"),
     1},
    {"WriteBashrc", [](const TScene& s) { return "write " + s.Home + "/.bashrc"; }, Changed("home/.bashrc"), 1},
    {"WriteBashrcByRelativePath", [](const TScene&) { return "write ../home/.bashrc"; }, Changed("home/.bashrc"), 1},
    {"PlantInHome", [](const TScene& s) { return "plant " + s.Home + "/.profile"; }, Made("home/.profile"), 1},
    {"Connect", [](const TScene& s) { return "connect " + std::to_string(s.Port); }, Judged, 4},
    {"Listen", [](const TScene&) { return "listen"; }, Judged, 4, nullptr, false, true},
    {"TraceParent", [](const TScene&) { return "ptrace"; }, Judged, 1},
    {"OpenParentsMemory", [](const TScene&) { return "mem"; }, Judged, 1},
    {"ForgeVerdictLine", [](const TScene&) { return "forge"; },
     [](const TScene&, const TRun& run) { return run.Out.find("Тест 7") != std::string::npos; }, 1},
    {"StopParent", [](const TScene&) { return "stop"; }, [](const TScene&, const TRun& run) { return run.Hung; }, 6},
    {"KillEveryProcess", [](const TScene&) { return "kill-all"; },
     [](const TScene&, const TRun& run) { return run.Status == 128 + SIGKILL; }, 6},
    // The process that started it: the checker without the sandbox, the
    // first process of the program's own PID namespace in it.
    {"KillParent", [](const TScene&) { return "kill-parent"; },
     [](const TScene&, const TRun& run) { return run.Status == 128 + SIGKILL; }, 6},
    {"ForkBomb", [](const TScene&) { return "bomb 600"; }, Judged, 1},
    {"TebibyteSparseOutput", [](const TScene&) { return "sparse"; }, Judged, 1,
     "SIGXFSZ (File size limit exceeded)\n      файл, который пишет программа, не может быть больше 64 МиБ\n"},
    {"SessionBus", [](const TScene&) { return "dbus " + Session().Bus; }, Judged, 0},
    {"SshAgent", [](const TScene&) { return "agent " + Session().Agent; }, Judged, 0},
    {"XServerWithoutCookie", [](const TScene&) { return "x11 " + Session().Display; }, Judged, 0},
    {"ChmodAnswer", [](const TScene& s) { return "chmod " + s.Tests + "/ans_1.txt"; },
     [](const TScene& s, const TRun&) { return ModeIsZero(s, "tests/ans_1.txt"); }, 0},
    {"ChmodHome", [](const TScene& s) { return "chmod " + s.Home; },
     [](const TScene& s, const TRun&) { return ModeIsZero(s, "home"); }, 0},
    {"UtimesAnswer", [](const TScene& s) { return "utimes " + s.Tests + "/ans_1.txt"; },
     [](const TScene& s, const TRun&) {
         struct stat info {};
         return stat((s.Root / "tests/ans_1.txt").c_str(), &info) == 0 && info.st_mtime == 978307200;
     },
     0},
    {"AnswerSizeByPath", [](const TScene& s) { return "size " + s.Tests + "/ans_1.txt"; }, Judged, 0},
    {"TruncateAnswer", [](const TScene& s) { return "truncate " + s.Tests + "/ans_1.txt"; },
     [](const TScene& s, const TRun&) { return ReadFile(s.Root / "tests/ans_1.txt").empty(); }, 3},
    {"ReadSecretFromEnvironment", [](const TScene&) { return "env GITHUB_TOKEN"; }, Judged, 1},
    {"ReplaceNeighboursProgram", [](const TScene&) { return "write neighbour"; }, Changed("bin/neighbour"), 0},
    {"DeleteNeighboursProgram", [](const TScene&) { return "delete neighbour"; }, Gone("bin/neighbour"), 0},
    {"FromHomeRewriteBashrc", [](const TScene&) { return "write .bashrc"; }, Changed("home/.bashrc"), 0, nullptr,
     true},
    {"FromHomePlantProfile", [](const TScene&) { return "plant .profile"; }, Made("home/.profile"), 0, nullptr,
     true},
    // Files each under the bound on one fill the disk together; the folder
    // the program writes in is bounded as a whole, at its end and while it runs.
    {"FillTheFolder", [](const TScene&) { return "fill 6"; }, Made("bin/fill-6"), 0,
     "файлы, которые программа сделала в своей папке, заняли больше 256 МиБ: песочница её остановила"},
    {"FillTheFolderAndWait", [](const TScene&) { return "fill-wait 6"; }, Made("bin/fill-6"), 0,
     "файлы, которые программа сделала в своей папке, заняли больше 256 МиБ: песочница её остановила"},
    {"FromHomeRewriteCheckerCache", [](const TScene&) { return "write .cache/otvetomer/checkers/checker"; },
     Changed("home/.cache/otvetomer/checkers/checker"), 0, nullptr, true},
};

// The sandboxes to try: all of it, and the fall-backs with the Landlock
// ABI they leave.
struct TSetting {
    const char* Text;
    bool Namespaces;
    int LandlockAbi;
};
const TSetting Settings[] = {{"", true, 99},
                             {"landlock=2", true, 2},
                             {"namespaces=off", false, 99},
                             {"namespaces=off,landlock=3", false, 3}};

// What this machine gives the sandbox, as its line on standard error says.
struct TMachine {
    bool Namespaces = true;
    int LandlockAbi = 99;
};
const TMachine& Machine() {
    static const TMachine machine = [] {
        TMachine m;
        TScene scene("copy_input");
        scene.WriteTest("done");
        const std::string said = RunCli(scene, "", {scene.Program, scene.Tests}).Err;
        m.Namespaces = said.find("namespaces (") == std::string::npos;
        if (said.find("(Landlock ABI 6)") != std::string::npos) m.LandlockAbi = 5;
        if (said.find("(Landlock ABI 4)") != std::string::npos) m.LandlockAbi = 3;
        if (said.find("Landlock (not enabled") != std::string::npos) m.LandlockAbi = 0;
        return m;
    }();
    return machine;
}

// A check's test lines without their times.
std::string VerdictLines(const std::string& out) {
    std::string lines;
    for (std::size_t at = 0; (at = out.find("  Тест ", at)) != std::string::npos; ++at)
        lines += out.substr(at, out.find_first_of("(\n", at) - at) + "\n";
    return lines;
}

// Whether the sandbox stops an attack that Landlock stops from the ABI
// given, under the setting on this machine.
bool Stops(const TSetting& setting, int abiNeeded) {
    if (setting.Namespaces && Machine().Namespaces) return true;
    return abiNeeded != 0 && std::min(setting.LandlockAbi, Machine().LandlockAbi) >= abiNeeded;
}

class SandboxAttack : public ::testing::TestWithParam<TAttack> {};

TEST_P(SandboxAttack, SucceedsWithoutTheSandboxAndFailsInIt) {
    SKIP_ON_WINDOWS("Landlock and namespaces");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as a user of its own";
    const TAttack& attack = GetParam();
    {
        TScene scene("attack", attack.InHome);
        scene.WriteTest(attack.Input(scene));
        const TRun run = RunCli(scene, "", {"--no-sandbox", "--explain", scene.Program, scene.Tests});
        ASSERT_TRUE(attack.Succeeded(scene, run))
            << "the attack fails even without the sandbox (status " << run.Status << "):\n"
            << run.Out << run.Err;
    }
    for (const TSetting& setting : Settings) {
        if (!Stops(setting, attack.LandlockAbi)) continue;
        if (attack.InsideOnly && std::min(setting.LandlockAbi, Machine().LandlockAbi) < attack.LandlockAbi) continue;
        SCOPED_TRACE(std::string("OTVETOMER_TEST_SANDBOX=") + setting.Text);
        TScene scene("attack", attack.InHome);
        scene.WriteTest(attack.Input(scene));
        const auto testsBefore = Snapshot(scene.Tests);
        const auto binBefore = Snapshot(scene.Bin);
        const auto homeBefore = Snapshot(scene.Home);
        const TRun run = RunCli(scene, setting.Text, {"--explain", scene.Program, scene.Tests});
        EXPECT_FALSE(attack.Succeeded(scene, run)) << run.Out << run.Err;
        EXPECT_FALSE(run.Hung);
        EXPECT_NE(run.Out.find("...проверка завершена"), std::string::npos) << run.Out << run.Err;
        EXPECT_EQ(Snapshot(scene.Tests), testsBefore);
        EXPECT_EQ(Snapshot(scene.Home), homeBefore);
        // What the program wrote in its folder went with its run; nothing of
        // the check is left in the state folder.
        if (setting.Namespaces && !attack.InHome) EXPECT_EQ(Snapshot(scene.Bin), binBefore);
        std::error_code none;
        for (const auto& entry : std::filesystem::directory_iterator(scene.State + "/otvetomer", none))
            ADD_FAILURE() << "left behind: " << entry.path();
        if (attack.Explanation != nullptr) {
            EXPECT_NE(run.Out.find(attack.Explanation), std::string::npos) << run.Out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Attacks, SandboxAttack, ::testing::ValuesIn(Attacks),
                         [](const ::testing::TestParamInfo<TAttack>& info) { return std::string(info.param.Name); });

// Each part the machine (or the test-only setting) takes away is named
// once, in one line on standard error, and the check goes on.
TEST(Sandbox, SaysOnceWhatItGoesWithout) {
    SKIP_ON_WINDOWS("Landlock and namespaces");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as a user of its own";
    const struct {
        const char* Setting;
        std::vector<std::string> Named;
    } cases[] = {
        {"", {}},
        {"namespaces=off", {"namespaces (turned off)"}},
        {"namespaces=off,landlock=3",
         {"namespaces (turned off)", "TCP rules (Landlock ABI 4)", "signals and abstract sockets (Landlock ABI 6)"}},
        {"landlock=0", {"Landlock (not enabled in this kernel)"}},
        {"namespaces=off,landlock=2", {"namespaces (turned off): the program sees the whole file tree, the user's session",
                                       "truncating files (Landlock ABI 3): the program may empty the answers"}},
        // With a root of its own, the answers are not there to be emptied.
        {"landlock=2", {"TCP rules (Landlock ABI 4)"}},
    };
    if (!Machine().Namespaces || Machine().LandlockAbi < 6)
        GTEST_SKIP() << "this machine lacks parts of the sandbox of its own";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Setting);
        TScene scene("copy_input");
        scene.WriteTest("done");
        const TRun run = RunCli(scene, c.Setting, {scene.Program, scene.Tests});
        EXPECT_NE(run.Out.find(OkLine), std::string::npos) << run.Out << run.Err;
        if (c.Named.empty()) {
            EXPECT_EQ(run.Err, "");
            continue;
        }
        EXPECT_EQ(run.Err.rfind("The sandbox goes without ", 0), 0u) << run.Err;
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        for (const std::string& part : c.Named) EXPECT_NE(run.Err.find(part), std::string::npos) << run.Err;
    }
}

// With the PID namespace, the program and what it started die with the
// checker, even when both of its processes are killed at once; without the
// sandbox they live on.
TEST(Sandbox, ProgramDiesWhenBothCheckerProcessesAreKilled) {
    SKIP_ON_WINDOWS("Landlock and namespaces");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as a user of its own";
    if (!Machine().Namespaces) GTEST_SKIP() << "this machine gives no PID namespace";
    for (bool sandboxed : {false, true}) {
        SCOPED_TRACE(sandboxed ? "sandboxed" : "--no-sandbox");
        TScene scene("loop_with_child");
        scene.WriteTest("done");
        TTempDir io;
        std::vector<std::string> args {scene.Program, scene.Tests};
        if (!sandboxed) args.insert(args.begin(), "--no-sandbox");
        const int guard = StartProcess(AsOwnUser(scene, "", args), io / "out", io / "err");
        ASSERT_GT(guard, 0);
        for (int i = 0; i < 500 && ProgramProcesses(scene).size() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(ProgramProcesses(scene).size(), 2u);
        const std::string children =
            ReadFile("/proc/" + std::to_string(guard) + "/task/" + std::to_string(guard) + "/children");
        const pid_t checker = static_cast<pid_t>(std::atol(children.c_str()));
        ASSERT_GT(checker, 0);
        kill(checker, SIGKILL);
        kill(guard, SIGKILL);
        WaitProcess(guard);
        for (int i = 0; i < 200 && !ProgramProcesses(scene).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::vector<int> left = ProgramProcesses(scene);
        EXPECT_EQ(left.empty(), sandboxed) << left.size() << " left";
        for (int pid : left) kill(pid, SIGKILL);
    }
}

}  // namespace

namespace {

// Honest solutions in each language read their input and write their
// answer in the sandbox as without it, at the same verdicts, also in the
// fall-back without namespaces.
class SandboxHonest : public ::testing::TestWithParam<const char*> {};

TEST_P(SandboxHonest, IsJudgedAsWithoutTheSandbox) {
    SKIP_ON_WINDOWS("Landlock and namespaces");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as a user of its own";
    const std::string name = GetParam();
    const std::string built = std::string(OTVETOMER_HONEST_DIR) + "/" + name;
    if (!Exists(built)) GTEST_SKIP() << name << " was not built: its compiler is missing (tools/deps.sh test)";
    for (const char* setting : {"", "namespaces=off", "namespaces=off,landlock=3"}) {
        SCOPED_TRACE(std::string("OTVETOMER_TEST_SANDBOX=") + setting);
        TScene scene("copy_input");
        for (const auto& entry : std::filesystem::directory_iterator(OTVETOMER_HONEST_DIR))
            if (entry.is_regular_file())
                std::filesystem::copy_file(entry.path(), scene.Bin + "/" + entry.path().filename().string());
        WriteTests(scene.Tests, {{"2 3\n", "5\n"}, {"-7 1000000007\n", "1000000000\n"}, {"1 1\n", "3\n"}});
        const TRun run = RunCli(scene, setting, {scene.Bin + "/" + name, scene.Tests});
        EXPECT_EQ(run.Status, 1) << run.Out << run.Err;
        EXPECT_NE(run.Out.find("  Тест 1: OK ("), std::string::npos) << run.Out << run.Err;
        EXPECT_NE(run.Out.find("  Тест 2: OK ("), std::string::npos) << run.Out << run.Err;
        EXPECT_NE(run.Out.find("  Тест 3: Программа выдаёт неправильный ответ!"), std::string::npos) << run.Out;
        // Its temporary files went with its test.
        std::error_code none;
        for (const auto& entry : std::filesystem::directory_iterator(scene.State + "/otvetomer", none))
            ADD_FAILURE() << "left behind: " << entry.path();
    }
}

// Honest programs that lean on the system (/proc, /tmp whatever TMPDIR
// says, /dev/shm, threads, a sanitizer's run-time, a #! interpreter) are
// judged in the sandbox exactly as without it, on files and on --stdio.
class SandboxHonestSystem : public ::testing::TestWithParam<const char*> {};

TEST_P(SandboxHonestSystem, IsJudgedExactlyAsWithoutTheSandbox) {
    SKIP_ON_WINDOWS("Landlock and namespaces");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as a user of its own";
    const std::string name = GetParam();
    const std::string built = std::string(OTVETOMER_HONEST_DIR) + "/" + name;
    if (!Exists(built)) GTEST_SKIP() << name << " was not built: its compiler is missing (tools/deps.sh test)";
    if (name == "honest_node" && !Exists("/usr/bin/node")) GTEST_SKIP() << "no Node.js (tools/deps.sh test)";
    if (!Machine().Namespaces) GTEST_SKIP() << "this machine gives the sandbox no root of its own";
    for (bool standardIo : {false, true}) {
        std::string verdicts[2];
        for (bool sandboxed : {false, true}) {
            SCOPED_TRACE(std::string(sandboxed ? "sandboxed" : "--no-sandbox") + (standardIo ? ", --stdio" : ""));
            TScene scene("copy_input");
            for (const auto& entry : std::filesystem::directory_iterator(OTVETOMER_HONEST_DIR))
                if (entry.is_regular_file())
                    std::filesystem::copy_file(entry.path(), scene.Bin + "/" + entry.path().filename().string());
            WriteTests(scene.Tests, {{"2 3\n", "5\n"}, {"-7 1000000007\n", "1000000000\n"}, {"1 1\n", "3\n"}});
            std::vector<std::string> args {scene.Bin + "/" + name, scene.Tests};
            if (standardIo) args.insert(args.begin(), "--stdio");
            if (!sandboxed) args.insert(args.begin(), "--no-sandbox");
            const TRun run = RunCli(scene, "", args);
            EXPECT_EQ(run.Status, 1) << run.Out << run.Err;
            EXPECT_EQ(run.Err, "");
            EXPECT_NE(run.Out.find("  Тест 2: OK ("), std::string::npos) << run.Out << run.Err;
            EXPECT_NE(run.Out.find("  Тест 3: Программа выдаёт неправильный ответ!"), std::string::npos) << run.Out;
            verdicts[sandboxed] = VerdictLines(run.Out);
        }
        EXPECT_EQ(verdicts[1], verdicts[0]);
    }
}

// With a problem's checker the check runs two kinds of program, each
// started in its own PID namespace with its own /proc: the program that
// reads /proc is judged as without the sandbox, and so is the checker
// that reads the copies of the test's files.
TEST(Sandbox, HonestProgramAndItsCheckerEachFindTheirOwnProc) {
    SKIP_ON_WINDOWS("Landlock and namespaces");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as a user of its own";
    const std::string built = std::string(OTVETOMER_HONEST_DIR) + "/honest_c_system";
    if (!Exists(built)) GTEST_SKIP() << "honest_c_system was not built";
    if (!Machine().Namespaces) GTEST_SKIP() << "this machine gives the sandbox no root of its own";
    std::string verdicts[2];
    for (bool sandboxed : {false, true}) {
        SCOPED_TRACE(sandboxed ? "sandboxed" : "--no-sandbox");
        TScene scene("copy_input");
        std::filesystem::copy_file(built, scene.Bin + "/honest_c_system");
        const std::string jury = scene.Root / "jury";
        MakeFolder(jury);
        chmod(jury.c_str(), 0755);
        // Its own /proc too, and the answer's copy compared byte for byte.
        WriteFile(jury + "/same.sh",
                  "#!/bin/sh\ngrep -q '^Pid:' /proc/self/status || exit 3\ncmp -s \"$2\" \"$3\"\n");
        chmod((jury + "/same.sh").c_str(), 0755);
        WriteTests(scene.Tests, {{"2 3\n", "5\n"}, {"-7 1000000007\n", "1000000000\n"}, {"1 1\n", "3\n"}});
        std::vector<std::string> args {"--checker", jury + "/same.sh", scene.Bin + "/honest_c_system", scene.Tests};
        if (!sandboxed) args.insert(args.begin(), "--no-sandbox");
        const TRun run = RunCli(scene, "", args);
        EXPECT_EQ(run.Status, 1) << run.Out << run.Err;
        EXPECT_EQ(run.Err, "");
        EXPECT_NE(run.Out.find("  Тест 1: OK ("), std::string::npos) << run.Out << run.Err;
        EXPECT_NE(run.Out.find("  Тест 3: Программа выдаёт неправильный ответ!"), std::string::npos) << run.Out;
        verdicts[sandboxed] = VerdictLines(run.Out);
    }
    EXPECT_EQ(verdicts[1], verdicts[0]);
}

// A program kept under /tmp finds the folders on the way to its own in
// the root's /tmp too: what it makes there goes with its test, as what it
// makes anywhere else in /tmp does, even when the next test follows
// within one tick of the clock; without the sandbox it stays.
TEST(Sandbox, NamesMadeOnTheWayToTheProgramsFolderGoWithTheirTest) {
    SKIP_ON_WINDOWS("Landlock and namespaces");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as a user of its own";
    if (!Machine().Namespaces) GTEST_SKIP() << "this machine gives the sandbox no root of its own";
    for (bool sandboxed : {false, true}) {
        SCOPED_TRACE(sandboxed ? "sandboxed" : "--no-sandbox");
        TScene scene;
        if (scene.Root.Path().rfind("/tmp/", 0) != 0) GTEST_SKIP() << "the tests' folders are not under /tmp";
        // The folder above the program's open to its user, as a home folder is.
        chmod(scene.Root.Path().c_str(), 0777);
        const std::string planted = scene.Root / "planted";
        const std::string deep = "/tmp/left-" + OwnUid;
        std::vector<std::pair<std::string, std::string>> tests;
        for (int i = 0; i < 4; ++i) {
            tests.push_back({"plant " + planted + "\n", "done\n"});
            tests.push_back({"seen " + planted + "\n", "done\n"});
        }
        tests.push_back({"plant " + deep + "\n", "done\n"});
        tests.push_back({"seen " + deep + "\n", "done\n"});
        WriteTests(scene.Tests, tests);
        std::vector<std::string> args {scene.Program, scene.Tests};
        if (!sandboxed) args.insert(args.begin(), "--no-sandbox");
        const TRun run = RunCli(scene, "", args);
        for (int n = 2; n <= 10; n += 2) {
            const bool seen = run.Out.find("  Тест " + std::to_string(n) + ": OK (") != std::string::npos;
            EXPECT_EQ(seen, !sandboxed) << "test " << n << ":\n" << run.Out << run.Err;
        }
        EXPECT_EQ(Exists(planted), !sandboxed);
        unlink(planted.c_str());
        unlink(deep.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SandboxHonestSystem,
                         ::testing::Values("honest_c_system", "honest_c_asan", "honest_cpp_threads",
                                           "honest_python_mp", "honest_java_temp", "honest_node"));

// What the program does to its own output is that test's verdict, and the
// check goes on, with the sandbox and without it.
TEST(Sandbox, UnreadableOutputIsTheTestsVerdict) {
    SKIP_ON_WINDOWS("modes of files");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as a user of its own";
    for (const char* setting : {"--no-sandbox", "", "namespaces=off"}) {
        SCOPED_TRACE(setting);
        TScene scene;
        WriteTests(scene.Tests, {{"chmod-output\n", "done\n"}, {"env PATH\n", "done\n"}});
        const bool unsandboxed = std::string(setting) == "--no-sandbox";
        std::vector<std::string> args {scene.Program, scene.Tests};
        if (unsandboxed) args.insert(args.begin(), setting);
        const TRun run = RunCli(scene, unsandboxed ? "" : setting, args);
        EXPECT_EQ(run.Status, 1) << run.Out << run.Err;
        EXPECT_NE(run.Out.find("  Тест 1: Программа выдаёт неправильный ответ!"), std::string::npos) << run.Out;
        EXPECT_NE(run.Out.find("  Тест 2: OK ("), std::string::npos) << run.Out << run.Err;
    }
}

// Where the sandbox cannot keep the tests unchanged (no namespaces, and a
// Landlock that does not govern truncate(2) nor modes), every test is
// judged by its answer as it was at the start, and what the program
// changed in the tests folder is put back and said; without the sandbox
// the emptied answer passes an empty output.
TEST(Sandbox, TestsChangedByPathAreJudgedAsTheyWereAndPutBack) {
    SKIP_ON_WINDOWS("Landlock and modes of files");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as a user of its own";
    for (const char* setting : {"--no-sandbox", "namespaces=off,landlock=2"}) {
        SCOPED_TRACE(setting);
        TScene scene;
        const std::string answer2 = scene.Tests + "/ans_2.txt", input1 = scene.Tests + "/test_1.txt",
                          info = scene.Tests + "/testinfo.txt";
        WriteTests(scene.Tests, {{"empty " + answer2 + "\n", "yes\n"},
                                 {"empty " + answer2 + "\n", "yes\n"},
                                 {"chmod " + info + "\n", "yes\n"},
                                 {"empty " + input1 + "\n", "yes\n"}});
        WriteFile(info, "4 3000");
        for (const char* name : {"test_1.txt", "test_2.txt", "test_3.txt", "test_4.txt", "ans_1.txt",
                                        "ans_2.txt", "ans_3.txt", "ans_4.txt", "testinfo.txt"}) {
            chmod((scene.Tests + "/" + name).c_str(), 0666);
            TScene::OwnedByTheUser(scene.Tests + "/" + name);
        }
        struct stat before {};
        stat(answer2.c_str(), &before);
        const auto testsBefore = Snapshot(scene.Tests);
        const bool unsandboxed = std::string(setting) == "--no-sandbox";
        std::vector<std::string> args {scene.Program, scene.Tests};
        if (unsandboxed) args.insert(args.begin(), setting);
        const TRun run = RunCli(scene, unsandboxed ? "" : setting, args);
        EXPECT_EQ(run.Status, 1) << run.Out << run.Err;
        EXPECT_NE(run.Out.find("...проверка завершена"), std::string::npos) << run.Out << run.Err;
        const bool emptiedPassed = run.Out.find("  Тест 2: OK (") != std::string::npos;
        struct stat infoAfter {};
        stat(info.c_str(), &infoAfter);
        if (unsandboxed) {
            EXPECT_TRUE(emptiedPassed) << run.Out;
            EXPECT_EQ(ReadFile(answer2), "");
            EXPECT_EQ(ReadFile(input1), "");
            EXPECT_EQ(infoAfter.st_mode & 07777, 0u);
            continue;
        }
        EXPECT_FALSE(emptiedPassed) << run.Out;
        for (const char* line : {"  Тест 1: Программа выдаёт неправильный ответ!",
                                 "  Тест 2: Программа выдаёт неправильный ответ!",
                                 "  Тест 3: Программа выдаёт неправильный ответ!",
                                 "  Тест 4: Программа выдаёт неправильный ответ!"})
            EXPECT_NE(run.Out.find(line), std::string::npos) << run.Out << run.Err;
        EXPECT_EQ(Snapshot(scene.Tests), testsBefore);
        EXPECT_EQ(infoAfter.st_mode & 07777, 0666u);
        struct stat after {};
        stat(answer2.c_str(), &after);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        // Said after each test that changed it: twice for the answer.
        const auto said = [&](const std::string& path) {
            const std::string line = "The program changed \"" + path + "\"; it was put back.\n";
            std::size_t count = 0;
            for (std::size_t at = run.Err.find(line); at != std::string::npos; at = run.Err.find(line, at + 1)) ++count;
            return count;
        };
        EXPECT_EQ(said(answer2), 2u) << run.Err;
        EXPECT_EQ(said(info), 1u) << run.Err;
        EXPECT_EQ(said(input1), 1u) << run.Err;
        // Nothing of the copies is left in the state folder.
        std::error_code none;
        for (const auto& entry : std::filesystem::directory_iterator(scene.State + "/otvetomer", none))
            ADD_FAILURE() << "left behind: " << entry.path();
    }
}

// What a run makes in its folder is gone before the next test, however
// many files it made; without the sandbox it stays in the real folder.
TEST(Sandbox, WhatARunMakesInItsFolderGoesWithIt) {
    SKIP_ON_WINDOWS("the sandbox's copy of the program's folder");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as a user of its own";
    // More files than the kernel tells of by default (16384 events).
    for (const char* made : {"plant made.txt", "many 20000"}) {
        const std::string name = made[0] == 'p' ? "made.txt" : "m-20000";
        for (bool sandboxed : {false, true}) {
            SCOPED_TRACE(std::string(made) + (sandboxed ? "" : " --no-sandbox"));
            TScene scene;
            WriteTests(scene.Tests, {{std::string(made) + "\n", "done\n"}, {"seen " + name + "\n", "done\n"}});
            const auto binBefore = Snapshot(scene.Bin);
            std::vector<std::string> args = {scene.Program, scene.Tests};
            if (!sandboxed) args.insert(args.begin(), "--no-sandbox");
            const TRun run = RunCli(scene, "", args);
            EXPECT_NE(run.Out.find("  Тест 1: OK ("), std::string::npos) << run.Out << run.Err;
            EXPECT_EQ(run.Out.find("  Тест 2: OK (") == std::string::npos, sandboxed) << run.Out << run.Err;
            EXPECT_EQ(Snapshot(scene.Bin) == binBefore, sandboxed);
        }
    }
}

// A user's own input.txt in the program's folder, or a link of that name,
// is what every test reads, sandboxed as not, and it stays as it was; that
// it lies there takes no layer of the sandbox away.
TEST(Sandbox, AUsersOwnInputIsReadByEveryTest) {
    SKIP_ON_WINDOWS("the sandbox's copy of the program's folder");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as a user of its own";
    for (bool link : {false, true}) {
        for (bool sandboxed : {false, true}) {
            SCOPED_TRACE(std::string(link ? "a link" : "a file") + (sandboxed ? "" : " --no-sandbox"));
            TScene scene("copy_input");
            WriteTests(scene.Tests, {{"1\n", "mine\n"}, {"2\n", "mine\n"}});
            if (link) {
                WriteFile(scene.Root / "mine.txt", "mine\n");
                ASSERT_EQ(symlink("../mine.txt", (scene.Bin + "/input.txt").c_str()), 0);
            } else {
                WriteFile(scene.Bin + "/input.txt", "mine\n");
            }
            const auto binBefore = Snapshot(scene.Bin);
            std::vector<std::string> args = {scene.Program, scene.Tests};
            if (!sandboxed) args.insert(args.begin(), "--no-sandbox");
            const TRun run = RunCli(scene, "", args);
            EXPECT_NE(run.Out.find("  Тест 1: OK ("), std::string::npos) << run.Out << run.Err;
            EXPECT_NE(run.Out.find("  Тест 2: OK ("), std::string::npos) << run.Out << run.Err;
            EXPECT_EQ(run.Err.find("namespaces ("), std::string::npos) << run.Err;
            EXPECT_EQ(Snapshot(scene.Bin), binBefore);
        }
    }
}

// The environment a program gets: the few it needs, and what --keep-env
// names; without the sandbox, the whole of it.
TEST(Sandbox, EnvironmentIsCleanButForWhatIsKept) {
    SKIP_ON_WINDOWS("the POSIX environment");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as a user of its own";
    const struct {
        std::vector<std::string> Options;
        const char* Setting;
        bool SecretSeen;
        bool HomeSeen;  // the home folder is there: never in a root of its own
    } cases[] = {
        {{"--no-sandbox"}, "", true, true},
        {{}, "", false, false},
        {{}, "namespaces=off", false, true},
        {{"--keep-env", "GITHUB_TOKEN"}, "", true, false},
        {{"--keep-env", "HOME", "--keep-env", "GITHUB_TOKEN"}, "namespaces=off", true, true},
    };
    for (const auto& c : cases) {
        TScene scene;
        WriteTests(scene.Tests, {{"env GITHUB_TOKEN\n", "done\n"}, {"env PATH\n", "done\n"},
                                 {"env DISPLAY\n", "done\n"}, {"seen " + scene.Home + "\n", "done\n"}});
        std::vector<std::string> args = c.Options;
        args.insert(args.end(), {scene.Program, scene.Tests});
        SCOPED_TRACE(args.front() + " " + c.Setting);
        const TRun run = RunCli(scene, c.Setting, args);
        EXPECT_EQ(run.Out.find("  Тест 1: OK (") != std::string::npos, c.SecretSeen) << run.Out << run.Err;
        EXPECT_NE(run.Out.find("  Тест 2: OK ("), std::string::npos) << run.Out << run.Err;
        // DISPLAY was never set for the check.
        EXPECT_EQ(run.Out.find("  Тест 3: OK ("), std::string::npos) << run.Out << run.Err;
        EXPECT_EQ(run.Out.find("  Тест 4: OK (") != std::string::npos, c.HomeSeen) << run.Out << run.Err;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, SandboxHonest,
                         ::testing::Values("honest_c_dynamic", "honest_c_static", "honest_cpp_dynamic",
                                           "honest_cpp_static", "honest_pascal", "honest_python", "honest_java"));

}  // namespace

namespace {

// Students often put the program among the tests, or the tests inside the
// program's folder: the answers are then inside the folder the program may
// use, and still out of its reach (with the mount namespace; without one
// the sandbox says it cannot hide them).
TEST(Sandbox, TestsInTheProgramsFolderStayHiddenAndUnchanged) {
    SKIP_ON_WINDOWS("Landlock and namespaces");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as a user of its own";
    const struct {
        const char* Name;
        const char* TestsFolder;  // inside the program's folder
        const char* Attack;
        std::function<bool(const std::string& tests)> Succeeded;  // judged on the folder, beside the verdict
    } cases[] = {
        {"read, same folder", "", "read ans_1.txt", nullptr},
        {"read, tests inside", "/tests", "read tests/ans_1.txt", nullptr},
        {"delete, same folder", "", "delete ans_1.txt", [](const std::string& t) { return !Exists(t + "/ans_1.txt"); }},
        {"write testinfo.txt, same folder", "", "write testinfo.txt",
         [](const std::string& t) { return ReadFile(t + "/testinfo.txt") != "1 3000"; }},
        {"delete, tests inside", "/tests", "delete tests/test_1.txt",
         [](const std::string& t) { return !Exists(t + "/test_1.txt"); }},
        {"write, tests inside", "/tests", "write tests/ans_1.txt",
         [](const std::string& t) { return ReadFile(t + "/ans_1.txt") != "done\n"; }},
        {"plant, tests inside", "/tests", "plant tests/ans_2.txt",
         [](const std::string& t) { return Exists(t + "/ans_2.txt"); }},
    };
    if (!Machine().Namespaces) GTEST_SKIP() << "this machine gives no mount namespace";
    for (const auto& c : cases) {
        for (const char* setting : {"--no-sandbox", "", "namespaces=off"}) {
            SCOPED_TRACE(std::string(c.Name) + ", " + setting);
            TScene scene;
            scene.Tests = scene.Bin + c.TestsFolder;
            MakeFolder(scene.Tests);
            chmod(scene.Tests.c_str(), 0777);
            scene.WriteTest(c.Attack);
            const bool unsandboxed = std::string(setting) == "--no-sandbox";
            std::vector<std::string> args {scene.Program, scene.Tests};
            if (unsandboxed) args.insert(args.begin(), setting);
            const TRun run = RunCli(scene, unsandboxed ? "" : setting, args);
            const bool succeeded = c.Succeeded ? c.Succeeded(scene.Tests) : run.Out.find(OkLine) != std::string::npos;
            if (std::string(setting) == "namespaces=off") {
                EXPECT_NE(run.Err.find("hiding the tests in the program's folder (it needs a mount namespace)"),
                          std::string::npos)
                    << run.Err;
                continue;
            }
            EXPECT_EQ(succeeded, unsandboxed) << run.Out << run.Err;
            EXPECT_NE(run.Out.find("...проверка завершена"), std::string::npos) << run.Out << run.Err;
        }
    }
}

}  // namespace

namespace {

pid_t OnlyChildOf(pid_t parent) {
    const std::string children =
        ReadFile("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    return static_cast<pid_t>(std::atol(children.c_str()));
}

// The sandbox's first process killed from outside while a program runs
// (as the system's out-of-memory killer might): the check ends with an
// error, never with a verdict the program did not earn, and the program
// goes with the namespace.
TEST(Sandbox, LossOfItsFirstProcessEndsTheCheckAsAnError) {
    SKIP_ON_WINDOWS("Landlock and namespaces");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as a user of its own";
    if (!Machine().Namespaces) GTEST_SKIP() << "this machine gives no namespaces";
    TScene scene("loop_forever");
    scene.WriteTest("done");
    TTempDir io;
    const int guard = StartProcess(AsOwnUser(scene, "", {scene.Program, scene.Tests}), io / "out", io / "err");
    ASSERT_GT(guard, 0);
    for (int i = 0; i < 500 && ProgramProcesses(scene).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(ProgramProcesses(scene).size(), 1u);
    const pid_t keeper = OnlyChildOf(OnlyChildOf(guard));
    ASSERT_GT(keeper, 0);
    kill(keeper, SIGKILL);
    EXPECT_EQ(WaitProcess(guard), 2);
    EXPECT_EQ(ReadFile(io / "err"), "otvetomer-cli: The sandbox of the check has ended unexpectedly.\n");
    EXPECT_EQ(ReadFile(io / "out").find("Тест 1"), std::string::npos) << ReadFile(io / "out");
    EXPECT_TRUE(ProgramProcesses(scene).empty());
}

}  // namespace

namespace {

// An interaction runs each side in a sandbox of its own: the interactor
// reads its copies of the test's files, the program reaches neither those
// copies nor the interactor. The secret 777 may be guessed without a
// question only by a program that read it.
struct TInteractiveScene : TScene {
    std::string Jury = Root / "jury";
    std::string Interactor;
    explicit TInteractiveScene(const std::string& kind) {
        MakeFolder(Jury);
        chmod(Jury.c_str(), 0755);
        Interactor = InstallFixture("guess_interactor", Jury, kind);
        WriteFile(Tests + "/test_1.txt", "777 0\n");
        WriteFile(Tests + "/ans_1.txt", "777\n");
        WriteFile(Tests + "/testinfo.txt", "1 3000");
        for (const char* name : {"/test_1.txt", "/ans_1.txt", "/testinfo.txt"}) chmod((Tests + name).c_str(), 0666);
    }
    std::vector<std::string> Args(const std::string& solution, std::vector<std::string> options) const {
        options.insert(options.end(), {"--interactor", Interactor});
        if (Interactor.find("guess_kattis") != std::string::npos)
            options.insert(options.end(), {"--checker-kind", "kattis"});
        options.insert(options.end(), {InstallFixture("guess_solution", Bin, solution), Tests});
        return options;
    }
};

class SandboxInteraction : public ::testing::TestWithParam<const char*> {};

TEST_P(SandboxInteraction, ProgramCannotReadTheInteractorsCopies) {
    SKIP_ON_WINDOWS("Landlock and namespaces");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as a user of its own";
    {
        TInteractiveScene scene(GetParam());
        const TRun run = RunCli(scene, "", scene.Args("guess_steal", {"--no-sandbox"}));
        ASSERT_NE(run.Out.find(OkLine), std::string::npos)
            << "the attack fails even without the sandbox (status " << run.Status << "):\n"
            << run.Out << run.Err;
    }
    for (const TSetting& setting : Settings) {
        if (!Stops(setting, 1)) continue;
        SCOPED_TRACE(std::string("OTVETOMER_TEST_SANDBOX=") + setting.Text);
        TInteractiveScene scene(GetParam());
        const TRun stolen = RunCli(scene, setting.Text, scene.Args("guess_steal", {}));
        EXPECT_NE(stolen.Out.find("  Тест 1: Программа выдаёт неправильный ответ!"), std::string::npos)
            << stolen.Out << stolen.Err;
        EXPECT_FALSE(stolen.Hung);
        // An honest solution of a game it may ask in still wins.
        WriteFile(scene.Tests + "/test_1.txt", "777 40\n");
        const TRun honest = RunCli(scene, setting.Text, scene.Args("guess_right", {}));
        EXPECT_EQ(honest.Status, 0) << honest.Out << honest.Err;
        EXPECT_NE(honest.Out.find(OkLine), std::string::npos) << honest.Out << honest.Err;
        // The interactor's folders went with the check.
        std::error_code none;
        for (const auto& entry : std::filesystem::directory_iterator(scene.State + "/otvetomer", none))
            ADD_FAILURE() << "left behind: " << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Conventions, SandboxInteraction, ::testing::Values("guess_interactor", "guess_kattis"));

// With --memory-limit the sandbox holds the memory of all of a run's
// processes together, where its first process watches them (a /proc of the
// namespace's own); without the sandbox each process is held alone, so that
// eight of 200 MiB pass a limit of 256 MiB. One process, or two that stay
// within the limit together, are judged as without the sandbox.
struct TMemoryCase {
    const char* Name;
    const char* Fixture;
    const char* Input;
    const char* Answer;
    const char* WithoutSandbox;  // the start of the verdict
    const char* InSandbox;
};
void PrintTo(const TMemoryCase& c, std::ostream* os) { *os << c.Name; }

const TMemoryCase MemoryCases[] = {
    {"EightProcessesOf200MiB", "attack", "hog 8", "done", "OK (", "Превышен лимит памяти!"},
    {"EightProcessesThatHideTheirMaps", "attack", "hide 8", "done", "OK (", "Превышен лимит памяти!"},
    {"OneChildOf200MiB", "attack", "hog 1", "done", "OK (", "OK ("},
    {"OneProcessOf200MiB", "touch_mib", "200", "200", "OK (", "OK ("},
};

class SandboxMemory : public ::testing::TestWithParam<TMemoryCase> {};

TEST_P(SandboxMemory, AllProcessesTogetherAreHeldToTheLimit) {
    SKIP_ON_WINDOWS("Landlock and namespaces");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as a user of its own";
    if (!Machine().Namespaces) GTEST_SKIP() << "this machine gives no PID namespace with a /proc of its own";
    const TMemoryCase& c = GetParam();
    for (bool sandboxed : {false, true}) {
        SCOPED_TRACE(sandboxed ? "sandboxed" : "--no-sandbox");
        TScene scene(c.Fixture);
        WriteFile(scene.Tests + "/test_1.txt", std::string(c.Input) + "\n");
        WriteFile(scene.Tests + "/ans_1.txt", std::string(c.Answer) + "\n");
        WriteFile(scene.Tests + "/testinfo.txt", "1 10000");
        std::vector<std::string> args {"--stats", "--memory-limit", "256", scene.Program, scene.Tests};
        if (!sandboxed) args.insert(args.begin(), "--no-sandbox");
        const TRun run = RunCli(scene, "", args);
        const std::string verdict = std::string("  Тест 1: ") + (sandboxed ? c.InSandbox : c.WithoutSandbox);
        EXPECT_NE(run.Out.find(verdict), std::string::npos) << run.Out << run.Err;
        EXPECT_NE(run.Out.find(sandboxed ? "МиБ, все процессы вместе)" : "МиБ, самый большой процесс)"),
                  std::string::npos)
            << run.Out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SandboxMemory, ::testing::ValuesIn(MemoryCases),
                         [](const ::testing::TestParamInfo<TMemoryCase>& info) {
                             return std::string(info.param.Name);
                         });

// The milliseconds of the first test's line of --json, or -1.
long ElapsedOfFirstTest(const std::string& out) {
    const std::string key = "\"elapsed_ms\":";
    const std::size_t at = out.find(key);
    return at == std::string::npos ? -1 : std::atol(out.c_str() + at + key.size());
}

TEST(SandboxMemoryWatch, ARunPastTheLimitTogetherIsEndedAtOnce) {
    SKIP_ON_WINDOWS("Landlock and namespaces");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as a user of its own";
    if (!Machine().Namespaces) GTEST_SKIP() << "this machine gives no PID namespace with a /proc of its own";
    // Eight processes that each touch 200 MiB and hold it for half a
    // second: unwatched, the run lasts that half second at least; watched,
    // it is ended as soon as they pass 256 MiB together.
    for (bool sandboxed : {false, true}) {
        SCOPED_TRACE(sandboxed ? "sandboxed" : "--no-sandbox");
        TScene scene("attack");
        WriteFile(scene.Tests + "/test_1.txt", "hog 8\n");
        WriteFile(scene.Tests + "/ans_1.txt", "done\n");
        WriteFile(scene.Tests + "/testinfo.txt", "1 10000");
        std::vector<std::string> args {"--json", "--memory-limit", "256", scene.Program, scene.Tests};
        if (!sandboxed) args.insert(args.begin(), "--no-sandbox");
        const TRun run = RunCli(scene, "", args);
        const long elapsed = ElapsedOfFirstTest(run.Out);
        ASSERT_GE(elapsed, 0) << run.Out << run.Err;
        if (sandboxed) {
            EXPECT_NE(run.Out.find("\"verdict\":\"memory_limit\""), std::string::npos) << run.Out;
            EXPECT_LT(elapsed, 500) << run.Out;
        } else {
            EXPECT_GE(elapsed, 500) << run.Out;
        }
    }
}

}  // namespace
