// The whole program, end to end: the real otvetomer binary in a real X
// server (Xvfb, on a display number of its own choosing, so that parallel
// runs don't clash), started from a tests folder and driven with keys by
// xdotool. The log is read back from the results window through the
// clipboard (select all, copy, xclip), as a user would copy it.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include "tests/support/test_support.h"
#include "tests/ui/private_qt_folders.h"

namespace fs = std::filesystem;

namespace {

const QString SetupCaption = QString::fromUtf8("Ответомер");
const QString ResultsCaption = QString::fromUtf8("Результаты проверки - Ответомер v0.5");
const QString FileDialogCaption = QString::fromUtf8("Выберите файл программы");

// The X server, one for the whole suite.
class TXServer {
public:
    TXServer() {
        // The window tests' one script, which becomes the server: it picks a
        // free display and tells us which.
        Server.setProgram(QStringLiteral("bash"));
        Server.setArguments({QStringLiteral(OTVETOMER_X_SERVER_SCRIPT)});
        Server.setProcessChannelMode(QProcess::SeparateChannels);
        Server.start();
        if (!Server.waitForStarted(10000)) return;
        QDeadlineTimer deadline(15000);
        QByteArray out;
        while (!out.contains('\n') && !deadline.hasExpired() && Server.state() == QProcess::Running) {
            Server.waitForReadyRead(200);
            out += Server.readAllStandardOutput();
        }
        const QByteArray number = out.trimmed();
        if (!number.isEmpty()) Display = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~TXServer() {
        Server.terminate();
        if (!Server.waitForFinished(5000)) {
            Server.kill();
            Server.waitForFinished(5000);
        }
    }

    QString Display;  // empty when the server did not come up

private:
    QProcess Server;
};

TXServer* XServer = nullptr;

QProcessEnvironment XEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), XServer->Display);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // the real X11 platform
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

// Runs a helper (xdotool, xclip, close_window) to its end; its output.
QString Helper(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    process.setProcessEnvironment(XEnvironment());
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    if (exitCode) *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

void Keys(const QStringList& keys) {
    Helper(QStringLiteral("xdotool"),
           QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} + keys);
}

void Type(const QString& text) {
    Helper(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

QString WindowName(const QString& id) {
    return Helper(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).trimmed();
}

// The ids of the windows with exactly this caption, mapped or not, or
// only those that are visible.
QStringList WindowsNamed(const QString& caption, bool onlyVisible = false) {
    QStringList search = {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral(".")};
    if (onlyVisible) search.insert(1, QStringLiteral("--onlyvisible"));
    const QString found = Helper(QStringLiteral("xdotool"), search);
    QStringList ids;
    for (const QString& id : found.split('\n', Qt::SkipEmptyParts))
        if (WindowName(id) == caption) ids << id;
    return ids;
}

QString FocusedWindow() { return Helper(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed(); }

void Pause(int ms) { QThread::msleep(ms); }

// Waits until a window of that caption holds the keyboard focus.
std::optional<QString> WaitForFocusedWindow(const QString& caption, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QString focused = FocusedWindow();
        if (!focused.isEmpty() && WindowName(focused) == caption) {
            // Let the program catch up with the focus change before any key.
            Pause(300);
            return focused;
        }
        Pause(100);
    }
    return std::nullopt;
}

// Selects all of the focused text control and copies it; the clipboard.
// The clipboard first holds a marker of ours, so that a copy the program
// has not made yet (its event loop may be busy) is waited for instead of
// being read as whatever was copied before. Nothing when no copy arrives.
std::optional<QString> CopyAll(int timeoutMs = 15000) {
    static int round = 0;
    const QString marker = QStringLiteral("<not copied yet %1>").arg(++round);
    QProcess put;
    put.setProcessEnvironment(XEnvironment());
    put.setStandardOutputFile(QProcess::nullDevice());
    put.setStandardErrorFile(QProcess::nullDevice());
    // xclip stays in the background serving the marker until the program
    // takes the clipboard over.
    put.start(QStringLiteral("xclip"),
              {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    put.write(marker.toUtf8());
    put.closeWriteChannel();
    put.waitForFinished(5000);

    // The keys are sent again now and then: selecting all and copying twice
    // does no harm, and keys that came while the window was still taking
    // the focus may have been dropped.
    QDeadlineTimer deadline(timeoutMs);
    for (int attempt = 0;; ++attempt) {
        if (attempt % 20 == 0) Keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
        int exitCode = -1;
        const QString text =
            Helper(QStringLiteral("xclip"),
                   {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}, &exitCode);
        if (exitCode == 0 && text != marker) return text;
        if (deadline.hasExpired()) return std::nullopt;
        Pause(50);
    }
}

// Where the program keeps its settings, cache and runtime files (the file
// dialog saves its history when it closes, under a lock file): a folder of
// its own, in memory where there is such a file system, so that neither a
// busy disk nor another test's program holds it up.
class TSettingsHome {
public:
    TSettingsHome() {
        char pattern[] = "/dev/shm/otvetomer-e2e-XXXXXX";
        if (::mkdtemp(pattern)) {
            Dir = pattern;
        } else {
            Fallback.emplace();
            Dir = Fallback->Path();
        }
        for (const char* sub : {"config", "cache", "runtime"}) fs::create_directories(Dir + "/" + sub);
        fs::permissions(Dir + "/runtime", fs::perms::owner_all);  // as XDG_RUNTIME_DIR must be
    }
    ~TSettingsHome() {
        std::error_code ignored;
        if (!Fallback) fs::remove_all(Dir, ignored);
    }
    TSettingsHome(const TSettingsHome&) = delete;
    TSettingsHome& operator=(const TSettingsHome&) = delete;

    QString Sub(const char* name) const { return QString::fromStdString(Dir + "/" + name); }

private:
    std::string Dir;
    std::optional<TestSupport::TTempDir> Fallback;
};

// The program under test of this suite: otvetomer itself.
class TProgram {
public:
    // extra: further environment variables, NAME=value.
    explicit TProgram(const QString& folder, const QStringList& extra = {}) {
        QProcessEnvironment env = XEnvironment();
        for (const QString& setting : extra) env.insert(setting.section('=', 0, 0), setting.section('=', 1));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home.Sub("config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), Home.Sub("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Home.Sub("runtime"));
        Process.setProcessEnvironment(env);
        Process.setWorkingDirectory(folder);
        Process.setProgram(QStringLiteral(OTVETOMER_BINARY));
        Process.start();
    }
    ~TProgram() {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished(5000);
        }
    }
    bool Started() { return Process.waitForStarted(10000); }
    // The exit code once the program has ended by itself; nothing while it
    // still runs at the deadline.
    std::optional<int> WaitForExit(int timeoutMs) {
        if (!Process.waitForFinished(timeoutMs) || Process.exitStatus() != QProcess::NormalExit) return std::nullopt;
        return Process.exitCode();
    }
    bool Running() const { return Process.state() == QProcess::Running; }
    void Signal(int signal) { ::kill(static_cast<pid_t>(Process.processId()), signal); }
    // The checker runs as the only child of the process started.
    void SignalChecker(int signal) {
        const pid_t started = static_cast<pid_t>(Process.processId());
        const std::string children = TestSupport::ReadFile("/proc/" + std::to_string(started) + "/task/" +
                                                           std::to_string(started) + "/children");
        const pid_t checker = static_cast<pid_t>(std::atol(children.c_str()));
        if (checker > 0) ::kill(checker, signal);
    }

private:
    TSettingsHome Home;  // outlives the process
    QProcess Process;
};

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { XServer = new TXServer; }
    static void TearDownTestSuite() {
        delete XServer;
        XServer = nullptr;
    }

    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xclip"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool << " is missing: run tools/deps.sh test";
        ASSERT_FALSE(XServer->Display.isEmpty()) << "Xvfb did not start";
        // The sample problem, copied: the check moves its files about.
        fs::copy(OTVETOMER_SUM_DIR, Tests.Path(), fs::copy_options::recursive);
        for (const char* leftover : {"input.txt", "output.txt"}) fs::remove(Tests / leftover);
        fs::remove_all(Tests / "ВашиОтветы");
    }

    QString TestsFolder() const { return QString::fromStdString(Tests.Path()); }

    // From the setup window, focused in its program field: Enter on
    // Обзор... opens the file dialog, where the path is typed and taken;
    // the focus is then back on Обзор....
    static void ChooseProgram(const QString& path) {
        Keys({QStringLiteral("Tab"), QStringLiteral("Return")});  // Enter on Button1
        ASSERT_TRUE(WaitForFocusedWindow(FileDialogCaption)) << "no file dialog";
        Type(path);
        Keys({QStringLiteral("Return")});
        ASSERT_TRUE(WaitForFocusedWindow(SetupCaption)) << "the file dialog did not close";
    }

    TestSupport::TTempDir Tests;
};

struct TStartCase {
    const char* Name;
    bool FromRoot;
};

void PrintTo(const TStartCase& c, std::ostream* os) { *os << c.Name; }

class EndToEndCancel : public EndToEnd, public ::testing::WithParamInterface<TStartCase> {};

// The setup window comes up focused with the start-up directory in the
// tests-folder field; Esc ends the program at once, and the results window
// is never shown.
TEST_P(EndToEndCancel, EscEndsTheProgramWithoutTheResultsWindow) {
    const QString folder = GetParam().FromRoot ? QStringLiteral("/") : TestsFolder();
    TProgram program(folder);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForFocusedWindow(SetupCaption)) << "no focused setup window";
    EXPECT_TRUE(WindowsNamed(ResultsCaption).isEmpty());

    EXPECT_EQ(CopyAll(), std::optional<QString>(QString::fromUtf8("Имя программы")));
    Keys({QStringLiteral("Tab"), QStringLiteral("Tab")});  // past Button1 into Edit2
    EXPECT_EQ(CopyAll(), std::optional<QString>(folder));

    Keys({QStringLiteral("Escape")});
    // Watch for the results window until the program has gone.
    bool resultsSeen = false;
    std::optional<int> exitCode;
    QDeadlineTimer deadline(30000);
    while (!exitCode && !deadline.hasExpired()) {
        resultsSeen = resultsSeen || !WindowsNamed(ResultsCaption).isEmpty();
        exitCode = program.WaitForExit(50);
    }
    EXPECT_EQ(exitCode, std::optional<int>(0)) << "the program did not end with status 0";
    EXPECT_FALSE(resultsSeen);
}

INSTANTIATE_TEST_SUITE_P(Starts, EndToEndCancel,
                         ::testing::Values(TStartCase {"FromTestsFolder", false}, TStartCase {"FromRoot", true}),
                         [](const ::testing::TestParamInfo<TStartCase>& info) { return info.param.Name; });

// SIGTERM while the setup window is up ends the program as Cancel would,
// with the status a shell reports for the signal.
TEST_F(EndToEnd, InterruptInTheSetupWindowEndsTheProgram) {
    TProgram program(TestsFolder());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForFocusedWindow(SetupCaption)) << "no focused setup window";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(30000), std::optional<int>(128 + SIGTERM));
    EXPECT_TRUE(WindowsNamed(ResultsCaption).isEmpty());
}

// The checker ended while a program under test runs (it would run for a
// minute): by SIGTERM it kills it, puts the test's files away and ends at
// once with 128 + SIGTERM; killed outright (either of its two processes) or
// left without its display, its guard does the same. Either way no program
// under test is left and no file is out of place.
struct TEndCase {
    const char* Name;
    enum TWay { Terminate, KillStarted, KillChecker, LoseDisplay } Way;
};
void PrintTo(const TEndCase& c, std::ostream* os) { *os << c.Name; }

class EndToEndEnd : public EndToEnd, public ::testing::WithParamInterface<TEndCase> {};

TEST_P(EndToEndEnd, DuringARunLeavesNoProgramAndNoFileOutOfPlace) {
    TestSupport::TTempDir programDir;
    const std::string loop = TestSupport::InstallFixture("loop_forever", programDir.Path());
    TestSupport::WriteFile(Tests / "testinfo.txt", "2 60000");
    const auto before = TestSupport::Snapshot(Tests.Path());
    // A display of this test's own, to be lost.
    std::optional<TXServer> ownServer;
    TXServer* const shared = XServer;
    if (GetParam().Way == TEndCase::LoseDisplay) {
        ownServer.emplace();
        ASSERT_FALSE(ownServer->Display.isEmpty()) << "Xvfb did not start";
        XServer = &*ownServer;
    }
    struct TRestore {
        TXServer* Shared;
        ~TRestore() { XServer = Shared; }
    } restore {shared};

    TProgram program(TestsFolder());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForFocusedWindow(SetupCaption)) << "no focused setup window";
    // The fields are read-only: the program is chosen in the file dialog.
    Keys({QStringLiteral("Tab"), QStringLiteral("Return")});  // Enter on Button1
    ASSERT_TRUE(WaitForFocusedWindow(FileDialogCaption)) << "no file dialog";
    Type(QString::fromStdString(loop));
    Keys({QStringLiteral("Return")});
    ASSERT_TRUE(WaitForFocusedWindow(SetupCaption)) << "the file dialog did not close";
    Keys({QStringLiteral("shift+Tab")});  // from Button1 back into Edit1
    ASSERT_EQ(CopyAll(), std::optional<QString>(QString::fromStdString(loop)));
    Keys({QStringLiteral("Return")});  // Enter in Edit1: OK
    QDeadlineTimer deadline(30000);
    while (TestSupport::ProcessesIn(programDir.Path()).empty() && !deadline.hasExpired()) Pause(50);
    ASSERT_FALSE(TestSupport::ProcessesIn(programDir.Path()).empty()) << "the program under test never ran";
    // Its input is placed in its copy of its folder, never in the folder itself.
    EXPECT_FALSE(TestSupport::Exists(programDir / "input.txt"));

    switch (GetParam().Way) {
        case TEndCase::Terminate:
            program.Signal(SIGTERM);
            EXPECT_EQ(program.WaitForExit(30000), std::optional<int>(128 + SIGTERM));
            break;
        case TEndCase::KillStarted:
            program.Signal(SIGKILL);
            break;
        case TEndCase::KillChecker:
            program.SignalChecker(SIGKILL);
            break;
        case TEndCase::LoseDisplay:
            ownServer.reset();
            break;
    }
    // The guard, or the checker left without it, needs a moment.
    QDeadlineTimer cleanUp(5000);
    while ((!TestSupport::ProcessesIn(programDir.Path()).empty() || TestSupport::Exists(programDir / "input.txt")) &&
           !cleanUp.hasExpired())
        Pause(20);
    EXPECT_TRUE(TestSupport::ProcessesIn(programDir.Path()).empty());
    EXPECT_FALSE(TestSupport::Exists(programDir / "input.txt"));
    EXPECT_FALSE(TestSupport::Exists(programDir / "output.txt"));
    EXPECT_EQ(TestSupport::Snapshot(Tests.Path()), before) << "the tests folder changed";
}

INSTANTIATE_TEST_SUITE_P(Ends, EndToEndEnd,
                         ::testing::Values(TEndCase {"Terminate", TEndCase::Terminate},
                                           TEndCase {"KillStarted", TEndCase::KillStarted},
                                           TEndCase {"KillChecker", TEndCase::KillChecker},
                                           TEndCase {"LoseDisplay", TEndCase::LoseDisplay}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TCheckCase {
    const char* Name;
    const char* Solution;
    std::vector<std::string> Expected;  // regular expressions, one per line
    const char* Package = nullptr;      // a problem's own file put into the tests folder
    QStringList Environment = {};       // further settings of the program, NAME=value
};

void PrintTo(const TCheckCase& c, std::ostream* os) { *os << c.Name; }

class EndToEndCheck : public EndToEnd, public ::testing::WithParamInterface<TCheckCase> {};

// Enter on Обзор... opens the file dialog, where the program's path is
// typed; Enter in the program field confirms. The results window comes
// up, runs the check, and its log reads as expected. Closing it ends the
// program, and the tests folder is as it was.
TEST_P(EndToEndCheck, EnterRunsTheCheckInTheResultsWindow) {
    if (GetParam().Package) fs::copy_file(GetParam().Package, Tests / "otvetomer.toml");
    const auto before = TestSupport::Snapshot(Tests.Path());
    TProgram program(TestsFolder(), GetParam().Environment);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForFocusedWindow(SetupCaption)) << "no focused setup window";

    const QString solution = TestsFolder() + "/" + QString::fromUtf8(GetParam().Solution);
    ASSERT_NO_FATAL_FAILURE(ChooseProgram(solution));
    Keys({QStringLiteral("shift+Tab")});  // from Button1 back into Edit1
    EXPECT_EQ(CopyAll(), std::optional<QString>(solution));
    Keys({QStringLiteral("Return")});  // Enter in Edit1: OK

    const std::optional<QString> results = WaitForFocusedWindow(ResultsCaption);
    ASSERT_TRUE(results) << "no focused results window";
    EXPECT_TRUE(WindowsNamed(SetupCaption, true).isEmpty()) << "the setup window is still up";

    // The clipboard is answered only once the check has ended and the
    // event loop runs; poll until the closing line is there.
    QString log;
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        log = CopyAll().value_or(QString());
        if (log.endsWith(QString::fromUtf8("...проверка завершена"))) break;
        Pause(200);
    }
    const QStringList lines = log.split('\n');
    const std::vector<std::string>& expected = GetParam().Expected;
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(expected.size())) << log.toStdString();
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i].toStdString(), std::regex(expected[i])))
            << "line " << i + 1 << ": \"" << lines[i].toStdString() << "\" against " << expected[i];

    int closed = -1;
    Helper(QStringLiteral(CLOSE_WINDOW_BINARY), {*results}, &closed);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(program.WaitForExit(30000), std::optional<int>(0)) << "closing the results window did not end it";
    EXPECT_EQ(TestSupport::Snapshot(Tests.Path()), before) << "the tests folder changed";
}

// OK with no program chosen starts no check: a box says what to choose,
// and after it the setup window is there again, with the focus in the
// program field. Esc then ends the program; no results window ever.
TEST_F(EndToEnd, OkWithNoProgramChosenStartsNoCheck) {
    const auto before = TestSupport::Snapshot(Tests.Path());
    TProgram program(TestsFolder());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForFocusedWindow(SetupCaption)) << "no focused setup window";
    Keys({QStringLiteral("Return")});  // OK at once: "Имя программы" is no program
    ASSERT_TRUE(WaitForFocusedWindow(QString::fromUtf8("Ответомер v0.5"))) << "no box";
    // Its words are the widget tests' matter; here: a box, and no check.
    EXPECT_TRUE(WindowsNamed(ResultsCaption, true).isEmpty()) << "a check started";
    Keys({QStringLiteral("Return")});
    ASSERT_TRUE(WaitForFocusedWindow(SetupCaption)) << "the setup window did not come back";
    EXPECT_EQ(CopyAll(), std::optional<QString>(QString::fromUtf8("Имя программы"))) << "the focus is in Edit1";
    EXPECT_TRUE(WindowsNamed(ResultsCaption).isEmpty() || WindowsNamed(ResultsCaption, true).isEmpty());
    Keys({QStringLiteral("Escape")});
    EXPECT_EQ(program.WaitForExit(30000), std::optional<int>(0));
    EXPECT_EQ(TestSupport::Snapshot(Tests.Path()), before);
}

// The check ends with an error: the error box comes up over the results
// window, and once it is closed (Enter) the keyboard is back in the results
// window, with no window manager to hand it back; the log can be copied.
// Then the results window closes as ever.
TEST_F(EndToEnd, AfterTheErrorBoxTheResultsWindowHasTheFocus) {
    TestSupport::WriteFile(Tests / "testinfo.txt", "6 2000ms");
    TProgram program(TestsFolder());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForFocusedWindow(SetupCaption)) << "no focused setup window";
    ASSERT_NO_FATAL_FAILURE(ChooseProgram(TestsFolder() + "/sum_correct"));
    Keys({QStringLiteral("shift+Tab"), QStringLiteral("Return")});  // Enter in Edit1: OK


    ASSERT_TRUE(WaitForFocusedWindow(QString::fromUtf8("Ответомер v0.5"))) << "no focused error box";
    EXPECT_EQ(WindowsNamed(ResultsCaption, true).size(), 1) << "the results window is not beside the box";
    Keys({QStringLiteral("Return")});
    const std::optional<QString> results = WaitForFocusedWindow(ResultsCaption);
    ASSERT_TRUE(results) << "the focus did not come back to the results window";
    // After the box the log says it too, in Russian: the file, the folder,
    // what stands there and what to do.
    const QString log = CopyAll().value_or(QString());
    EXPECT_TRUE(log.startsWith(QString::fromUtf8("Результаты проверки:\n\nОшибка: В файле testinfo.txt в папке «") +
                               TestsFolder() + QString::fromUtf8("» на месте лимита времени вместо числа стоит «2000ms».")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QString::fromUtf8("лимит времени в миллисекундах"))) << log.toStdString();

    int closed = -1;
    Helper(QStringLiteral(CLOSE_WINDOW_BINARY), {*results}, &closed);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(program.WaitForExit(30000), std::optional<int>(0));
}

// At QT_SCALE_FACTOR=2 the X server's 1024 x 768 pixels are 512 x 384 for
// the windows: the designed places would put the right part of the results
// window, with the gauges, off the screen. Both windows stay on it whole.
TEST_F(EndToEnd, AtScaleTwoBothWindowsStayOnTheScreen) {
    TProgram program(TestsFolder(), {QStringLiteral("QT_SCALE_FACTOR=2")});
    ASSERT_TRUE(program.Started());
    auto onScreen = [](const QString& id) {
        // "WINDOW=...", "X=...", "Y=...", "WIDTH=...", "HEIGHT=...", "SCREEN=..."
        const QString shell =
            Helper(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        QMap<QString, int> g;
        for (const QString& line : shell.split('\n', Qt::SkipEmptyParts))
            g[line.section('=', 0, 0)] = line.section('=', 1).toInt();
        return ::testing::AssertionResult(g["X"] >= 0 && g["Y"] >= 0 && g["WIDTH"] > 0 && g["X"] + g["WIDTH"] <= 1024 &&
                                          g["Y"] + g["HEIGHT"] <= 768)
               << shell.simplified().toStdString();
    };
    const std::optional<QString> setup = WaitForFocusedWindow(SetupCaption);
    ASSERT_TRUE(setup) << "no focused setup window";
    EXPECT_TRUE(onScreen(*setup));
    ASSERT_NO_FATAL_FAILURE(ChooseProgram(TestsFolder() + "/sum_correct"));
    Keys({QStringLiteral("shift+Tab"), QStringLiteral("Return")});  // Enter in Edit1: OK
    const std::optional<QString> results = WaitForFocusedWindow(ResultsCaption);
    ASSERT_TRUE(results) << "no focused results window";
    EXPECT_TRUE(onScreen(*results));
    int closed = -1;
    Helper(QStringLiteral(CLOSE_WINDOW_BINARY), {*results}, &closed);
    EXPECT_EQ(program.WaitForExit(30000), std::optional<int>(0));
}

// Without a display the program says so and ends with status 1, instead
// of Qt's abort.
TEST(NoDisplay, TheProgramSaysWhyAndEnds) {
    TestSupport::TTempDir home;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(home.Path()));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(OTVETOMER_BINARY), QStringList {});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "ended by a signal";
    EXPECT_EQ(process.exitCode(), 1);
    const QString error = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("otvetomer: no display to open the windows on (DISPLAY is not set).")))
        << error.toStdString();
}

// --help and --version print and end the program before any window: they
// work without a display, where opening a window would end with status 1.
struct TInformationCase {
    const char* Name;
    const char* Option;
    const char* FirstLine;
};

void PrintTo(const TInformationCase& c, std::ostream* os) { *os << c.Name; }

class NoDisplayInformation : public ::testing::TestWithParam<TInformationCase> {};

TEST_P(NoDisplayInformation, PrintedWithoutAWindow) {
    const TInformationCase& c = GetParam();
    TestSupport::TTempDir home;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(home.Path()));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(OTVETOMER_BINARY), QStringList {QString::fromLatin1(c.Option)});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "ended by a signal";
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), QString::fromUtf8(c.FirstLine));
    if (std::string(c.Option) == "--version" || std::string(c.Option) == "-V") {
        EXPECT_EQ(lines.value(1), QStringLiteral("Copyright (C) " OTVETOMER_COPYRIGHT_YEAR " the Ответомер authors."));
        EXPECT_TRUE(lines.value(2).startsWith(QStringLiteral("License MIT: "))) << lines.value(2).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, NoDisplayInformation,
    ::testing::Values(TInformationCase {"Help", "--help", "Usage: otvetomer [OPTION]..."},
                      TInformationCase {"ShortHelp", "-h", "Usage: otvetomer [OPTION]..."},
                      TInformationCase {"Version", "--version", "otvetomer (Ответомер) " OTVETOMER_VERSION},
                      TInformationCase {"ShortVersion", "-V", "otvetomer (Ответомер) " OTVETOMER_VERSION}),
    [](const ::testing::TestParamInfo<TInformationCase>& info) { return info.param.Name; });

const char* const Header = "Результаты проверки:";
const char* const Footer = "\\.\\.\\.проверка завершена";

// The expected log: the header, one line per test ("" for OK with any
// time, else the verdict), the closing lines.
std::vector<std::string> Log(const std::vector<std::string>& verdicts) {
    std::vector<std::string> lines = {Header, ""};
    for (size_t n = 1; n <= verdicts.size(); ++n)
        lines.push_back("  Тест " + std::to_string(n) + ": " +
                        (verdicts[n - 1].empty() ? std::string("OK \\([0-9]+ мс\\)") : verdicts[n - 1]));
    lines.push_back("");
    lines.push_back(Footer);
    return lines;
}

// A log with the score lines of a package's groups before its closing lines.
std::vector<std::string> WithScore(std::vector<std::string> log, const std::vector<std::string>& score) {
    log.insert(log.end() - 2, "");
    log.insert(log.end() - 2, score.begin(), score.end());
    return log;
}

// A log with the sandbox's notice and an empty line after the header.
std::vector<std::string> SandboxNotice(std::vector<std::string> log) {
    log.insert(log.begin() + 2, {"Внимание: проверяемая программа запускается без .*пространств имён.*\\.", ""});
    return log;
}

const std::string Wrong = "Программа выдаёт неправильный ответ!";

INSTANTIATE_TEST_SUITE_P(
    Solutions, EndToEndCheck,
    ::testing::Values(TCheckCase {"Correct", "sum_correct", Log({"", "", "", "", "", ""})},
                      TCheckCase {"Wrong", "sum_wrong", Log({"", Wrong, "", "", Wrong, Wrong})},
                      // The sample's rules with groups: the score before the closing line.
                      TCheckCase {"WrongWithGroups", "sum_wrong",
                                  WithScore(Log({"", Wrong, "", "", Wrong, Wrong}),
                                            {"  Группа 1: 40 из 40", "  Группа 2: 0 из 30 \\(не пройден тест 2\\)",
                                             "  Группа 3: 0 из 30 \\(не пройден тест 6\\)", "Баллы: 40 из 100"}),
                                  OTVETOMER_SUM_GROUPS_RULES},
                      // With the sandbox's namespaces turned off the log's header
                      // says what the tested program runs without.
                      TCheckCase {"SandboxWithoutNamespaces", "sum_correct", SandboxNotice(Log({"", "", "", "", "", ""})),
                                  nullptr, {QStringLiteral("OTVETOMER_TEST_SANDBOX=namespaces=off")}}),
    [](const ::testing::TestParamInfo<TCheckCase>& info) { return info.param.Name; });

}  // namespace

int main(int argc, char** argv) {
    TPrivateQtFolders folders;                 // inherited by the programs started here
    QCoreApplication application(argc, argv);  // for QProcess
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
