/*
 * Finds the description of a programming problem, an own TOML file, a Polygon problem.xml or a
 * Kattis problem.yaml, and turns it into one TProblemPackage of limits, file names, tests, groups
 * and a way to compare answers. LoadProblemPackage takes the path from FindProblemDescription and
 * picks the loader by file name. A checker that comes as source goes through BuildChecker, which
 * compiles it into a cache folder, so loading a package may run a compiler. Settings are stored
 * together with the place they came from. A description that cannot be used ends in an
 * EPackageError with the file and, where known, the line.
 */
#include "engine/problem_package.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

// Has to stand before the toml++ include: with exceptions on, toml::parse returns a plain table
// and throws parse_error, which is what LoadOwnFile relies on.
#define TOML_EXCEPTIONS 1
#include <toml++/toml.h>
#include <rapidxml/rapidxml.hpp>

#include "engine/errors.h"
#include "engine/program_runner.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/placement_journal.h"
#include "platform/process.h"

namespace fs = std::filesystem;

const char* const OwnProblemFileName = "otvetomer.toml";

namespace {

std::string WhereText(const std::string& file, int line) {
    return line > 0 ? "\"" + file + "\", line " + std::to_string(line) : "\"" + file + "\"";
}

}  // namespace

// File and Line are kept apart from the message as well, so that a handler need not take them out
// of the text.
EPackageError::EPackageError(const std::string& file, int line, const std::string& reason)
    : std::runtime_error("The problem package is not usable: " + WhereText(file, line) + ": " + reason),
      File(file), Line(line) {}

namespace {

// Its 64-bit type matters: 1024 * 1024 * MiB, the upper bound of the memory check in LoadPolygon,
// would overflow if it were computed in int.
constexpr uint64_t MiB = 1024 * 1024;

// Paths are UTF-8 throughout, also on Windows, where a plain string
// would be read in the ANSI code page.
fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
// The reverse of PathOf. A path goes back to a string through here and not through path::string(),
// which would use the ANSI code page on Windows.
std::string TextOf(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Slashes in the name become the system's separator, since descriptions write paths such as
// "tests/01" with '/'. The folder part is taken as it stands.
std::string Join(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (path.empty() || !Platform::EndsFolder(path.back())) path += Platform::PathSeparator;
    for (char c : name) path += c == '/' ? Platform::PathSeparator : c;
    return path;
}

std::string Origin(const std::string& file, int line) {
    const std::string name = TextOf(PathOf(file).filename());
    return line > 0 ? name + ", line " + std::to_string(line) : name;
}

// The overload with an error code makes a missing or unreachable path a plain false. The throwing
// one would turn each probe for an optional file into an exception.
bool IsFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(PathOf(path), error);
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(PathOf(path), error);
}

// Binary mode keeps the bytes as they are: the checker's key is made from them, and ReadYaml and
// LoadKattis remove carriage returns themselves. An empty file gives an empty string.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    if (!in) throw EPackageError(path, 0, "it cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whole milliseconds from seconds written as a number ("2", "1.5").
bool SecondsToMs(double seconds, int32_t& ms) {
    // Written as a negation so that NaN fails too. The bound of 1e6 seconds makes at most 1e9 ms,
    // which fits into int32_t.
    if (!(seconds > 0) || seconds > 1e6) return false;
    ms = static_cast<int32_t>(std::llround(seconds * 1000));
    // A tiny positive time can still round to nothing: 0.0004 s gives 0 ms and is refused, while
    // 1.5 s gives 1500.
    return ms > 0;
}

// ---------------------------------------------------------------- checkers

// FNV-1a, 64 bits: a key for a checker's sources in the cache.
uint64_t Fnv1a(const std::string& bytes, uint64_t hash = 14695981039346656037ull) {
    // The starting hash is a parameter so that calls can be chained: BuildChecker feeds the result
    // of one piece into the next, and the key then depends on every piece and on their order.
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string FindCompiler() {
#ifdef _WIN32
    const char* const names[] = {"g++.exe", "c++.exe", "clang++.exe"};
    const char listSeparator = ';';
#else
    const char* const names[] = {"c++", "g++", "clang++"};
    const char listSeparator = ':';
#endif
    const char* path = std::getenv("PATH");
    if (path == nullptr) return "";
    // Names are the outer loop, so the order of the names outweighs the order of the folders: a
    // c++ in the last folder of PATH is taken before a g++ in the first.
    for (const char* name : names) {
        std::stringstream folders(path);
        std::string folder;
        while (std::getline(folders, folder, listSeparator)) {
            // Join would turn an empty entry into a path that starts at the root separator, a
            // folder PATH never named.
            if (folder.empty()) continue;
            const std::string candidate = Join(folder, name);
            if (IsFile(candidate) && Platform::ExecutableCheck(candidate) == 0) return candidate;
        }
    }
    return "";
}

// The first lines of a compiler's complaint.
std::string FirstLines(const std::string& text, int count) {
    // The end of the text to keep, moved on by one line break per round. For "a\nb\nc" and two
    // lines it goes 0, 1, 3, and "a\nb" is kept.
    std::size_t end = 0;
    for (int i = 0; i < count && end != std::string::npos; ++i) {
        // The very first search has to look at position 0 itself, as the text may begin with a
        // line break. Later ones start behind the break just found, also when that one was at 0.
        end = text.find('\n', end == 0 && i == 0 ? 0 : end + 1);
    }
    // Fewer line breaks than asked for leave npos behind, and the whole text is taken.
    std::string lines = end == std::string::npos ? text : text.substr(0, end);
    while (!lines.empty() && (lines.back() == '\n' || lines.back() == '\r')) lines.pop_back();
    return lines;
}

// Builds a checker from one C++ source, against the headers of the folders
// given (a package's testlib.h), once: the result is kept in the cache
// under the hash of the sources and the compiler, and used again.
std::string BuildChecker(const std::vector<std::string>& sources, const std::vector<std::string>& includeFolders) {
    const std::string& source = sources.front();   // what an error names
    const std::string compiler = FindCompiler();
    if (compiler.empty())
        throw EPackageError(source, 0, "no C++ compiler (c++, g++ or clang++) was found on PATH to build this checker");
    uint64_t hash = 14695981039346656037ull;
    // The zero byte marks where a source ends. Without it, text moved from the end of one source
    // to the start of the next would give the same key.
    for (const std::string& file : sources) hash = Fnv1a(ReadWhole(file) + '\0', hash);
    hash = Fnv1a(compiler, hash);
    // The headers beside the sources go into the key too (testlib.h,
    // a validator's own headers).
    for (const std::string& folder : includeFolders) {
        // With the error code, a folder that does not exist, such as a Polygon package without
        // files/, just adds no headers.
        std::error_code error;
        std::vector<std::string> headers;
        for (const auto& entry : fs::directory_iterator(PathOf(folder), error))
            if (entry.path().extension() == ".h" || entry.path().extension() == ".hpp")
                headers.push_back(TextOf(entry.path()));
        // The order in which a directory is listed is not defined. Unsorted, the same headers
        // could give another key and a needless build.
        std::sort(headers.begin(), headers.end());
        for (const std::string& header : headers) hash = Fnv1a(header + '\0' + ReadWhole(header), hash);
    }
    // Sixteen hexadecimal digits for 64 bits, and the closing zero. The leading zeros of %016llx
    // keep the names equally long.
    char key[17];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
    const std::string cache = Join(CheckerCacheFolder(), "checkers");
#ifdef _WIN32
    const std::string built = Join(cache, std::string(key) + ".exe");
#else
    const std::string built = Join(cache, key);
#endif
    // A checker built earlier ends the work here. A compiler must have been found even so, because
    // its path is part of the key.
    if (IsFile(built)) return built;
    if (!Platform::CreateFolders(cache))
        throw EPackageError(source, 0, "the folder \"" + cache + "\" for built checkers cannot be created");
    std::error_code ignored;
    // Takes the rights on the cache's root folder away from everyone but its owner, as programs
    // are kept inside. A failure is passed over; rename below sets the error code anew.
    fs::permissions(PathOf(CheckerCacheFolder()), fs::perms::owner_all, fs::perm_options::replace, ignored);

    // Built under a name of its own, then moved into place whole, so that
    // a check never takes a half-written checker.
    const std::string partial = built + ".part" + std::to_string(Platform::MonotonicNs());
    const std::string log = partial + ".log";
    TRunOptions run;
    // The order of the arguments is options, include folders, output, sources. The include folders
    // are searched in the order the caller gave them, so the first one that holds a testlib.h
    // wins.
    run.Arguments = {"-std=c++17", "-O2"};
    for (const std::string& folder : includeFolders) run.Arguments.push_back("-I" + folder);
    run.Arguments.insert(run.Arguments.end(), {"-o", partial});
    run.Arguments.insert(run.Arguments.end(), sources.begin(), sources.end());
    run.WorkDir = cache;
    TRunReport report;
    {
        // The block ends the descriptor's lifetime before the log is read and deleted below. The
        // compiler's output and its errors go into the same log, in the order they come.
        Platform::TFileDescriptor logFile;
        if (int error = Platform::CreateNewFile(log, logFile); error != 0) throw EFCreateError(log, error);
        run.StandardOutput = logFile.Get();
        run.StandardError = logFile.Get();
        constexpr int32_t CompileLimitMs = 120000;
        report = TProgramRunner().RunWith(compiler, CompileLimitMs, run);
    }
    // Read before the delete, since the message below quotes it. A log that is not there counts as
    // an empty complaint.
    const std::string complaint = IsFile(log) ? ReadWhole(log) : "";
    Platform::DeleteFile(log);
    // Every way to fail is asked for: no start, time run out, a signal, a bad exit status, and a
    // compiler that reports success but leaves no program behind.
    const bool ok = report.StartError == 0 && !report.Result.TimedOut && !report.EndedBySignal &&
                    report.ExitStatus == 0 && IsFile(partial);
    // Nothing of a failed build stays in the cache, so the next load of the package compiles again
    // and reports the complaint again.
    if (!ok) {
        Platform::DeleteFile(partial);
        std::string reason = "the checker does not compile";
        if (report.Result.TimedOut) reason += " (the compiler ran out of time)";
        if (!complaint.empty()) reason += ":\n" + FirstLines(complaint, 5);
        throw EPackageError(source, 0, reason);
    }
    fs::rename(PathOf(partial), PathOf(built), ignored);
    // A failed move is an error only if no finished checker lies there. Another process with the
    // same key may have put its own in place first, and that one was built from the same sources.
    if (ignored) {
        Platform::DeleteFile(partial);
        if (!IsFile(built)) throw EPackageError(source, 0, "the built checker cannot be kept in \"" + cache + "\"");
    }
    return built;
}

// ---------------------------------------------------------------- the own file

int LineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

TGroupGrading GradingNamed(const std::string& name, const std::string& file, int line) {
    if (name == "complete") return TGroupGrading::Complete;
    if (name == "sum") return TGroupGrading::Sum;
    if (name == "min") return TGroupGrading::Min;
    throw EPackageError(file, line, "grading \"" + name + "\" is not one of complete, sum, min");
}

// Keeps a name inside one folder: "sum.in" passes, while "../sum.in", "a\\b", "C:x", "." and the
// empty name do not. Applied to the input and output files of own and Polygon packages.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// No conversion is made: a number or a list where a text belongs is an error at the line of that
// value. The key is passed for the message alone.
std::string StringAt(const toml::node& node, const std::string& file, const char* key) {
    if (const auto* text = node.as_string()) return text->get();
    throw EPackageError(file, LineOf(node), std::string("\"") + key + "\" must be a text in double quotes");
}

// A TOML float is not an integer here, so 2.0 is refused as well as 2.5. Callers choose min and
// max so that their cast to a narrower type loses nothing.
int64_t IntegerAt(const toml::node& node, const std::string& file, const char* key, int64_t min, int64_t max) {
    const auto* number = node.as_integer();
    if (number == nullptr || number->get() < min || number->get() > max)
        throw EPackageError(file, LineOf(node), std::string("\"") + key + "\" must be a whole number from " +
                                                    std::to_string(min) + " to " + std::to_string(max));
    return number->get();
}

double PointsAt(const toml::node& node, const std::string& file) {
    // Stays at -1 when the node is neither an integer nor a float, and so a text ends in the same
    // error as a negative number.
    double points = -1;
    if (const auto* i = node.as_integer()) points = static_cast<double>(i->get());
    if (const auto* f = node.as_floating_point()) points = f->get();
    // TOML can write inf and nan. NaN fails the negated comparison, and infinity the second test.
    if (!(points >= 0) || !std::isfinite(points))
        throw EPackageError(file, LineOf(node), "\"points\" must be a number, 0 or more");
    return points;
}

// Sources are compiled at once, so a checker that does not compile stops the load. Any other file
// has to be a program that can be executed as it is.
std::string CheckerFrom(const std::string& folder, const std::string& name, const std::string& file, int line) {
    const std::string path = Join(folder, name);
    if (!IsFile(path)) throw EPackageError(file, line, "the checker \"" + name + "\" is not in the tests folder");
    const std::string extension = TextOf(PathOf(name).extension());
    if (extension == ".cpp" || extension == ".cc" || extension == ".cxx")
        return BuildChecker({path}, {TextOf(PathOf(path).parent_path()), folder});
    if (Platform::ExecutableCheck(path) != 0)
        throw EPackageError(file, line, "the checker \"" + name + "\" cannot be executed");
    return path;
}

// Goes through the keys of the file one by one, each setting standing for itself, and checks what
// must hold between them after the loop. An unknown key is an error, so that a misspelt setting is
// not silently lost.
TProblemPackage LoadOwnFile(const std::string& folder, const std::string& file) {
    TProblemPackage package;
    package.Kind = TPackageKind::Own;
    package.DescriptionPath = file;
    toml::table table;
    try {
        // The path given as second argument names the source to toml++. Its exception is caught
        // here and turned into an EPackageError, so callers need not know the library.
        table = toml::parse(ReadWhole(file), file);
    } catch (const toml::parse_error& error) {
        throw EPackageError(file, static_cast<int>(error.source().begin.line), std::string(error.description()));
    }
    for (auto&& [key, node] : table) {
        const std::string name(key.str());
        const int line = LineOf(node);
        const std::string origin = Origin(file, line);
        // Units of the own file: the time limit is in milliseconds, so 2000 means two seconds, and
        // the memory limit is in MiB, up to 1024 * 1024.
        if (name == "time_limit") {
            package.TimeLimitMs.Set(static_cast<int32_t>(IntegerAt(node, file, "time_limit", 1, INT32_MAX)), origin);
        } else if (name == "memory_limit") {
            package.MemoryLimitMiB.Set(static_cast<uint32_t>(IntegerAt(node, file, "memory_limit", 1, 1024 * 1024)), origin);
        } else if (name == "input" || name == "output") {
            const std::string value = StringAt(node, file, name.c_str());
            // Each direction knows just its own word: input = "stdin" and output = "stdout" mean
            // the standard streams, whereas input = "stdout" would be an ordinary file name.
            const bool standard = value == (name == "input" ? "stdin" : "stdout");
            if (!standard && !IsPlainName(value))
                throw EPackageError(file, line, "\"" + name + "\" must be a file name without a folder, or \"" +
                                                    (name == "input" ? "stdin" : "stdout") + "\"");
            if (!standard) (name == "input" ? package.InputName : package.OutputName).Set(value, origin);
            if (standard) package.StandardIo.Set(true, origin);
        } else if (name == "compare") {
            TCompareRule rule;
            if (!ParseCompareRule(StringAt(node, file, "compare"), rule))
                throw EPackageError(file, line, "\"compare\" must be \"lines\", \"tokens\" or \"float:EPS\"");
            package.Compare.Set(rule, origin);
        } else if (name == "checker") {
            // The name as written is kept beside the path, because for a C++ source CheckerFrom
            // returns the built program in the cache, whose name is a hash.
            const std::string checker = StringAt(node, file, "checker");
            package.CheckerName.Set(checker, origin);
            package.CheckerPath.Set(CheckerFrom(folder, checker, file, line), origin);
        } else if (name == "layout") {
            TTestLayout layout;
            if (!ParseTestLayout(StringAt(node, file, "layout"), layout))
                throw EPackageError(file, line, "\"layout\" must be IN:ANS, such as \"#.in:#.out\"");
            package.Layout.Set(layout, origin);
        } else if (name == "group") {
            const auto* groups = node.as_array();
            // This check also guards the loop below, which dereferences entry.as_table() without
            // asking whether it is null.
            if (groups == nullptr || !groups->is_array_of_tables())
                throw EPackageError(file, line, "groups are written as [[group]] tables");
            std::vector<TTestGroup> list;
            for (const toml::node& entry : *groups) {
                const toml::table& g = *entry.as_table();
                TTestGroup group;
                // A group without a name is called by its place in the list: the third [[group]]
                // becomes "3". A name key replaces this.
                group.Name = std::to_string(list.size() + 1);
                bool testsGiven = false;
                for (auto&& [gkey, gnode] : g) {
                    const std::string gname(gkey.str());
                    const int gline = LineOf(gnode);
                    if (gname == "name") {
                        group.Name = StringAt(gnode, file, "name");
                    } else if (gname == "tests") {
                        testsGiven = true;
                        // Two spellings are taken: the text "1-3, 5" and the list [1, 2, 3, 5]
                        // give the same four numbers.
                        if (const auto* text = gnode.as_string()) {
                            if (!ParseTestNumbers(text->get(), group.Tests))
                                throw EPackageError(file, gline, "\"tests\" must list test numbers, such as \"1-3, 5\"");
                        } else if (const auto* numbers = gnode.as_array()) {
                            for (const toml::node& n : *numbers)
                                group.Tests.push_back(static_cast<int32_t>(IntegerAt(n, file, "tests", 0, INT32_MAX)));
                        } else {
                            throw EPackageError(file, gline, "\"tests\" must list test numbers, such as \"1-3, 5\"");
                        }
                    } else if (gname == "points") {
                        group.Points = PointsAt(gnode, file);
                    } else if (gname == "grading") {
                        group.Grading = GradingNamed(StringAt(gnode, file, "grading"), file, gline);
                    } else if (gname == "depends") {
                        const auto* names = gnode.as_array();
                        if (names == nullptr) throw EPackageError(file, gline, "\"depends\" must be a list of group names");
                        // The names are taken as written; whether a group of that name exists is
                        // not looked up while the file is read.
                        for (const toml::node& n : *names) group.DependsOn.push_back(StringAt(n, file, "depends"));
                    } else if (gname == "stop_at_failure") {
                        const auto* flag = gnode.as_boolean();
                        if (flag == nullptr) throw EPackageError(file, gline, "\"stop_at_failure\" must be true or false");
                        group.StopAtFailure = flag->get();
                    } else {
                        throw EPackageError(file, gline, "unknown key \"" + gname + "\" in a group");
                    }
                }
                // A group has to have tests, also because the share computed next divides by their
                // number.
                if (!testsGiven || group.Tests.empty())
                    throw EPackageError(file, LineOf(entry), "the group \"" + group.Name + "\" lists no tests");
                // Sum shares the group's points among its tests; with min
                // each test stands for all of them.
                const double share = group.Grading == TGroupGrading::Sum ? group.Points / static_cast<double>(group.Tests.size())
                                                                         : group.Points;
                // Done after the loop over the keys, as points, tests and grading may stand in any
                // order. With 30 points and 4 tests, Sum gives 7.5 to each test; min and complete
                // give 30 to each.
                group.TestPoints.assign(group.Tests.size(), share);
                list.push_back(std::move(group));
            }
            package.Groups.Set(std::move(list), origin);
            package.GroupsWhere = WhereText(file, line);
        } else {
            throw EPackageError(file, line, "unknown key \"" + name + "\"");
        }
    }
    // One standard side makes the whole problem a standard one, so input = "stdin" along with
    // output = "sum.out" is refused here. The test waits for the end of the loop because the keys
    // may come in either order.
    if (package.StandardIo && (package.InputName || package.OutputName))
        throw EPackageError(file, 0, "a problem on standard input and output names no input or output file");
    return package;
}

// ---------------------------------------------------------------- Polygon

using TXmlNode = rapidxml::xml_node<char>;

// Owns the text that the XML tree points into. It has to outlive the tree, and Text must not be
// changed or moved while nodes are in use.
struct TXmlFile {
    std::string Path;
    std::string Text;
    // Counts the line breaks before the position, which works because the parser leaves the text
    // untouched. A pointer from outside the text gives 0, the value for an unknown line.
    int LineAt(const char* where) const {
        if (where < Text.data() || where > Text.data() + Text.size()) return 0;
        return 1 + static_cast<int>(std::count(Text.data(), where, '\n'));
    }
    int LineOf(const TXmlNode* node) const { return node ? LineAt(node->name()) : 0; }
};

// The value is taken with its size because the non-destructive parse writes no closing zeros into
// the text. A missing node or attribute gives the fallback; one that is there but empty gives an
// empty string.
std::string Attribute(const TXmlNode* node, const char* name, const char* otherwise = "") {
    if (node == nullptr) return otherwise;
    const auto* attribute = node->first_attribute(name);
    return attribute ? std::string(attribute->value(), attribute->value_size()) : otherwise;
}

// Surrounding blanks and line breaks are cut off, so that numbers and patterns may stand on lines
// of their own inside their element. A missing node and a blank one both give "".
std::string Text(const TXmlNode* node) {
    if (node == nullptr) return "";
    std::string text(node->value(), node->value_size());
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Expands a Polygon path pattern ("tests/%02d", "tests/%d.a") for one test
// number. Only one %d with an optional 0 flag and width is taken: the
// pattern comes from a file, never trusted as a format.
bool ExpandPattern(const std::string& pattern, int32_t number, std::string& path) {
    // For "tests/%02d" and test 7 the '%' is at 6, the flag and width are read as 0 and 2, and the
    // result is "tests/07". Test 123 gives "tests/123", as the width is a minimum.
    const std::size_t percent = pattern.find('%');
    if (percent == std::string::npos) return false;
    std::size_t i = percent + 1;
    bool zeros = false;
    if (i < pattern.size() && pattern[i] == '0') {
        zeros = true;
        ++i;
    }
    // Reading digits stops once the width reaches 20, so it can never exceed 199. A further digit
    // then stands where 'd' is expected, and the pattern is refused.
    int width = 0;
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && width < 20) width = width * 10 + (pattern[i++] - '0');
    // A second '%' is refused wherever it comes, "%%" included, so the text around the number can
    // be copied as it stands.
    if (i >= pattern.size() || pattern[i] != 'd' || pattern.find('%', i) != std::string::npos) return false;
    std::string digits = std::to_string(number);
    // As in printf, the padding is zeros with the 0 flag and blanks without it: "%3d" turns 7 into
    // two blanks and a 7.
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), zeros ? '0' : ' ');
    path = pattern.substr(0, percent) + digits + pattern.substr(i + 1);
    return true;
}

// testlib's standard checkers that the built-in comparisons do exactly or
// nearly: the words (lcmp compares them line by line, which the words'
// comparison does not), or numbers with an error.
std::optional<TCompareRule> StandardChecker(const std::string& name) {
    // Names must match whole, with the "std::" in front. For any other name the result is empty,
    // and LoadPolygonChecker looks for a source or a program.
    static const std::map<std::string, TCompareRule> rules = {
        {"std::fcmp.cpp", {TCompareMode::Lines, 0}},   {"std::lcmp.cpp", {TCompareMode::Tokens, 0}},
        {"std::wcmp.cpp", {TCompareMode::Tokens, 0}},  {"std::ncmp.cpp", {TCompareMode::Tokens, 0}},
        {"std::hcmp.cpp", {TCompareMode::Tokens, 0}},  {"std::uncmp.cpp", {TCompareMode::Tokens, 0}},
        {"std::rcmp4.cpp", {TCompareMode::Float, 1e-4}}, {"std::rcmp6.cpp", {TCompareMode::Float, 1e-6}},
        {"std::rcmp9.cpp", {TCompareMode::Float, 1e-9}}, {"std::rcmp.cpp", {TCompareMode::Float, 1.5e-6}},
        {"std::acmp.cpp", {TCompareMode::Float, 1.5e-6}}, {"std::dcmp.cpp", {TCompareMode::Float, 1e-6}},
    };
    const auto found = rules.find(name);
    if (found == rules.end()) return std::nullopt;
    return found->second;
}

bool RunsHere(const std::string& path) {
#ifdef _WIN32
    return PathOf(path).extension() == ".exe";
#else
    // The extension is asked first because a Windows program can carry the executable bit on some
    // mounts and still not run here.
    return PathOf(path).extension() != ".exe" && Platform::ExecutableCheck(path) == 0;
#endif
}

// Tries in turn a built-in comparison, the source the description names, check.cpp in the root and
// a ready program. A description without a checker element leaves the package as it was.
void LoadPolygonChecker(const TXmlFile& xml, const TXmlNode* problem, const std::string& root, TProblemPackage& package) {
    const TXmlNode* assets = problem->first_node("assets");
    const TXmlNode* checker = assets ? assets->first_node("checker") : nullptr;
    if (checker == nullptr) return;
    const std::string name = Attribute(checker, "name");
    const std::string origin = Origin(xml.Path, xml.LineOf(checker));
    package.CheckerName.Set(name.empty() ? "check.cpp" : name, origin);
    // A known standard checker is replaced by the built-in rule, so nothing is compiled and
    // CheckerPath stays unset.
    if (const auto rule = StandardChecker(name)) {
        package.Compare.Set(*rule, origin);
        return;
    }
    const TXmlNode* source = checker->first_node("source");
    std::vector<std::string> sources;
    if (source) sources.push_back(Join(root, Attribute(source, "path")));
    sources.push_back(Join(root, "check.cpp"));
    // The first source that exists decides: if it does not compile, BuildChecker throws and
    // neither the next source nor a binary is tried. Its headers are looked for beside it, then in
    // files/, then in the root.
    for (const std::string& path : sources) {
        // A source element without a path joins to the root folder itself, which is no regular
        // file and so is passed over.
        if (!IsFile(path)) continue;
        package.CheckerPath.Set(
            BuildChecker({path}, {TextOf(PathOf(path).parent_path()), Join(root, "files"), root}), origin);
        return;
    }
    // Reached when there is no source at all. A package may list several binaries, and the first
    // that this system can run is taken.
    for (const TXmlNode* binary = checker->first_node("binary"); binary; binary = binary->next_sibling("binary")) {
        const std::string path = Join(root, Attribute(binary, "path"));
        if (IsFile(path) && RunsHere(path)) {
            package.CheckerPath.Set(path, origin);
            return;
        }
    }
    throw EPackageError(xml.Path, xml.LineOf(checker),
                        "the checker \"" + package.CheckerName.Value.value() +
                            "\" has neither a source here nor a program that runs on this system");
}

// Reads the streams or files, the limits, the tests, the groups and at last the checker. Limits
// may be absent and then stay unset; judging, a testset and both path patterns are required.
TProblemPackage LoadPolygon(const std::string& root, const std::string& file) {
    TProblemPackage package;
    package.Kind = TPackageKind::Polygon;
    package.DescriptionPath = file;
    // Declared before the document, so it is destroyed after it: the nodes hold pointers into this
    // text.
    TXmlFile xml {file, ReadWhole(file)};
    rapidxml::xml_document<char> document;
    try {
        // Non-destructive parsing leaves the buffer as it was read, which the line numbers depend
        // on. The parser needs a closing zero, and std::string::data() provides it.
        document.parse<rapidxml::parse_non_destructive>(xml.Text.data());
    } catch (const rapidxml::parse_error& error) {
        throw EPackageError(file, xml.LineAt(error.where<char>()), std::string("malformed XML: ") + error.what());
    }
    const TXmlNode* problem = document.first_node("problem");
    if (problem == nullptr) throw EPackageError(file, 0, "it holds no <problem> element");
    const TXmlNode* judging = problem->first_node("judging");
    if (judging == nullptr) throw EPackageError(file, xml.LineOf(problem), "the problem has no <judging> element");
    const std::string input = Attribute(judging, "input-file"), output = Attribute(judging, "output-file");
    const std::string judgingOrigin = Origin(file, xml.LineOf(judging));
    // Both names absent means the standard streams, both present means files. A package with just
    // one of them has no counterpart in the settings and is refused.
    if (input.empty() != output.empty())
        throw EPackageError(file, xml.LineOf(judging),
                            "a problem that reads standard input but writes a file (or the other way round) is not supported");
    if (input.empty()) {
        package.StandardIo.Set(true, judgingOrigin);
    } else {
        if (!IsPlainName(input) || !IsPlainName(output) || input == output)
            throw EPackageError(file, xml.LineOf(judging), "the input and output files must be two plain file names");
        package.InputName.Set(input, judgingOrigin);
        package.OutputName.Set(output, judgingOrigin);
    }
    // The testset the solutions are judged on: "tests" where there are several.
    const TXmlNode* testset = judging->first_node("testset");
    // The first testset is the fallback, and one named "tests" wins wherever it stands. Limits,
    // patterns and groups below are all read from the testset chosen here.
    for (const TXmlNode* t = testset; t; t = t->next_sibling("testset"))
        if (Attribute(t, "name") == "tests") testset = t;
    if (testset == nullptr) throw EPackageError(file, xml.LineOf(judging), "the problem has no <testset>");

    if (const TXmlNode* limit = testset->first_node("time-limit")) {
        char* end = nullptr;
        const std::string text = Text(limit);
        const long ms = std::strtol(text.c_str(), &end, 10);
        // The test of *end refuses trailing characters, so "2000 ms" is an error and is not read
        // as 2000. An empty text needs its own test, since there *end is zero as well.
        if (text.empty() || *end != '\0' || ms < 1 || ms > INT32_MAX)
            throw EPackageError(file, xml.LineOf(limit), "the time limit \"" + text + "\" is not a whole number of milliseconds");
        package.TimeLimitMs.Set(static_cast<int32_t>(ms), Origin(file, xml.LineOf(limit)));
    }
    if (const TXmlNode* limit = testset->first_node("memory-limit")) {
        char* end = nullptr;
        const std::string text = Text(limit);
        const unsigned long long bytes = std::strtoull(text.c_str(), &end, 10);
        // The upper bound is 1 TiB. It also catches "-1", which strtoull accepts and turns into a
        // huge number.
        if (text.empty() || *end != '\0' || bytes < 1 || bytes > 1024 * 1024 * MiB)
            throw EPackageError(file, xml.LineOf(limit), "the memory limit \"" + text + "\" is not a number of bytes");
        package.MemoryLimitMiB.Set(static_cast<uint32_t>((bytes + MiB - 1) / MiB), Origin(file, xml.LineOf(limit)));
    }
    // The test count, where given, decides over the number of test elements; without it, the
    // elements are counted. With a count of 20 and no elements there are 20 tests, and none of
    // them belongs to a group.
    const TXmlNode* countNode = testset->first_node("test-count");
    const TXmlNode* tests = testset->first_node("tests");
    std::vector<const TXmlNode*> testNodes;
    for (const TXmlNode* t = tests ? tests->first_node("test") : nullptr; t; t = t->next_sibling("test")) testNodes.push_back(t);
    int32_t count = static_cast<int32_t>(testNodes.size());
    if (countNode) {
        const std::string text = Text(countNode);
        char* end = nullptr;
        const long n = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || n < 0 || n > 1000000)
            throw EPackageError(file, xml.LineOf(countNode), "the test count \"" + text + "\" is not a number");
        count = static_cast<int32_t>(n);
    }
    const TXmlNode* inputPattern = testset->first_node("input-path-pattern");
    const TXmlNode* answerPattern = testset->first_node("answer-path-pattern");
    if (inputPattern == nullptr || answerPattern == nullptr)
        throw EPackageError(file, xml.LineOf(testset), "the testset names no input-path-pattern and answer-path-pattern");
    TTestSet set;
    set.Folder = root;
    set.TestCount = count;
    set.TimeLimitMs = package.TimeLimitMs ? *package.TimeLimitMs : DefaultTimeLimitMs;
    set.Layout = true;
    // Test numbers start at 1. Every input and answer has to exist now, so a missing file is
    // reported at load and not in the middle of a run.
    for (int32_t n = 1; n <= count; ++n) {
        std::string in, ans;
        if (!ExpandPattern(Text(inputPattern), n, in))
            throw EPackageError(file, xml.LineOf(inputPattern), "the pattern \"" + Text(inputPattern) + "\" has no single %d");
        if (!ExpandPattern(Text(answerPattern), n, ans))
            throw EPackageError(file, xml.LineOf(answerPattern), "the pattern \"" + Text(answerPattern) + "\" has no single %d");
        for (const std::string& path : {in, ans})
            if (!IsFile(Join(root, path)))
                throw EPackageError(file, xml.LineOf(inputPattern), "the test file \"" + path + "\" is missing");
        set.InputPaths.push_back(Join(root, in));
        set.AnswerPaths.push_back(Join(root, ans));
    }
    package.Tests.Set(std::move(set), Origin(file, xml.LineOf(testset)));

    // Groups: each test names its group and its points; a group gives its
    // points whole (complete-group) or test by test (each-test).
    std::vector<TTestGroup> groups;
    // Group name to index in groups. An index stays good when the vector grows, where a pointer or
    // reference would not.
    std::map<std::string, std::size_t> byName;
    bool anyPoints = false;
    for (std::size_t i = 0; i < testNodes.size() && static_cast<int32_t>(i) < count; ++i) {
        // Tests without a group attribute come together under the empty name.
        const std::string name = Attribute(testNodes[i], "group");
        const std::string pointsText = Attribute(testNodes[i], "points", "0");
        char* end = nullptr;
        const double points = std::strtod(pointsText.c_str(), &end);
        if (*end != '\0' || !(points >= 0) || !std::isfinite(points))
            throw EPackageError(file, xml.LineOf(testNodes[i]), "the points \"" + pointsText + "\" are not a number");
        anyPoints = anyPoints || points > 0;
        // emplace adds nothing when the name is known and returns the index stored before. For a
        // new name the index is the size of groups, so the group must be pushed right away. Tests
        // in groups A, A, B give A index 0 with tests 1 and 2, and B index 1 with test 3.
        auto [where, added] = byName.emplace(name, groups.size());
        if (added) {
            TTestGroup group;
            group.Name = name;
            group.Grading = TGroupGrading::Sum;
            groups.push_back(group);
        }
        // Tests and TestPoints grow together, so that the same index in both means the same test.
        groups[where->second].Tests.push_back(static_cast<int32_t>(i + 1));
        groups[where->second].TestPoints.push_back(points);
    }
    const TXmlNode* groupsNode = testset->first_node("groups");
    for (const TXmlNode* g = groupsNode ? groupsNode->first_node("group") : nullptr; g; g = g->next_sibling("group")) {
        const auto found = byName.find(Attribute(g, "name"));
        if (found == byName.end()) continue;   // a group without tests gives nothing
        // The reference holds because groups no longer grows from here on.
        TTestGroup& group = groups[found->second];
        // A whole group is worth the points on the group itself or, if it gives none, the sum of
        // its tests: 5, 5 and 10 make 20. Under another policy the grading stays Sum, with the
        // points in TestPoints.
        if (Attribute(g, "points-policy") == "complete-group") {
            group.Grading = TGroupGrading::Complete;
            const std::string pointsText = Attribute(g, "points");
            double points = 0;
            for (double p : group.TestPoints) points += p;
            if (!pointsText.empty()) {
                char* end = nullptr;
                points = std::strtod(pointsText.c_str(), &end);
                if (*end != '\0' || !(points >= 0) || !std::isfinite(points))
                    throw EPackageError(file, xml.LineOf(g), "the points \"" + pointsText + "\" are not a number");
            }
            group.Points = points;
            anyPoints = anyPoints || points > 0;
        }
        const TXmlNode* dependencies = g->first_node("dependencies");
        for (const TXmlNode* d = dependencies ? dependencies->first_node("dependency") : nullptr; d;
             d = d->next_sibling("dependency"))
            group.DependsOn.push_back(Attribute(d, "group"));
    }
    // A single group without any points says nothing more than the list of tests, so such a
    // package is left without groups.
    if (anyPoints || groups.size() > 1) {
        package.Groups.Set(std::move(groups), Origin(file, xml.LineOf(tests ? tests : testset)));
        package.GroupsWhere = WhereText(file, xml.LineOf(tests ? tests : testset));
    }
    // Comes last, so no compiler is started for a package whose limits, tests or groups have been
    // refused above.
    LoadPolygonChecker(xml, problem, root, package);
    return package;
}

// ---------------------------------------------------------------- Kattis

// The few forms of YAML that problem.yaml and testdata.yaml use: nested
// block mappings of scalars, comments, and lists and block texts, which
// are skipped. Keys are read as "limits.time_limit".
struct TYamlValue {
    std::string Text;
    // Counted from 1, so that an error about a value can name its line long after the file was
    // read.
    int Line = 0;
};

// Works line by line and keeps the stack of mappings that enclose the current line. A key given
// twice keeps its last value.
std::map<std::string, TYamlValue> ReadYaml(const std::string& file) {
    std::map<std::string, TYamlValue> values;
    std::istringstream in(ReadWhole(file));
    std::vector<std::pair<int, std::string>> open;   // indentation and key of the mappings we are in
    std::string line;
    int number = 0;
    int skipDeeperThan = -1;   // inside a block text or list
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == '#') continue;
        if (line.find('\t') < first) throw EPackageError(file, number, "a tab in the indentation");
        const int indent = static_cast<int>(first);
        // Skipped content ends at the first line that is not indented deeper than the line that
        // began it. Blank lines and comments were passed over before and do not end it.
        if (skipDeeperThan >= 0 && indent > skipDeeperThan) continue;
        skipDeeperThan = -1;
        if (line.compare(first, 2, "- ") == 0 || line.substr(first) == "-") {
            skipDeeperThan = indent;   // a list: nothing here reads one
            continue;
        }
        if (line.compare(first, 3, "---") == 0 && number == 1) continue;
        // key: value, the value up to a comment.
        std::size_t colon = std::string::npos;
        // Inside quotes a colon does not separate. Outside, it does so before a blank or at the
        // end of the line, so "a:b: 1" has the key "a:b".
        char quote = 0;
        for (std::size_t i = first; i < line.size(); ++i) {
            const char c = line[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == ':' && (i + 1 == line.size() || line[i + 1] == ' ')) {
                colon = i;
                break;
            }
        }
        if (colon == std::string::npos) throw EPackageError(file, number, "a line that is not \"key: value\"");
        std::string key = line.substr(first, colon - first);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        if (key.size() >= 2 && (key[0] == '"' || key[0] == '\'') && key.back() == key[0]) key = key.substr(1, key.size() - 2);
        std::string value = line.substr(colon + 1);
        if (const std::size_t comment = value.find(" #"); comment != std::string::npos) value.resize(comment);
        const std::size_t start = value.find_first_not_of(' ');
        value = start == std::string::npos ? "" : value.substr(start, value.find_last_not_of(' ') - start + 1);
        while (!open.empty() && open.back().first >= indent) open.pop_back();
        // The stack now holds just the parents of this line. With "limits:" at indentation 0 and
        // "memory: 512" at 2, the path is "limits.memory"; a following key at indentation 0 drops
        // "limits" first.
        std::string path;
        for (const auto& [_, name] : open) path += name + ".";
        path += key;
        // A key without a value opens a mapping and is not stored itself, so for the callers an
        // empty setting looks like one that is not there.
        if (value.empty()) {
            open.emplace_back(indent, key);
            continue;
        }
        if (value == "|" || value == ">" || value[0] == '|' || value[0] == '>') {
            skipDeeperThan = indent;
            continue;
        }
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        else if (value[0] == '"' || value[0] == '\'')
            throw EPackageError(file, number, "a text whose quotes are not closed");
        // A text written as "" is empty by now. Reading value[0] is still allowed, as std::string
        // gives the closing zero there.
        if (value[0] == '{') {
            // {a: 1, b: 2} on one line: its keys one by one.
            if (value.back() != '}') throw EPackageError(file, number, "a { ... } mapping must end on its line");
            // "limits: {time_limit: 2, memory: 512}" is stored as limits.time_limit and
            // limits.memory, just as the indented form would be. An empty { } adds nothing.
            std::stringstream items(value.substr(1, value.size() - 2));
            std::string item;
            while (std::getline(items, item, ',')) {
                const std::size_t c = item.find(':');
                if (c == std::string::npos) throw EPackageError(file, number, "an entry of { ... } that is not \"key: value\"");
                auto trim = [](std::string s) {
                    const std::size_t b = s.find_first_not_of(' ');
                    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
                };
                values[path + "." + trim(item.substr(0, c))] = {trim(item.substr(c + 1)), number};
            }
            continue;
        }
        values[path] = {value, number};
    }
    return values;
}

// The whole text has to be a finite number: "", "2s", "inf" and "nan" fail. The value is
// overwritten on failure too, so callers must look at the result first.
bool ParseDouble(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(value);
}

// Test files of one folder of data/, in the order of their names.
void AddKattisTests(const std::string& folder, TTestSet& set, std::vector<int32_t>* numbers) {
    std::vector<std::string> names;
    // This form of the iterator throws if the folder cannot be listed; LoadProblemPackage turns
    // that into an EPackageError.
    for (const auto& entry : fs::directory_iterator(PathOf(folder)))
        if (entry.is_regular_file() && entry.path().extension() == ".in") names.push_back(TextOf(entry.path().filename()));
    // Compared as text, so 10.in comes before 2.in, while 02.in comes before 10.in. The test
    // numbers follow this order.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // The three characters of ".in" are cut off: 01.in needs 01.ans beside it.
        const std::string answer = Join(folder, name.substr(0, name.size() - 3) + ".ans");
        if (!IsFile(answer)) throw EPackageError(answer, 0, "the answer of the test \"" + name + "\" is missing");
        set.InputPaths.push_back(Join(folder, name));
        set.AnswerPaths.push_back(answer);
        // The size after the push is the test's number in the whole set, counted from 1. With two
        // samples loaded before, the first secret test gets 3.
        if (numbers) numbers->push_back(static_cast<int32_t>(set.InputPaths.size()));
    }
}

// Throws if the folder cannot be listed, so callers ask IsFolder first. The order decides the
// order of the test groups.
std::vector<std::string> SubfoldersOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(PathOf(folder)))
        if (entry.is_directory()) names.push_back(TextOf(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// The package's own output validator: the C++ sources of the one folder in
// output_validators/ (or of output_validators/ itself), built as a
// checker that is called in Kattis's way, with the validator flags after
// its three arguments.
void LoadKattisValidator(const std::string& file, const TYamlValue* validation, const TYamlValue* flags,
                         const std::string& validators, TProblemPackage& package) {
    // There may be no validation setting: the folder output_validators alone is enough to get
    // here, and then there is no line to name.
    const int line = validation ? validation->Line : 0;
    if (validation && validation->Text.find("interactive") != std::string::npos)
        throw EPackageError(file, line, "interactive problems are not supported");
    // Reached when problem.yaml asks for a validator of its own that the package does not bring
    // along.
    if (!IsFolder(validators)) throw EPackageError(file, line, "the package has no output_validators folder");
    std::string folder = validators;
    const std::vector<std::string> folders = SubfoldersOf(validators);
    // With one subfolder the sources are taken from it, with none from output_validators itself.
    // With several there is no telling which is meant.
    if (folders.size() > 1) throw EPackageError(validators, 0, "more than one output validator");
    if (folders.size() == 1) folder = Join(validators, folders[0]);
    std::vector<std::string> sources;
    for (const auto& entry : fs::directory_iterator(PathOf(folder))) {
        const auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".cc" || extension == ".cxx"))
            sources.push_back(TextOf(entry.path()));
    }
    // BuildChecker hashes the sources in this order and names the first in its errors, so both
    // stay the same from load to load.
    std::sort(sources.begin(), sources.end());
    if (sources.empty()) throw EPackageError(folder, 0, "the output validator has no C++ source to build");
    const std::string origin = validation ? Origin(file, line) : "output_validators";
    package.CheckerName.Set("output validator " + TextOf(PathOf(folder).filename()), origin);
    package.CheckerPath.Set(BuildChecker(sources, {folder}), origin);
    package.CheckerKind = TCheckerKind::Kattis;
    // The flags are cut at blanks and handed over as separate arguments; quotes have no meaning
    // here.
    if (flags) {
        std::istringstream words(flags->Text);
        for (std::string word; words >> word;) package.CheckerArguments.push_back(word);
    }
}

TProblemPackage LoadKattis(const std::string& root, const std::string& file) {
    TProblemPackage package;
    package.Kind = TPackageKind::Kattis;
    package.DescriptionPath = file;
    const auto yaml = ReadYaml(file);
    // Gives a pointer into yaml, or null for a key that is not there. The pointers stay good for
    // the whole method, as yaml is const and lives as long.
    const auto get = [&](const char* key) -> const TYamlValue* {
        const auto found = yaml.find(key);
        return found == yaml.end() ? nullptr : &found->second;
    };
    package.StandardIo.Set(true, Origin(file, 0));
    // The limit in problem.yaml goes before the .timelimit file. With neither, the package's limit
    // stays unset and the test set gets the default.
    if (const TYamlValue* limit = get("limits.time_limit")) {
        double seconds = 0;
        int32_t ms = 0;
        if (!ParseDouble(limit->Text, seconds) || !SecondsToMs(seconds, ms))
            throw EPackageError(file, limit->Line, "the time limit \"" + limit->Text + "\" is not a number of seconds");
        package.TimeLimitMs.Set(ms, Origin(file, limit->Line));
    } else if (const std::string timelimit = Join(root, ".timelimit"); IsFile(timelimit)) {
        double seconds = 0;
        int32_t ms = 0;
        // The line break at the end has to go, since ParseDouble refuses anything behind the
        // number.
        std::string text = ReadWhole(timelimit);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
        if (!ParseDouble(text, seconds) || !SecondsToMs(seconds, ms))
            throw EPackageError(timelimit, 1, "the time limit \"" + text + "\" is not a number of seconds");
        package.TimeLimitMs.Set(ms, Origin(timelimit, 1));
    }
    if (const TYamlValue* memory = get("limits.memory")) {
        double mib = 0;
        // Fractions are allowed and rounded up below: 256.5 becomes 257, while 0.5 is under the
        // minimum of 1.
        if (!ParseDouble(memory->Text, mib) || mib < 1 || mib > 1024 * 1024)
            throw EPackageError(file, memory->Line, "the memory limit \"" + memory->Text + "\" is not a number of MiB");
        package.MemoryLimitMiB.Set(static_cast<uint32_t>(std::ceil(mib)), Origin(file, memory->Line));
    }
    const TYamlValue* validation = get("validation");
    const TYamlValue* flags = get("validator_flags");
    const std::string validators = Join(root, "output_validators");
    // A validators folder counts even if validation says "default" or is missing. Without one, the
    // built-in comparison stands in, shaped by the flags.
    if ((validation && validation->Text != "default") || IsFolder(validators)) {
        LoadKattisValidator(file, validation, flags, validators, package);
    } else if (flags) {
        // The default validator: words, numbers with the tolerances its flags give.
        std::istringstream words(flags->Text);
        std::string word;
        // Below zero means that no tolerance was given, which selects the word comparison. A
        // tolerance of 0 is a valid one and still selects Float.
        double epsilon = -1;
        bool caseSensitive = false;
        while (words >> word) {
            if (word == "float_tolerance" || word == "float_absolute_tolerance" || word == "float_relative_tolerance") {
                std::string number;
                double e = 0;
                if (!(words >> number) || !ParseDouble(number, e) || e < 0)
                    throw EPackageError(file, flags->Line, "\"" + word + "\" needs a number");
                // The compare rule has room for one tolerance, so the largest wins: 1e-6 absolute
                // and 1e-4 relative give 1e-4.
                epsilon = std::max(epsilon, e);
            } else if (word == "case_sensitive") {
                caseSensitive = true;
            } else if (word != "space_change_sensitive") {
                throw EPackageError(file, flags->Line, "the validator flag \"" + word + "\" is not known");
            }
        }
        // Letter case does not count unless the flags say so.
        package.Compare.Set(epsilon >= 0 ? TCompareRule {TCompareMode::Float, epsilon, !caseSensitive}
                                         : TCompareRule {TCompareMode::Tokens, 0, !caseSensitive},
                            Origin(file, flags->Line));
        package.CheckerName.Set("default output validator", package.Compare.Origin);
    } else {
        package.Compare.Set({TCompareMode::Tokens, 0, true}, Origin(file, 0));
        package.CheckerName.Set("default output validator", package.Compare.Origin);
    }

    const std::string data = Join(root, "data");
    if (!IsFolder(data)) throw EPackageError(file, 0, "the package has no data folder");
    TTestSet set;
    set.Folder = root;
    set.Layout = true;
    // Samples come first and take the lowest numbers. The null pointer keeps them out of the
    // groups, and the folder may be missing.
    if (const std::string sample = Join(data, "sample"); IsFolder(sample)) AddKattisTests(sample, set, nullptr);
    const std::string secret = Join(data, "secret");
    if (!IsFolder(secret)) throw EPackageError(secret, 0, "the package has no data/secret folder");
    std::vector<TTestGroup> groups;
    const TYamlValue* type = get("type");
    const bool scoring = type && type->Text.find("scoring") != std::string::npos;
    // Sets a group's grading, its stop rule and its points per test from the testdata.yaml of its
    // folder. The tests must have been added before, as the points are laid out by their number.
    const auto groupRules = [&](const std::string& folder, TTestGroup& group) {
        const std::string rules = Join(folder, "testdata.yaml");
        // The worth of an accepted test where accept_score is not given: four tests get 1 point
        // each.
        double accept = 1;
        if (IsFile(rules)) {
            const auto testdata = ReadYaml(rules);
            if (const auto s = testdata.find("accept_score"); s != testdata.end() && !ParseDouble(s->second.Text, accept))
                throw EPackageError(rules, s->second.Line, "accept_score \"" + s->second.Text + "\" is not a number");
            if (const auto f = testdata.find("grader_flags"); f != testdata.end() && f->second.Text.find("min") != std::string::npos)
                group.Grading = TGroupGrading::Min;
            if (const auto r = testdata.find("on_reject"); r != testdata.end()) group.StopAtFailure = r->second.Text == "break";
        }
        group.TestPoints.assign(group.Tests.size(), accept);
    };
    // Tests that lie in data/secret itself form a group of their own, which is kept only if there
    // are any.
    TTestGroup direct;
    direct.Name = "secret";
    direct.Grading = TGroupGrading::Sum;
    AddKattisTests(secret, set, &direct.Tests);
    if (!direct.Tests.empty()) {
        groupRules(secret, direct);
        groups.push_back(direct);
    }
    // Each subfolder makes one group, one level deep. They come after the direct tests, so the
    // numbers go on from there.
    for (const std::string& name : SubfoldersOf(secret)) {
        TTestGroup group;
        group.Name = name;
        group.Grading = TGroupGrading::Sum;
        const std::string folder = Join(secret, name);
        AddKattisTests(folder, set, &group.Tests);
        // A folder without .in files makes no group, and its testdata.yaml is not read.
        if (group.Tests.empty()) continue;
        groupRules(folder, group);
        groups.push_back(group);
    }
    // Taken once all folders are in, and before the set is moved into the package.
    set.TestCount = static_cast<int32_t>(set.InputPaths.size());
    set.TimeLimitMs = package.TimeLimitMs ? *package.TimeLimitMs : DefaultTimeLimitMs;
    package.Tests.Set(std::move(set), "data/sample, data/secret");
    // A pass or fail problem with one group needs no groups. Scoring makes them count, even a
    // single one.
    if (scoring || groups.size() > 1) {
        package.Groups.Set(std::move(groups), "data/secret");
        package.GroupsWhere = WhereText(secret, 0);
    }
    return package;
}

}  // namespace

// Settled from the environment at each call, in a fixed order, and the folder is not created here:
// BuildChecker does that.
std::string CheckerCacheFolder() {
#ifdef _WIN32
    // %LOCALAPPDATA%\otvetomer, where the journals lie too.
    const std::string base = Platform::JournalFolder();
    if (!base.empty()) return base;
    const char* temp = std::getenv("TEMP");
    return Join(temp ? temp : ".", "otvetomer");
#else
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored, as the XDG rules ask; it would otherwise depend on the
    // working directory.
    if (cache && cache[0] == '/') return Join(cache, "otvetomer");
    const char* home = std::getenv("HOME");
    if (home && *home) return Join(Join(home, ".cache"), "otvetomer");
    const char* temp = std::getenv("TMPDIR");
    return Join(temp && *temp ? temp : "/tmp", "otvetomer-cache");
#endif
}

// Adds to numbers without clearing it, in the order written and with repeats: "1-3, 5" adds 1, 2,
// 3, 5. On false, numbers from earlier items may have been added already, so the caller should
// drop the list.
bool ParseTestNumbers(const std::string& text, std::vector<int32_t>& numbers) {
    std::stringstream items(text);
    std::string item;
    bool any = false;
    while (std::getline(items, item, ',')) {
        const std::size_t b = item.find_first_not_of(' ');
        // An empty item such as the middle of "1,,2" is an error. A single comma at the end
        // passes, since getline finds no further item there.
        if (b == std::string::npos) return false;
        item = item.substr(b, item.find_last_not_of(' ') - b + 1);
        // The search starts behind the first character, so "-5" is not taken for a range with an
        // empty left side. It goes to the number test whole and fails there.
        const std::size_t dash = item.find('-', 1);
        int32_t from = 0, to = 0;
        const auto number = [](const std::string& s, int32_t& v) {
            // Nine digits are at most 999999999, which fits into int32_t, so std::stoi cannot
            // throw.
            if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
            v = std::stoi(s);
            return true;
        };
        if (dash == std::string::npos) {
            if (!number(item, from)) return false;
            to = from;
        } else {
            std::string left = item.substr(0, dash), right = item.substr(dash + 1);
            while (!left.empty() && left.back() == ' ') left.pop_back();
            if (!right.empty() && right[0] == ' ') right.erase(0, right.find_first_not_of(' '));
            // Refuses ranges that run backwards, and holds the span at 1000000 so that a slip such
            // as "1-999999999" does not fill the memory.
            if (!number(left, from) || !number(right, to) || to < from || to - from > 1000000) return false;
        }
        for (int32_t n = from; n <= to; ++n) numbers.push_back(n);
        any = true;
    }
    // False for an empty text, which has no items, so a true result means that at least one number
    // was added.
    return any;
}

std::string FindProblemDescription(const std::string& folder) {
    // The order decides where a folder holds several descriptions: Polygon first, then Kattis,
    // then the own file.
    for (const char* name : {"problem.xml", "problem.yaml", OwnProblemFileName}) {
        const std::string path = Join(folder, name);
        if (IsFile(path)) return path;
    }
    // The tests folder of a Polygon package: its description lies above.
    std::error_code error;
    // Made absolute and normal so that the last part is a real name: inside a tests folder, "."
    // has none that could be compared.
    fs::path absolute = fs::absolute(PathOf(folder), error).lexically_normal();
    if (error) return "";
    // A path that ends in a separator has an empty last part; going up once turns "pkg/tests/"
    // into "pkg/tests".
    if (absolute.filename().empty()) absolute = absolute.parent_path();
    if (absolute.filename() == "tests") {
        const std::string above = TextOf(absolute.parent_path() / "problem.xml");
        if (IsFile(above)) return above;
    }
    return "";
}

// No description is an ordinary case and gives an empty result. A description that is there but
// cannot be used throws.
std::optional<TProblemPackage> LoadProblemPackage(const std::string& folder) {
    const std::string description = FindProblemDescription(folder);
    if (description.empty()) return std::nullopt;
    // The folder of the description, which is the parent of the given one when that is the tests
    // folder of a Polygon package. Paths in the description are read from here.
    const std::string root = TextOf(PathOf(description).parent_path());
    const std::string name = TextOf(PathOf(description).filename());
    try {
        // The own loader gets the folder itself, which is the same as the root there, since an own
        // file is not looked for in the folder above.
        TProblemPackage package = name == "problem.xml"    ? LoadPolygon(root, description)
                                  : name == "problem.yaml" ? LoadKattis(root, description)
                                                           : LoadOwnFile(folder, description);
        // Saved answers go into the folder given, as ever.
        if (package.Tests) package.Tests.Value->Folder = folder;
        return package;
    } catch (const fs::filesystem_error& error) {
        // Folder listings can throw filesystem_error from deep inside the loaders. The path it
        // carries becomes the file that the error names.
        throw EPackageError(TextOf(error.path1()), 0, error.code().message());
    }
}
