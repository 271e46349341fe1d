// The class check: the compilers' table and the report writers in-process;
// otvetomer-cli --class and --merge-reports run as processes on a small
// class of the sum problem, in C, C++, Pascal, Python and Java; the HTML
// page in headless Chromium.

#include <gtest/gtest.h>

#include <sys/stat.h>
#ifndef _WIN32
#include <csignal>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/class_compilers.h"
#include "cli/class_report.h"
#include "engine/check/verdicts.h"
#include "tests/support/test_support.h"

namespace {

using namespace TestSupport;
using TJson = nlohmann::ordered_json;

const std::string Cli = OTVETOMER_CLI_PATH;

// ---------------------------------------------------------------------------
// The compilers' table.

TEST(CompilerTable, LinesReplaceOrAddEntries) {
    // The reader changes this table in place, starting from the built-in entries, so their number
    // is taken before the call.
    std::vector<TCompiler> table = DefaultCompilers();
    const std::size_t before = table.size();
    // The sample mixes the forms a line may take: a comment, an extension in capitals, doubled
    // blanks, a CR before the line end, an empty line and a run command after the arrow. An empty
    // result means that the whole text was accepted.
    ASSERT_EQ(ReadCompilerTable("# mine\n"
                                ".CPP  C++  clang++ -O2 -o {exe} {src}\r\n"
                                "\n"
                                ".kt Kotlin kotlinc {src} -d {dir} => java -cp {dir} {name}Kt\n",
                                table),
              "");
    // One more and not two: .CPP replaces the built-in .cpp entry, and just .kt is new.
    EXPECT_EQ(table.size(), before + 1);
    // The table was given .CPP and the file ends with .Cpp, so the match has to ignore case on
    // both sides.
    const TCompiler* cpp = CompilerFor(table, "Ivanov.Cpp");
    ASSERT_NE(cpp, nullptr);
    // The words are stored with their placeholders unfilled, since the paths differ from solution
    // to solution; CommandFor puts them in. The last word also shows that the CR was dropped.
    EXPECT_EQ(cpp->Compile, (std::vector<std::string> {"clang++", "-O2", "-o", "{exe}", "{src}"}));
    EXPECT_TRUE(cpp->Run.empty());
    const TCompiler* kotlin = CompilerFor(table, "main.kt");
    ASSERT_NE(kotlin, nullptr);
    EXPECT_EQ(kotlin->Language, "Kotlin");
    // A placeholder may be a part of a word: {name}Kt stays one argument.
    EXPECT_EQ(kotlin->Run, (std::vector<std::string> {"java", "-cp", "{dir}", "{name}Kt"}));
    // The other entries stay.
    ASSERT_NE(CompilerFor(table, "a.pas"), nullptr);
    EXPECT_EQ(CompilerFor(table, "a.pas")->Compile[0], "fpc");
    EXPECT_EQ(CompilerFor(table, "notes.txt"), nullptr);
    EXPECT_EQ(CompilerFor(table, ".cpp"), nullptr);  // a hidden file, not a source
}

TEST(CompilerTable, WrongLinesAreNamed) {
    // Each text holds one mistake, next to the exact message for it. The second begins with an
    // empty line, which shows that empty lines count in the line number.
    const struct {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"cpp C++ g++ {src}\n", "line 1: the extension \"cpp\" does not begin with a dot"},
        {"\n.cpp C++\n", "line 2: no compile command after the language"},
        {".py Python python3 -m py_compile {src} =>\n", "line 1: no run command after \"=>\""},
        {".py Python a => b => c\n", "line 1: two \"=>\""},
        {".jar Java -\n", "line 1: \"-\" compiles nothing: a run command after \"=>\" is needed"},
    };
    for (const auto& c : cases) {
        // A fresh table per case, so that nothing a wrong text may have changed reaches the next
        // case.
        std::vector<TCompiler> table = DefaultCompilers();
        EXPECT_EQ(ReadCompilerTable(c.Text, table), c.Error) << c.Text;
    }
}

// The values are passed in the order source, program, folder, name. Replacing one placeholder
// after another over the whole word would turn {src} into ./x{exe}.pas and that into
// ./x./solution.pas.
TEST(CompilerTable, PlaceholdersAreFilledInOnce) {
    // A file name that itself holds a placeholder is not filled in again.
    EXPECT_EQ(
        CommandFor({"fpc", "-o{exe}", "{src}", "-FU{dir}", "{name}"}, "./x{exe}.pas", "./solution", ".", "x{exe}"),
        (std::vector<std::string> {"fpc", "-o./solution", "./x{exe}.pas", "-FU.", "x{exe}"}));
}

// ---------------------------------------------------------------------------
// The report writers, on a report made by hand.

TSolutionReport Checked(const std::string& name, const std::vector<std::string>& verdicts) {
    TSolutionReport s;
    s.Name = name;
    s.Source = name + ".cpp";
    s.Language = "C++";
    int number = 0;
    for (const std::string& v : verdicts) {
        TJson t = {{"type", "test"}, {"test", ++number}, {"verdict", v}, {"text", v == "ok" ? "OK (5 мс)" : v}};
        t["elapsed_ms"] = v == "time_limit" ? TJson(nullptr) : TJson(5 * number);
        t["time_limit_ms"] = 1000;
        t["explanation"] =
            v == "ok" ? TJson::array() : TJson::array({"первое отличие: строка 1", "  ожидалось: \"3\""});
        s.Tests.push_back(t);
    }
    s.Summary = {{"type", "summary"}, {"tests", number}, {"exit_status", 1}};
    return s;
}

// Four solutions, left unsorted on purpose of the sorting test: one name with markup, one with a
// comma and quotes, and two named "a", of which one did not compile and the other has no right
// test. The tests below have row numbers, sums and cell counts worked out from this order and
// these verdicts, so a change here has to be carried into them.
TClassReport HandMadeReport() {
    TClassReport report;
    report.Solutions.push_back(Checked("b<i>", {"ok", "wrong_answer", "ok"}));
    report.Solutions.push_back(Checked("Петров, \"Пётр\"", {"ok", "ok", "ok"}));
    // Built by hand, not by Checked, because a solution that did not compile has no tests and no
    // summary; its reason is in Message and CompilerOutput.
    TSolutionReport failed;
    failed.Name = "a";
    failed.Source = "a.pas";
    failed.Language = "Pascal";
    failed.Status = TSolutionStatus::CompileError;
    failed.Message = "компилятор завершился с кодом 1";
    failed.CompilerOutput = {"a.pas(1,1) Fatal: Syntax error"};
    report.Solutions.push_back(failed);
    report.Solutions.push_back(Checked("a", {"runtime_error", "time_limit", "memory_limit"}));
    return report;
}

TEST(ClassReport, VerdictsAreMarkedFromTheOneTable) {
    // Every code the JSON writes reads back to its verdict and mark; a code
    // no verdict has is none of them.
    for (const TVerdictInfo& row : VerdictTable) {
        EXPECT_EQ(VerdictFromCode(row.Code), row.Verdict) << row.Code;
        EXPECT_EQ(VerdictMark(row.Code), row.Mark) << row.Code;
    }
    for (const char* unknown : {"partial", "OK", "", "ok "}) {
        EXPECT_FALSE(VerdictFromCode(unknown).has_value()) << unknown;
        EXPECT_EQ(VerdictMark(unknown), '?') << unknown;
    }
    // A points verdict is "P" in the table and a cell of its own colour on
    // the page; only OK counts as correct.
    TClassReport report;
    report.Solutions.push_back(Checked("a", {"ok", "points", "not_run"}));
    report.Solutions[0].Tests[1]["points"] = 0.5;
    EXPECT_EQ(report.Solutions[0].Marks(), "+P.");
    EXPECT_EQ(report.Solutions[0].Correct(), 1);
    EXPECT_NE(TableText(report, false).find("+P."), std::string::npos);
    EXPECT_NE(HtmlText(report).find("class=\"cell pt\""), std::string::npos);
}

TEST(ClassReport, TableIsSortedByScoreThenName) {
    TClassReport report = HandMadeReport();
    SortForTable(report);
    EXPECT_EQ(TableText(report, false),
              "Решение         Язык     Верно  Время, мс  Тесты\n"
              "Петров, \"Пётр\"  C++     3 из 3         30  +++\n"
              "b<i>            C++     2 из 3         30  +-+\n"
              "a               C++     0 из 3      ≥1020  RTM\n"
              "a               Pascal       —          —  Ошибка компиляции\n");
    // Under --explain the compiler's lines follow its row.
    EXPECT_NE(TableText(report, true)
                  .find("Ошибка компиляции\n      компилятор завершился с кодом 1\n"
                        "      a.pas(1,1) Fatal: Syntax error\n"),
              std::string::npos);
}

// The records of a CSV after its byte-order mark: they end with CR LF, a
// line break inside quotes is LF alone.
std::vector<std::string> CsvRecords(const std::string& csv) {
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
    std::vector<std::string> rows;
    for (std::size_t start = 3; start < csv.size();) {
        const std::size_t end = csv.find("\r\n", start);
        rows.push_back(csv.substr(start, end - start));
        start = end + 2;
    }
    return rows;
}

TEST(ClassReport, GradebookHasOneRowPerStudent) {
    TClassReport report = HandMadeReport();
    report.Solutions.push_back(Checked("=HYPERLINK(\"http://x\";\"y\")", {"ok", "points", "ok"}));
    report.Solutions.back().Tests[1]["points"] = 0.5;
    const std::vector<std::string> rows = CsvRecords(CsvText(report));
    ASSERT_EQ(rows.size(), 1u + 5);
    EXPECT_EQ(rows[0],
              "Ученик;Файл;Язык;Компиляция;Верно;Всего тестов;Баллы;Из баллов;Время, мс;Примечание;Тест 1;Тест 2;"
              "Тест 3");
    // The marks "+" and "-" alone are no formula.
    EXPECT_EQ(rows[1], "b<i>;b<i>.cpp;C++;да;2;3;2;3;30;;+;-;+");
    EXPECT_EQ(rows[2], "\"Петров, \"\"Пётр\"\"\";\"Петров, \"\"Пётр\"\".cpp\";C++;да;3;3;3;3;30;;+;+;+");
    EXPECT_EQ(rows[3], "a;a.pas;Pascal;нет;;;;;;Ошибка компиляции: компилятор завершился с кодом 1;;;");
    EXPECT_EQ(rows[4], "a;a.cpp;C++;да;0;3;0;3;≥1020;;R;T;M");
    // A name that a spreadsheet would run as a formula is text; points
    // with a decimal comma.
    EXPECT_EQ(rows[5],
              "\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\";\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\").cpp\";C++;да;2;3;"
              "2,5;3;30;;+;P;+");
    // A problem of groups gives its score, of its maximum.
    TClassReport groups;
    groups.Solutions.push_back(Checked("g", {"ok", "wrong_answer"}));
    groups.Solutions[0].Summary["score"] = 40;
    groups.Solutions[0].Summary["max_score"] = 100;
    EXPECT_EQ(CsvRecords(CsvText(groups))[1], "g;g.cpp;C++;да;1;2;40;100;15;;+;-");
    // Whatever else begins as a formula does is text.
    TClassReport formulas;
    for (const char* name : {"+1", "-1+2", "@SUM(A1)", "\tx", "\rx", "=1"})
        formulas.Solutions.push_back(Checked(name, {"ok"}));
    const std::vector<std::string> formulaRows = CsvRecords(CsvText(formulas));
    ASSERT_EQ(formulaRows.size(), 7u);
    for (std::size_t i = 1; i < formulaRows.size(); ++i)
        EXPECT_EQ(formulaRows[i].rfind("\"'", 0), 0u) << formulaRows[i];
}

TEST(ClassReport, TestRowsHaveOneRowPerSolutionAndTest) {
    TClassReport report = HandMadeReport();
    const std::vector<std::string> rows = CsvRecords(TestRowsCsvText(report));
    ASSERT_EQ(rows.size(), 1u + 3 + 3 + 1 + 3);
    EXPECT_EQ(rows[0], "solution;source;language;status;test;verdict;text;elapsed_ms;explanation");
    EXPECT_EQ(rows[2],
              "b<i>;b<i>.cpp;C++;checked;2;wrong_answer;wrong_answer;10;"
              "\"первое отличие: строка 1\n  ожидалось: \"\"3\"\"\"");
    EXPECT_EQ(rows[4], "\"Петров, \"\"Пётр\"\"\";\"Петров, \"\"Пётр\"\".cpp\";C++;checked;1;ok;OK (5 мс);5;");
    EXPECT_EQ(rows[7],
              "a;a.pas;Pascal;compile_error;;;Ошибка компиляции;;"
              "\"компилятор завершился с кодом 1\na.pas(1,1) Fatal: Syntax error\"");
    // A time-out has no time of its own.
    EXPECT_EQ(rows[9],
              "a;a.cpp;C++;checked;2;time_limit;time_limit;;"
              "\"первое отличие: строка 1\n  ожидалось: \"\"3\"\"\"");
}

TEST(ClassReport, ReportsAreWrittenWithTheUsersUmask) {
    SKIP_ON_WINDOWS("a file's rights by the umask are POSIX's");
    TTempDir root;
    const TClassReport report = HandMadeReport();
    for (const mode_t mask : {mode_t {022}, mode_t {077}}) {
        const mode_t old = umask(mask);
        for (const char* name : {"class.csv", "class.html", "class.json"}) {
            const std::string path = root / name;
            ASSERT_EQ(WriteReportFile(path, report), "");
            struct stat info {};
            ASSERT_EQ(stat(path.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << name;
        }
        umask(old);
    }
    EXPECT_NE(WriteReportFile(root / "tests.html", report, true), "");
}

TEST(ClassReport, JsonReadsBackToTheSameTable) {
    TClassReport report = HandMadeReport();
    report.TestsFolder = "tests";
    report.Jobs = 3;
    SortForTable(report);
    TClassReport back;
    ASSERT_EQ(ReadReport(ClassJson(report).dump(), "unused", back), "");
    EXPECT_EQ(TableText(back, true), TableText(report, true));
    EXPECT_EQ(ClassJson(back), ClassJson(report));
    EXPECT_EQ(back.TestsFolder, "tests");
    EXPECT_EQ(back.Jobs, 3);
}

// Such output has one JSON object per line and does not name the solution, so the caller gives the
// name. The three reads below go into one report to show that each good one is added to it.
TEST(ClassReport, ReadsASingleChecksJsonLines) {
    TClassReport report;
    ASSERT_EQ(
        ReadReport("{\"type\":\"test\",\"test\":1,\"verdict\":\"ok\",\"text\":\"OK (1 мс)\",\"elapsed_ms\":1}\n"
                   "{\"type\":\"test\",\"test\":2,\"verdict\":\"time_limit\",\"text\":\"T\",\"elapsed_ms\":null}\n"
                   "{\"type\":\"summary\",\"tests\":2,\"correct\":1,\"exit_status\":1}\n",
                   "ivanov", report),
        "");
    ASSERT_EQ(report.Solutions.size(), 1u);
    EXPECT_EQ(report.Solutions[0].Name, "ivanov");
    // One character per test, in order: "+" for ok and "T" for the time limit.
    EXPECT_EQ(report.Solutions[0].Marks(), "+T");
    // An error ended that check: no summary, and the row says so.
    ASSERT_EQ(ReadReport("{\"type\":\"test\",\"test\":1,\"verdict\":\"ok\",\"text\":\"OK\",\"elapsed_ms\":1}\n"
                         "{\"type\":\"error\",\"message\":\"Invalid numeric input.\",\"test\":2}\n",
                         "petrov", report),
              "");
    // Index 1, because the second read added its solution after the first and did not replace it.
    // The object of type "error" supplies both the status and the message.
    EXPECT_EQ(report.Solutions[1].Status, TSolutionStatus::CheckFailed);
    EXPECT_EQ(report.Solutions[1].Message, "Invalid numeric input.");
    // The first line is good JSON, so the message has to count lines and name the second.
    EXPECT_EQ(ReadReport("{\"type\":\"test\"}\nnot json\n", "x", report), "line 2 is no JSON object");
    // An object that calls itself a class report is still refused when it has no list of
    // solutions.
    EXPECT_EQ(ReadReport("{\"type\":\"class\"}", "x", report), "no list of solutions in the report");
}

// The names and explanations of HandMadeReport contain markup and quotes, which have to come out
// escaped both in the text of a cell and in its title attribute.
TEST(ClassReport, HtmlIsEscapedAndSelfContained) {
    TClassReport report = HandMadeReport();
    const std::string html = HtmlText(report);
    EXPECT_NE(html.find("<td class=\"name\" title=\"b&lt;i&gt;.cpp\">b&lt;i&gt;</td>"), std::string::npos);
    EXPECT_NE(html.find("Петров, &quot;Пётр&quot;"), std::string::npos);
    // The sole source of this tag would be the name b<i>, so the page's own markup has to do
    // without it for this check to hold.
    EXPECT_EQ(html.find("<i>"), std::string::npos);
    // Nothing is fetched: no address, no file beside it.
    for (const char* outside : {"http:", "https:", "src=", "href=", "url(", "@import"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    // One coloured cell per test, the explanation on hover.
    const std::regex cell("<td id=\"cell-[0-9]+-[0-9]+\" class=\"cell (ok|wa|re|tl|ml|other)\" title=\"");
    // Three checked solutions with three tests each make 9. The compile error adds no such cell. A
    // default-made iterator is the end of the search.
    EXPECT_EQ(std::distance(std::sregex_iterator(html.begin(), html.end(), cell), std::sregex_iterator()), 9);
    // The title keeps its line breaks, so the hover text has the same lines as the explanation;
    // the quotes are escaped, as one would end the attribute.
    EXPECT_NE(html.find("title=\"wrong_answer\nпервое отличие: строка 1\n  ожидалось: &quot;3&quot;\""),
              std::string::npos);

    // A check that failed after a test shows why across the row, not that test.
    TSolutionReport failed = Checked("c", {"ok"});
    // Checked has already put one finished test into it. Changing the status has to hide that
    // test, so the number of cells below stays 9 and does not become 10.
    failed.Status = TSolutionStatus::CheckFailed;
    failed.Message = "The checker \"./check\" failed on test 2: it ended with exit status 5";
    report.Solutions.push_back(failed);
    const std::string withFailed = HtmlText(report);
    EXPECT_EQ(std::distance(std::sregex_iterator(withFailed.begin(), withFailed.end(), cell), std::sregex_iterator()),
              9);
    // The message spans 3 columns, the largest number of tests in this report, and the quotes in
    // it are escaped within the title.
    EXPECT_NE(
        withFailed.find("class=\"row\" colspan=\"3\" title=\"The checker &quot;./check&quot; failed on test 2: it "
                        "ended with exit status 5\""),
        std::string::npos);
}

// ---------------------------------------------------------------------------
// otvetomer-cli --class on a small class of the sum problem.

const std::vector<std::pair<std::string, std::string>> SumTests = {
    {"1 2\n", "3\n"}, {"-5 3\n", "-2\n"}, {"2000000000 2000000000\n", "4000000000\n"}, {"0 0\n", "0\n"}};

// All these programs read input.txt and write output.txt in the folder they are started in. The
// sum needs long long for test 3: 4000000000 is above 2147483647, the largest 32-bit int.
const char* const CorrectCpp =
    "#include <fstream>\n"
    "int main() { std::ifstream in(\"input.txt\"); std::ofstream out(\"output.txt\");\n"
    "  long long a, b; in >> a >> b; out << a + b << \"\\n\"; }\n";
// Sums in an int: test 3 overflows.
const char* const OverflowC =
    "#include <stdio.h>\n"
    "int main(void) { int a, b; FILE* f = fopen(\"input.txt\", \"r\"); FILE* g = fopen(\"output.txt\", \"w\");\n"
    "  if (fscanf(f, \"%d %d\", &a, &b) != 2) return 1; fprintf(g, \"%d\\n\", a + b); return 0; }\n";
// Right, but never ends on a negative number: test 2 times out.
const char* const SlowC =
    "#include <stdio.h>\n"
    "int main(void) { long long a, b; FILE* f = fopen(\"input.txt\", \"r\"); FILE* g = fopen(\"output.txt\", \"w\");\n"
    "  if (fscanf(f, \"%lld %lld\", &a, &b) != 2) return 1; while (a < 0) {} fprintf(g, \"%lld\\n\", a + b); return 0; "
    "}\n";
// int64 holds the sum of test 3. close(g) matters, since Pascal buffers a text file and may leave
// it empty when it is not closed.
const char* const CorrectPascal =
    "var a, b: int64; f, g: text;\n"
    "begin assign(f, 'input.txt'); reset(f); assign(g, 'output.txt'); rewrite(g);\n"
    "  read(f, a, b); writeln(g, a + b); close(g) end.\n";
const char* const CorrectPython =
    "a, b = map(int, open('input.txt').read().split())\n"
    "open('output.txt', 'w').write(str(a + b) + '\\n')\n";
// The public class Main has to be in a file named Main.java, so the tests put this text into
// folders or build it elsewhere, and do not name the file after a student. close() writes out what
// PrintWriter still holds.
const char* const CorrectJava =
    "import java.io.*; import java.util.*;\n"
    "public class Main { public static void main(String[] args) throws Exception {\n"
    "  Scanner s = new Scanner(new File(\"input.txt\")); long a = s.nextLong(), b = s.nextLong();\n"
    "  PrintWriter w = new PrintWriter(\"output.txt\"); w.println(a + b); w.close(); } }\n";

// The rows of the table: name, language, score and marks; times differ
// from run to run.
std::vector<std::string> Rows(const std::string& table) {
    std::vector<std::string> rows;
    std::istringstream lines(table);
    std::string line;
    static const std::regex row("^(.+?)  +(\\S+) +(\\S+ из \\S+|—) +((≥)?[0-9]+|—)  (.*)$");
    while (std::getline(lines, line)) {
        std::smatch m;
        if (line.rfind("      ", 0) == 0 || line.rfind("Решение", 0) == 0) continue;
        if (!std::regex_match(line, m, row)) {
            rows.push_back("unreadable: " + line);
            continue;
        }
        rows.push_back(m[1].str() + " | " + m[2].str() + " | " + m[3].str() + " | " + m[6].str());
    }
    return rows;
}

// Sorted as the table is: by score, then by name, with Cyrillic after Latin, and the solution
// without a score last. Several tests change a copy by position, such as begin() + 4, [7] or end()
// - 2, and others count 9 solutions, 8 of them checked. A row added or moved here has to be
// followed there.
const std::vector<std::string> ExpectedRows = {
    "ivanov | C++ | 4 из 4 | ++++",     "kuznetsov | Java | 4 из 4 | ++++",       "lebedev | Java | 4 из 4 | ++++",
    "petrova | Pascal | 4 из 4 | ++++", "Козлов Андрей | Python | 4 из 4 | ++++", "sidorov | C | 3 из 4 | ++-+",
    "smirnov | C | 3 из 4 | +T++",      "popov | программа | 0 из 4 | RRRR",      "orlov | C++ | — | Ошибка компиляции",
};

// The compilers and interpreters come from the system's folders, the same
// for root and for the user nobody.
class ClassCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetEnvironment("PATH", "/usr/local/bin:/usr/bin:/bin"); }

    // Each test gets a new class of nine solutions, one or more for each way of handing in: a
    // source, a folder, a ready program and a jar. Together they give the rows in ExpectedRows.
    void SetUp() override {
        SKIP_ON_WINDOWS("the class's compilers (gcc, fpc, javac, python3) are Debian's");
        // command -v is a part of the shell, which system() starts. A fatal failure in SetUp keeps
        // the test's body from running, so a missing tool is named here and does not show up as
        // wrong rows.
        for (const char* tool : {"gcc", "g++", "fpc", "javac", "java", "python3"})
            ASSERT_EQ(system((std::string("command -v ") + tool + " > /dev/null").c_str()), 0)
                << tool << " is missing: bash tools/deps.sh test installs it";
        MakeFolder(Solutions);
        MakeFolder(Tests);
        MakeFolder(State);
        // A state folder of the test's own lets ExpectNothingLeft tell what this test's checks
        // have left behind.
        SetEnvironment(StateFolderVariable, State);
        WriteTests(Tests, SumTests);
        // The extension picks the language, and the name before it becomes the name in the table.
        WriteFile(Solutions + Sep + "ivanov.cpp", CorrectCpp);
        WriteFile(Solutions + Sep + "sidorov.c", OverflowC);
        WriteFile(Solutions + Sep + "smirnov.c", SlowC);
        WriteFile(Solutions + Sep + "petrova.pas", CorrectPascal);
        WriteFile(Solutions + Sep + "Козлов Андрей.py", CorrectPython);
        // A folder is one solution and gives it its name, so the row says kuznetsov and not Main.
        MakeFolder(Solutions + Sep + "kuznetsov");
        WriteFile(Solutions + Sep + "kuznetsov" + Sep + "Main.java", CorrectJava);
        // The parameter list is not closed, so this one stops at the compiler and gives the row
        // without a score.
        WriteFile(Solutions + Sep + "orlov.cpp", "int main( {\n");
        InstallFixture("crash", Solutions, "popov");
        // A program handed in as a jar, run with java -jar.
        TTempDir jar;
        // Compiled in a folder outside Solutions, so that neither Main.java nor Main.class is
        // taken for one more solution.
        WriteFile(jar / "Main.java", CorrectJava);
        // --main-class writes the entry point into the manifest, without which java -jar would not
        // know what to start. After the cd a relative path would point into the temporary folder,
        // so Solutions has to be an absolute one.
        ASSERT_EQ(system(("cd '" + jar.Path() + "' && javac Main.java && jar --create --file '" + Solutions + Sep +
                          "lebedev.jar' --main-class Main Main.class")
                             .c_str()),
                  0);
    }

    // The given options come after the fixed ones. The limit of 1000 ms is repeated in the
    // explanation that the JSON report is compared with, so the two change together.
    TProcessResult Class(std::vector<std::string> args) {
        args.insert(args.begin(), {Cli, "--class", Solutions, Tests, "--time-limit", "1000"});
        return RunProcess(args);
    }

    // No working folder of a class check is left in the state folder.
    void ExpectNothingLeft() {
        // Looks for the beginning that the names of working folders share, anywhere in the path.
        // Other files in the state folder are no failure.
        for (const auto& [path, content] : Snapshot(State)) EXPECT_EQ(path.find("work-"), std::string::npos) << path;
    }

    // Root has to stay the first member: members are initialised in the order they are declared,
    // and the three paths below are built from it.
    TTempDir Root;
    std::string Solutions = Root / "solutions";
    std::string Tests = Root / "tests";
    std::string State = Root / "state";
};

TEST_F(ClassCheck, SmallClassInParallelAndInTurnWithAllReports) {
    const auto before = Snapshot(Solutions);
    const auto testsBefore = Snapshot(Tests);
    const TProcessResult parallel = Class({"--jobs", "4", "--report", Root / "class.json", "--report",
                                           Root / "class.csv", "--report-tests", Root / "tests.csv"});
    EXPECT_EQ(parallel.Status, 0) << parallel.Err;
    EXPECT_EQ(Rows(parallel.Out), ExpectedRows) << parallel.Out;
    // Each solution said when done, in the order they end.
    EXPECT_EQ(std::count(parallel.Err.begin(), parallel.Err.end(), '\n'), 9) << parallel.Err;

    const TProcessResult inTurn = Class({"--jobs", "1", "--report", Root / "class.html"});
    EXPECT_EQ(inTurn.Status, 0) << inTurn.Err;
    EXPECT_EQ(Rows(inTurn.Out), ExpectedRows) << inTurn.Out;

    // Nothing was compiled or left among the solutions or the tests.
    EXPECT_EQ(Snapshot(Solutions), before);
    EXPECT_EQ(Snapshot(Tests), testsBefore);
    ExpectNothingLeft();

    // The JSON report: each solution with its single check's objects.
    const TJson json = TJson::parse(ReadFile(Root / "class.json"));
    ASSERT_EQ(json["solutions"].size(), 9u);
    for (const TJson& s : json["solutions"]) {
        if (s["name"] == "orlov") {
            EXPECT_EQ(s["status"], "compile_error");
            EXPECT_NE(s["compiler_output"].dump().find("./orlov.cpp:1"), std::string::npos) << s.dump();
            continue;
        }
        EXPECT_EQ(s["status"], "checked") << s.dump();
        ASSERT_EQ(s["tests"].size(), 4u) << s.dump();
        EXPECT_EQ(s["summary"]["type"], "summary");
        EXPECT_EQ(s["summary"]["tests"], 4);
        if (s["name"] == "smirnov") {
            // The options reach every check: its time limit, its explanations.
            EXPECT_EQ(s["tests"][1]["verdict"], "time_limit");
            EXPECT_EQ(s["tests"][1]["explanation"][0], "лимит времени 1000 мс исчерпан, программа остановлена");
        }
        if (s["name"] == "sidorov") {
            EXPECT_EQ(s["tests"][2]["explanation"][0], "первое отличие: строка 1, байт 1");
        }
    }

    // The gradebook, as a spreadsheet's reader takes it: a row per student.
    const TProcessResult read = RunProcess(
        {"/usr/bin/python3", "-c",
         "import csv, sys\n"
         "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))\n"
         "assert len({len(row) for row in rows}) == 1, rows\n"
         "for row in rows:\n"
         "    time = 'ms' if row[6].isdigit() else '≥ms' if row[6][1:].isdigit() and row[6][0] == '≥' else row[6]\n"
         "    print('|'.join([row[0], row[3], row[4], row[5], time] + row[7:]))\n",
         Root / "class.csv"});
    ASSERT_EQ(read.Status, 0) << read.Err;
    EXPECT_EQ(read.Out,
              "Ученик|Компиляция|Верно|Всего тестов|Время, мс|Примечание|Тест 1|Тест 2|Тест 3|Тест 4\n"
              "ivanov|да|4|4|ms||+|+|+|+\n"
              "kuznetsov|да|4|4|ms||+|+|+|+\n"
              "lebedev|да|4|4|ms||+|+|+|+\n"
              "petrova|да|4|4|ms||+|+|+|+\n"
              "Козлов Андрей|да|4|4|ms||+|+|+|+\n"
              "sidorov|да|3|4|ms||+|+|-|+\n"
              "smirnov|да|3|4|≥ms||+|T|+|+\n"
              "popov|не нужна|0|4|ms||R|R|R|R\n"
              "orlov|нет||||Ошибка компиляции: компилятор завершился с кодом 1||||\n");
    // --report-tests: one row per solution and test, a compile error's row alone.
    const std::string csv = ReadFile(Root / "tests.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\r'), 1 + 8 * 4 + 1);
    EXPECT_NE(csv.find("\r\nsmirnov;smirnov.c;C;checked;2;time_limit;Превышен лимит времени!;;"), std::string::npos);
    EXPECT_NE(csv.find("\r\nКозлов Андрей;Козлов Андрей.py;Python;checked;4;ok;OK ("), std::string::npos);
    EXPECT_NE(csv.find("\r\norlov;orlov.cpp;C++;compile_error;;;Ошибка компиляции;;"), std::string::npos);

    // The page: a cell per test of the checked solutions.
    const std::string html = ReadFile(Root / "class.html");
    const std::regex cell("<td id=\"cell-[0-9]+-[0-9]+\" class=\"cell (ok|wa|re|tl|ml)\"");
    EXPECT_EQ(std::distance(std::sregex_iterator(html.begin(), html.end(), cell), std::sregex_iterator()), 8 * 4);
    EXPECT_NE(html.find(">Ошибка компиляции</td>"), std::string::npos);
}

TEST_F(ClassCheck, FoldersOfAKilledClassCheckAreRemovedByTheNext) {
    // A class check killed at once (SIGKILL) leaves its working folder; its
    // checks end with it. The next class check removes such a folder, and
    // never a running check's or a single check's.
    const std::string base = State + Sep + "otvetomer";
    // No check has run in this state folder yet, so the place for working folders has to be made
    // here.
    MakeFolder(base);
#ifndef _WIN32
    // The pid of a process that has ended, and the test's own, which runs.
    const int ended = StartProcess({FixturePath("trivial")}, Root / "o", Root / "e");
    // Waiting also collects the ended process, so its pid no longer names even a zombie and counts
    // as dead.
    ASSERT_EQ(WaitProcess(ended), 0);
    const std::string dead = std::to_string(ended);
    // The test's own process lives through the whole check, which makes this pid a running one.
    const std::string live = std::to_string(getpid());
    // A folder goes when both hold: the pid in its name is dead and it has the class check's mark.
    // The second and the third entry each lack one of the two.
    const struct {
        std::string Name;
        bool Marked;
        bool Removed;
    } folders[] = {
        {"work-" + dead + "-aaaaaa", true, true},
        {"work-" + dead + "-bbbbbb", false, false},  // a single check's, the guard's to remove
        {"work-" + live + "-cccccc", true, false},   // still running
    };
    // A file three folders deep shows that the whole tree is removed, not just an empty folder.
    for (const auto& f : folders) {
        MakeFolder(base + Sep + f.Name);
        MakeFolder(base + Sep + f.Name + Sep + "1");
        MakeFolder(base + Sep + f.Name + Sep + "1" + Sep + "__pycache__");
        WriteFile(base + Sep + f.Name + Sep + "1" + Sep + "__pycache__" + Sep + "a.pyc", "x");
        // The empty file is the mark; its name alone matters here.
        if (f.Marked) WriteFile(base + Sep + f.Name + Sep + ".otvetomer-class", "");
    }
    // One solution is enough, since the removal belongs to the class check as a whole; --only
    // keeps the run short.
    const TProcessResult r = Class({"--only", "ivanov.cpp"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    for (const auto& f : folders) EXPECT_EQ(IsFolder(base + Sep + f.Name), !f.Removed) << f.Name;
#endif
}

TEST_F(ClassCheck, CheckerFailureIsNoStudentsFault) {
    // A checker that fails ends each check as an error of the check: the row
    // says so, the exit status too, and no verdict is given. The same
    // checker accepting gives every solution its tests, so the option
    // reaches each check.
    const struct {
        const char* Exit;
        int Status;
        const char* Row;
    } cases[] = {
        {"5", 2, "ivanov | C++ | — | Ошибка проверки"},
        {"0", 0, "ivanov | C++ | 4 из 4 | ++++"},
    };
    for (const auto& c : cases) {
        // The checker is a script that does nothing but exit with the given number, and its path
        // differs per case, so the message can be compared with the path in it.
        const std::string checker = Root / (std::string("checker_") + c.Exit + ".sh");
        WriteFile(checker, std::string("#!/bin/sh\nexit ") + c.Exit + "\n");
        ASSERT_EQ(chmod(checker.c_str(), 0755), 0);
        // --explain is needed for the reason under the row, which is searched for below. Rows
        // drops it again, so both cases can still be compared as a single row.
        const TProcessResult r = Class({"--only", "ivanov.cpp", "--checker", checker, "--explain"});
        EXPECT_EQ(r.Status, c.Status) << r.Err;
        EXPECT_EQ(Rows(r.Out), std::vector<std::string> {c.Row}) << r.Out;
        if (c.Status == 2) {
            EXPECT_NE(r.Out.find("Ошибка проверки\n      The checker \"" + checker + "\" failed on test 1"),
                      std::string::npos)
                << r.Out;
        }
    }
}

// Every check of a class runs by the rules the class made whole at its
// start, handed to it in a file of the class's private folder (0600, gone
// afterwards), not as options to read the tests folder's package again: a
// package changed while the class runs (here by the checker, which runs
// without the sandbox, from the first test on) leaves the rest of the class
// checked as it began, by the package's time limit.
TEST_F(ClassCheck, EveryCheckRunsByTheRulesTheClassStartedWith) {
    SKIP_ON_WINDOWS("a checker written as a shell script, reading /proc");
    WriteFile(Tests + Sep + "otvetomer.toml", "time_limit = 700\n");
    const std::string log = Root / "rules.log";
    const std::string checker = Root / "check.sh";
    // Records the rules file of the check that runs it: its mode, its path
    // and that check's command line.
    WriteFile(checker, "#!/bin/sh\n"
                       "printf 'time_limit = \"soon\"\\n' > '" + Tests + "/otvetomer.toml'\n"
                       "pid=$$\n"
                       "while [ \"$pid\" -gt 1 ]; do\n"
                       "  rules=$(tr '\\0' '\\n' < /proc/$pid/cmdline | sed -n '/^--shared-rules$/{n;p;q;}')\n"
                       "  if [ -n \"$rules\" ]; then\n"
                       "    { stat -c '%a %n' \"$rules\"; tr '\\0' ' ' < /proc/$pid/cmdline; echo; } >> '" + log + "'\n"
                       "    exec cmp -s \"$2\" \"$3\"\n"
                       "  fi\n"
                       "  pid=$(awk '/^PPid:/ {print $2}' /proc/$pid/status)\n"
                       "done\n"
                       "echo 'no rules file' >> '" + log + "'\n"
                       "exec cmp -s \"$2\" \"$3\"\n");
    ASSERT_EQ(chmod(checker.c_str(), 0755), 0);
    const TProcessResult r = RunProcess({Cli, "--class", Solutions, Tests, "--only", "smirnov.c", "--jobs", "1",
                                         "--no-sandbox", "--checker", checker, "--report", Root / "class.json"});
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_EQ(Rows(r.Out), std::vector<std::string> {"smirnov | C | 3 из 4 | +T++"}) << r.Out;
    const TJson json = TJson::parse(ReadFile(Root / "class.json"));
    ASSERT_EQ(json["solutions"][0]["tests"].size(), 4u) << json.dump();
    EXPECT_EQ(json["solutions"][0]["tests"][1]["explanation"][0],
              "лимит времени 700 мс исчерпан, программа остановлена");

    // The checker ran on tests 1, 3 and 4, each in a check of its own.
    std::istringstream lines(ReadFile(log));
    std::vector<std::string> records;
    for (std::string line; std::getline(lines, line);) records.push_back(line);
    ASSERT_EQ(records.size(), 6u) << ReadFile(log);
    const std::string privateFolder = State + Sep + "otvetomer" + Sep + "work-";
    for (std::size_t i = 0; i < records.size(); i += 2) {
        SCOPED_TRACE(records[i] + "\n" + records[i + 1]);
        ASSERT_EQ(records[i].rfind("600 " + privateFolder, 0), 0u);
        EXPECT_FALSE(Exists(records[i].substr(4)));
        EXPECT_NE(records[i + 1].find(" --shared-rules " + records[i].substr(4) + " "), std::string::npos);
        for (const char* option : {"--time-limit", "--checker", "--no-sandbox", "--only-tests"})
            EXPECT_EQ(records[i + 1].find(option), std::string::npos) << option;
    }
    ExpectNothingLeft();
}

// Rules the check cannot run by (a checker that is not there, a package
// that cannot be read) are an error of each solution's check, whether the
// class is dealt out by test or by solution (--fail-fast), as each check
// of its own would have ended.
TEST_F(ClassCheck, RulesThatCannotBeMadeAreEachSolutionsError) {
    TTempDir own;
    const std::string solutions = own / "solutions", tests = own / "tests";
    MakeFolder(solutions);
    MakeFolder(tests);
    WriteFile(solutions + Sep + "a.cpp", CorrectCpp);
    WriteFile(solutions + Sep + "b.cpp", CorrectCpp);
    WriteTests(tests, SumTests);
    const std::string missing = own / "no-checker";
    const struct {
        std::string Package;  // otvetomer.toml; empty: none
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {"", {"--checker", missing}, "Cannot run the checker \"" + missing + "\". No such file or directory."},
        {"", {"--checker", missing, "--fail-fast"},
         "Cannot run the checker \"" + missing + "\". No such file or directory."},
        {"time_limit = \"soon\"\n", {},
         "The problem package is not usable: \"" + tests + Sep +
             "otvetomer.toml\", line 1: \"time_limit\" must be a whole number from 1 to 2147483647."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Args) + c.Package);
        if (!c.Package.empty()) WriteFile(tests + Sep + "otvetomer.toml", c.Package);
        std::vector<std::string> args = {Cli, "--class", solutions, tests, "--explain", "--jobs", "2"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const TProcessResult r = RunProcess(args);
        EXPECT_EQ(r.Status, 2) << r.Err;
        EXPECT_EQ(Rows(r.Out),
                  (std::vector<std::string> {"a | C++ | — | Ошибка проверки", "b | C++ | — | Ошибка проверки"}))
            << r.Out;
        const std::string explained = "Ошибка проверки\n      " + c.Message + "\n";
        const std::size_t first = r.Out.find(explained);
        EXPECT_NE(first, std::string::npos) << r.Out;
        EXPECT_NE(r.Out.find(explained, first + 1), std::string::npos) << r.Out;
    }
    ExpectNothingLeft();
}

// The Python command given is the one each check of the class looks for
// before its first test, as a single check does: missing, it is the
// solution's row, not a failure of every test.
TEST_F(ClassCheck, PythonCommandReachesEveryCheck) {
    const TProcessResult r = Class({"--only", "Козлов Андрей.py", "--python", "no-such-python", "--explain"});
    EXPECT_EQ(r.Status, 2) << r.Err;
    EXPECT_EQ(Rows(r.Out), std::vector<std::string> {"Козлов Андрей | Python | — | Ошибка проверки"}) << r.Out;
    EXPECT_NE(r.Out.find("Козлов Андрей.py\". Its interpreter \"no-such-python\" is not on PATH."), std::string::npos)
        << r.Out;
}

// A report has to hold all that the table needs, so that a class checked in pieces gives the same
// table as one checked at once.
TEST_F(ClassCheck, MergedReportsGiveTheSameTable) {
    const TProcessResult whole = Class({"--jobs", "4", "--report", Root / "class.json"});
    ASSERT_EQ(whole.Status, 0) << whole.Err;
    // The class's own report, merged, is the table again to the byte.
    const TProcessResult again = RunProcess({Cli, "--merge-reports", Root / "class.json"});
    EXPECT_EQ(again.Status, 0) << again.Err;
    EXPECT_EQ(again.Out, whole.Out);

    // One solution per job, as on many machines, each with its report.
    std::vector<std::string> merge = {Cli, "--merge-reports", "--report", Root / "merged.html"};
    for (const std::string name : {"ivanov.cpp", "kuznetsov", "lebedev.jar", "petrova.pas", "Козлов Андрей.py",
                                   "sidorov.c", "smirnov.c", "popov", "orlov.cpp"}) {
        // The growing list supplies the names: it starts with 4 words, so the reports are 4.json
        // to 12.json and no two share a file.
        const std::string report = Root / (std::to_string(merge.size()) + ".json");
        const TProcessResult one = Class({"--only", name, "--jobs", "1", "--report", report});
        ASSERT_EQ(one.Status, 0) << name << ": " << one.Err;
        merge.push_back(report);
    }
    // Four fixed words and nine reports. A name missing from the list above would stop the test
    // here and not as an unclear difference in rows.
    ASSERT_EQ(merge.size(), 4u + 9u);
    const TProcessResult merged = RunProcess(merge);
    EXPECT_EQ(merged.Status, 0) << merged.Err;
    // The reports are given in another order than that of the table, so merging has to sort anew.
    EXPECT_EQ(Rows(merged.Out), ExpectedRows) << merged.Out;
    EXPECT_TRUE(Exists(Root / "merged.html"));

    // A single check's --json output merges under its file's name.
    const TProcessResult single =
        RunProcess({Cli, "--json", "--time-limit", "1000", FixturePath("copy_input"), Tests}, "", Root / "lone.json");
    // Unlike a class check, a single check ends with 1 when answers are wrong.
    ASSERT_EQ(single.Status, 1);
    const TProcessResult withSingle = RunProcess({Cli, "--merge-reports", Root / "class.json", Root / "lone.json"});
    EXPECT_EQ(withSingle.Status, 0) << withSingle.Err;
    std::vector<std::string> rows = ExpectedRows;
    // The JSON lines name neither solution nor source: the name comes from lone.json, and the
    // language is a dash. Copying the input fails all four sums. With 0 of 4 the row ties with
    // popov and goes before it by name, two places from the end.
    rows.insert(rows.end() - 2, "lone | — | 0 из 4 | ----");
    EXPECT_EQ(Rows(withSingle.Out), rows) << withSingle.Out;
}

TEST(ClassOfPrograms, CheckedWithoutCompilers) {
    // Programs alone need no compiler: this runs on both platforms.
    TTempDir root;
    const std::string solutions = root / "solutions";
    const std::string tests = root / "tests";
    MakeFolder(solutions);
    MakeFolder(tests);
    MakeFolder(solutions + Sep + "vera");
    // The expected output equals the input, so the program that copies its input is right on both
    // tests.
    WriteTests(tests, {{"1 2\n", "1 2\n"}, {"5\n", "5\n"}});
    InstallFixture("copy_input", solutions, "anna");
    InstallFixture("wrong_answer", solutions, "boris");
    // A program inside a folder: the row is named after the folder, and the source is given with
    // its path from the class's folder.
    InstallFixture("crash", solutions + Sep + "vera", "solution");
    SetEnvironment(StateFolderVariable, root.Path());
    const auto before = Snapshot(solutions);

    const TProcessResult r =
        RunProcess({Cli, "--class", solutions, tests, "--jobs", "3", "--report", root / "class.json"});

    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Rows(r.Out),
              (std::vector<std::string> {"anna | программа | 2 из 2 | ++", "boris | программа | 0 из 2 | --",
                                         "vera | программа | 0 из 2 | RR"}))
        << r.Out;
    EXPECT_EQ(Snapshot(solutions), before);
    const TJson json = TJson::parse(ReadFile(root / "class.json"));
    // vera is the third by the table's order. Separator and program name are built by helpers
    // because they differ between the platforms.
    EXPECT_EQ(json["solutions"][2]["source"], "vera" + Sep + ExeName("solution"));
}

TEST(ClassOfPythons, PythonIsFoundByEachNameWindowsGivesIt) {
    SKIP_ON_POSIX("Python is python.exe or the py launcher on Windows, python3 elsewhere");
    // A stand-in for Python that compiles anything and, as the solution,
    // copies its input: installed as python.exe, then as py.exe alone.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    for (const char* name : {"python", "py"}) {
        TTempDir root;
        const std::string solutions = root / "solutions";
        const std::string tests = root / "tests";
        const std::string bin = root / "bin";
        for (const std::string& folder : {solutions, tests, bin}) MakeFolder(folder);
        InstallFixture("copy_input", bin, name);
        WriteFile(solutions + Sep + "anna.py", "print(input())\n");
        WriteTests(tests, {{"1 2\n", "1 2\n"}, {"5\n", "5\n"}});
        SetEnvironment(StateFolderVariable, root.Path());
        SetEnvironment("PATH", bin);
        const TProcessResult r = RunProcess({Cli, "--class", solutions, tests});
        SetEnvironment("PATH", path);
        EXPECT_EQ(r.Status, 0) << name << "\n" << r.Out << r.Err;
        EXPECT_EQ(Rows(r.Out), std::vector<std::string> {"anna | Python | 2 из 2 | ++"}) << name << "\n" << r.Out;
    }
}

// ---------------------------------------------------------------------------
// The class's jobs: its tests dealt out to them, the verdicts those of the
// checks in turn.

// Each solution's tests as the report gives them: number, verdict and text,
// the time of an OK left out; and its summary's counts.
std::map<std::string, std::vector<std::string>> VerdictsOf(const TJson& report) {
    std::map<std::string, std::vector<std::string>> verdicts;
    static const std::regex ok("OK \\([0-9]+ мс\\)");
    for (const TJson& s : report["solutions"]) {
        std::vector<std::string>& lines = verdicts[s["name"].get<std::string>()];
        for (const TJson& t : s["tests"])
            lines.push_back(std::to_string(t["test"].get<int>()) + " " + t["verdict"].get<std::string>() + " " +
                            std::regex_replace(t["text"].get<std::string>(), ok, "OK"));
        const TJson& summary = s["summary"];
        if (!summary.is_object()) {
            lines.push_back(s["status"].get<std::string>() + ": " + s.value("message", ""));
            continue;
        }
        lines.push_back("correct " + summary.value("correct", TJson()).dump() + " of " +
                        summary.value("tests", TJson()).dump() + ", points " + summary.value("points", TJson()).dump() +
                        ", score " + summary.value("score", TJson()).dump());
    }
    return verdicts;
}

// The same of one program's single check, as its JSON lines give them.
std::vector<std::string> VerdictsOfSingleCheck(const std::string& lines) {
    TClassReport one;
    EXPECT_EQ(ReadReport(lines, "one", one), "");
    TJson report = ClassJson(one);
    return VerdictsOf(report).begin()->second;
}

// With groups, points, early stops and time-outs, a class at once gives
// every solution the verdicts and the score that its check in turn gives.
TEST(ClassJobs, VerdictsAtOnceAreThoseInTurn) {
    TTempDir root;
    const std::string solutions = root / "solutions";
    const std::string tests = root / "tests";
    MakeFolder(solutions);
    MakeFolder(tests);
    SetEnvironment(StateFolderVariable, root.Path());
    InstallFixture("by_input", solutions, "anna");
    InstallFixture("copy_input", solutions, "boris");
    InstallFixture("wrong_answer", solutions, "vera");
    InstallFixture("by_input", solutions, "gleb");
    const std::string checker = InstallFixture("testlib_checker", root.Path());
    WriteTests(tests, {{"ok 1\n", "ok 1\n"},
                       {"ok 2\n", "ok 2\n"},
                       {"wrong\n", "wrong\n"},
                       {"ok 4\n", "ok 4\n"},
                       {"loop\n", "loop\n"},
                       {"ok 6\n", "ok 6\n"},
                       {"crash\n", "crash\n"},
                       {"ok 8\n", "ok 8\n"}});
    const std::string groups = "[[group]]\ntests = \"1-4\"\npoints = 40\nstop_at_failure = true\n"
                               "[[group]]\ntests = \"5-6\"\npoints = 20\n"
                               "[[group]]\ntests = \"7-8\"\npoints = 40\ndepends = [\"1\"]\n";
    const struct {
        const char* Name;
        std::string Groups;
        std::vector<std::string> Options;
        std::string Expected;  // a line of anna's that shows the case is the one meant
    } cases[] = {
        {"plain", "", {}, "5 time_limit Превышен лимит времени!"},
        {"groups", groups, {}, "4 not_run Не проверялся (группа 1 уже не пройдена)"},
        {"points", "", {"--checker", checker}, "2 points Частично верно (0.5)"},
        {"early stop", "", {"--fail-fast"}, "4 not_run Не проверялся"},
        {"time-outs", "", {"--max-time-limits", "1"}, "6 not_run Не проверялся"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        int status[2] = {0, 0};
        std::remove((tests + Sep + "otvetomer.toml").c_str());
        if (!c.Groups.empty()) WriteFile(tests + Sep + "otvetomer.toml", c.Groups);
        // The points case: the checker gives test 2 half its points, and
        // test 3 a wrong answer by its own word for it.
        const bool points = c.Name == std::string("points");
        WriteFile(tests + Sep + "test_2.txt", points ? "points 0.5\n" : "ok 2\n");
        WriteFile(tests + Sep + "test_3.txt", points ? "wa\n" : "wrong\n");
        std::map<std::string, std::vector<std::string>> byJobs[2];
        for (int k = 0; k < 2; ++k) {
            std::vector<std::string> args = {Cli, "--class", solutions, tests, "--time-limit", "300",
                                             "--jobs", k == 0 ? "1" : "4", "--report", root / "class.json"};
            args.insert(args.end(), c.Options.begin(), c.Options.end());
            const TProcessResult r = RunProcess(args);
            status[k] = r.Status;
            byJobs[k] = VerdictsOf(TJson::parse(ReadFile(root / "class.json")));
        }
        ASSERT_EQ(byJobs[0].size(), 4u);
        EXPECT_EQ(byJobs[1], byJobs[0]);
        // The checker fails on what it cannot read (copy_input's "loop"):
        // the check's error, never the student's, in both.
        EXPECT_EQ(status[0], points ? 2 : 0);
        EXPECT_EQ(status[1], status[0]);
        const std::vector<std::string>& anna = byJobs[0]["anna"];
        EXPECT_NE(std::find(anna.begin(), anna.end(), c.Expected), anna.end()) << ::testing::PrintToString(anna);
        // And each is its single check's.
        for (const auto& [name, verdicts] : byJobs[1]) {
            std::vector<std::string> args = {Cli, "--json", "--explain", "--time-limit", "300"};
            args.insert(args.end(), c.Options.begin(), c.Options.end());
            args.insert(args.end(), {solutions + Sep + ExeName(name), tests});
            EXPECT_EQ(VerdictsOfSingleCheck(RunProcess(args).Out), verdicts) << name;
        }
    }
}

// A class of two whose one solution never ends: its tests go to every
// free job, so that four run at once, and the class's folders go with it.
TEST(ClassJobs, TestsOfOneSolutionRunOnSeveralJobsAtOnce) {
    TTempDir root;
    const std::string solutions = root / "solutions";
    const std::string tests = root / "tests";
    MakeFolder(solutions);
    MakeFolder(tests);
    SetEnvironment(StateFolderVariable, root.Path());
    InstallFixture("alone_in_folder", solutions, "anna");
    InstallFixture("sleep_ms", solutions, "boris");
    std::vector<std::pair<std::string, std::string>> list;
    for (int i = 0; i < 8; ++i) list.push_back({"60000\n", "60000\n"});
    WriteTests(tests, list);
    const TProcessResult r = RunProcess(
        {Cli, "--class", solutions, tests, "--time-limit", "200", "--jobs", "4", "--stats", "--report", root / "c.json"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    // Dealt out by solution, two would run at once.
    EXPECT_NE(r.Err.find("At once: 4 checks on "), std::string::npos) << r.Err;
    // Every test of both timed out, none was taken for another's: each ran
    // in a folder of its own (alone_in_folder fails where another runs).
    EXPECT_EQ(Rows(r.Out), (std::vector<std::string> {"anna | программа | 0 из 8 | TTTTTTTT",
                                                      "boris | программа | 0 из 8 | TTTTTTTT"}))
        << r.Out;
    for (const auto& entry : Snapshot(root.Path()))
        EXPECT_EQ(entry.first.find("work-"), std::string::npos) << entry.first;
}

#ifndef _WIN32
// The jobs by default are the processors the checker may run on, as nproc
// counts them; more than that run when asked for, with a line that says
// the times will be unfair.
TEST(ClassJobs, DefaultIsTheProcessorsOfTheAffinityMask) {
    if (system("taskset -c 0-1 true 2>/dev/null") != 0) GTEST_SKIP() << "taskset cannot pin to processors 0 and 1";
    TTempDir root;
    const std::string solutions = root / "solutions";
    const std::string tests = root / "tests";
    MakeFolder(solutions);
    MakeFolder(tests);
    SetEnvironment(StateFolderVariable, root.Path());
    for (const char* name : {"anna", "boris", "vera"}) InstallFixture("sleep_ms", solutions, name);
    std::vector<std::pair<std::string, std::string>> list;
    for (int i = 0; i < 4; ++i) list.push_back({"100\n", "100\n"});
    WriteTests(tests, list);
    const std::string unfair = "3 checks at once on 2 processors: the programs wait for each other, so their times "
                               "will be unfair.\n";
    const struct {
        std::vector<std::string> Jobs;
        std::string Err;  // what the error stream begins and ends with
    } cases[] = {
        {{}, "At once: 2 checks on 2 processors.\n"},
        {{"--jobs", "2"}, "At once: 2 checks on 2 processors.\n"},
        {{"--jobs", "3"}, "At once: 3 checks on 2 processors.\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"/usr/bin/taskset", "-c", "0-1", Cli, "--class", solutions, tests, "--stats"};
        args.insert(args.end(), c.Jobs.begin(), c.Jobs.end());
        const TProcessResult r = RunProcess(args);
        SCOPED_TRACE(r.Err);
        EXPECT_EQ(r.Status, 0);
        EXPECT_TRUE(r.Err.ends_with(c.Err));
        EXPECT_EQ(r.Err.find("unfair") != std::string::npos, c.Jobs.size() == 2 && c.Jobs[1] == "3");
        if (c.Jobs.size() == 2 && c.Jobs[1] == "3") EXPECT_TRUE(r.Err.starts_with("otvetomer-cli: " + unfair));
    }
    // A single check's --jobs the same.
    const std::string program = solutions + Sep + "anna";
    const TProcessResult one = RunProcess({"/usr/bin/taskset", "-c", "0", Cli, "--jobs", "2", "--stats", program, tests});
    EXPECT_EQ(one.Status, 0) << one.Err;
    EXPECT_EQ(one.Err, "otvetomer-cli: 2 checks at once on 1 processor: the programs wait for each other, so their "
                       "times will be unfair.\nAt once: 2 checks on 1 processor.\n");
}
#endif

// ---------------------------------------------------------------------------
// What a class holds that is not a plain solution, as an ordinary user.

std::vector<std::string> AsNobody(const std::vector<std::string>& args, const std::string& state) {
    // runuser can be used by root alone. The switch is needed because root may read files of any
    // mode, so a file closed to others would still be opened. env sets PATH and the state folder
    // for the checker after the change of user.
    std::vector<std::string> argv = {"/usr/sbin/runuser",
                                     "-u",
                                     "nobody",
                                     "--",
                                     "/usr/bin/env",
                                     "PATH=/usr/local/bin:/usr/bin:/bin",
                                     StateFolderVariable + "=" + state,
                                     Cli};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

TEST_F(ClassCheck, BadEntriesAreSaidAndTheRestChecked) {
    WriteFile(Solutions + Sep + "readme.txt", "the class of 7B\n");
    WriteFile(Solutions + Sep + "smirnov.py", CorrectPython);  // beside smirnov.c
    WriteFile(Solutions + Sep + "secret.cpp", CorrectCpp);
    ASSERT_EQ(chmod((Solutions + Sep + "secret.cpp").c_str(), 0), 0);
    MakeFolder(Solutions + Sep + "empty");
    WriteFile(Solutions + Sep + "empty" + Sep + "notes.txt", "nothing yet\n");
    // A FIFO that nobody writes would block a read for good.
#ifndef _WIN32
    ASSERT_EQ(mkfifo((Solutions + Sep + "fifo.cpp").c_str(), 0666), 0);
#endif
    ASSERT_EQ(chmod(State.c_str(), 0777), 0);

    const TProcessResult r =
        RunProcess(AsNobody({"--class", Solutions, Tests, "--time-limit", "1000", "--explain"}, State));

    EXPECT_EQ(r.Status, 2) << r.Err;  // the unreadable file is no student's fault
    for (const std::string said : {"Skipped \"readme.txt\": it is neither a program nor a source (.c, .cpp, .cc, .cxx, "
                                   ".pas, .pp, .dpr, .py, .py3, .java, .jar, .class).\n",
                                   "Skipped the folder \"empty\": it holds no program and no source.\n",
                                   "Several solutions of \"smirnov\" (smirnov.c, smirnov.py); each is checked.\n"})
        EXPECT_NE(r.Err.find(said), std::string::npos) << said << "\n" << r.Err;
    std::vector<std::string> rows = ExpectedRows;
    rows.insert(rows.begin() + 4, "smirnov.py | Python | 4 из 4 | ++++");
    rows[7] = "smirnov.c | C | 3 из 4 | +T++";
    rows.insert(rows.end() - 1, "fifo | C++ | — | Файл не читается");
    rows.push_back("secret | C++ | — | Файл не читается");
    EXPECT_EQ(Rows(r.Out), rows) << r.Out;
    EXPECT_NE(r.Out.find("Файл не читается\n      Cannot read \"secret.cpp\". Permission denied\n"), std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("Файл не читается\n      Cannot read \"fifo.cpp\". It is not a regular file\n"),
              std::string::npos);
    ExpectNothingLeft();
}

TEST_F(ClassCheck, HangingCompilerIsStoppedWithWhatItStarted) {
    // A compiler that hangs, with a child of its own that writes a mark
    // outside its folder late: stopped at the bound, nothing of it is left
    // to write the mark. With a bound beyond its end and no sandbox the mark
    // is written, so the attack is real; in the sandbox it never is.
    ASSERT_EQ(chmod(State.c_str(), 0777), 0);
    const struct {
        const char* Bound;
        bool Sandbox;
        const char* Row;
        bool MarkWritten;
    } cases[] = {
        {"300", true, "hang | Slow | — | Превышено время компиляции", false},
        {"300", false, "hang | Slow | — | Превышено время компиляции", false},
        {"20000", false, "hang | Slow | — | Ошибка компиляции", true},
        {"20000", true, "hang | Slow | — | Ошибка компиляции", false},
    };
    for (const auto& c : cases) {
        TTempDir own;
        const std::string solutions = own / "solutions";
        MakeFolder(solutions);
        WriteFile(solutions + Sep + "hang.slow", "whatever\n");
        const std::string mark = own / "mark";
        const std::string compiler = own / "hang.sh";
        WriteFile(compiler, "#!/bin/sh\n(sleep 1; echo late > '" + mark + "') &\nsleep 2\nexit 1\n");
        ASSERT_EQ(chmod(compiler.c_str(), 0755), 0);
        WriteFile(own / "compilers.txt", ".slow Slow " + compiler + " {src}\n");

        std::vector<std::string> args = {
            "--class", solutions, Tests, "--compilers", own / "compilers.txt", "--compile-time-limit", c.Bound};
        if (!c.Sandbox) args.push_back("--no-sandbox");
        const TProcessResult r = RunProcess(AsNobody(args, State));
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(Rows(r.Out), std::vector<std::string> {c.Row}) << r.Out;
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        EXPECT_EQ(Exists(mark), c.MarkWritten) << c.Bound << (c.Sandbox ? "" : " without the sandbox");
    }
    ExpectNothingLeft();
}

TEST_F(ClassCheck, SourcesReachNothingOutsideTheirFolderAtCompileTime) {
    // As the user nobody. A source named py_compile.py that leaves a mark
    // outside when run as a module, and a C source that embeds a file from
    // outside its folder by .incbin. Each attack works with its protection
    // off: the mark with the compile command of old (Python importing from
    // the source's folder) and no sandbox, the file embedded with no sandbox.
    ASSERT_EQ(chmod(State.c_str(), 0777), 0);
    TTempDir own;
    const std::string mark = own / "mark";
    const std::string secret = own / "secret.txt";
    WriteFile(secret, "answers\n");
    const std::string pyCompile =
        "import sys\n"
        "if len(sys.argv) > 1:\n"
        "    open('" + mark + "', 'w').write('ran at compile time')\n"
        "    sys.exit(0)\n" + CorrectPython;
    const std::string incbin =
        "#include <stdio.h>\n"
        "__asm__(\".section .rodata\\n.globl stolen\\nstolen:\\n.incbin \\\"" + secret + "\\\"\\n.byte 0\\n.text\\n\");\n"
        "extern const char stolen[];\n"
        "int main(void) { long long a, b; FILE* f = fopen(\"input.txt\", \"r\"); FILE* g = fopen(\"output.txt\", \"w\");\n"
        "  if (fscanf(f, \"%lld %lld\", &a, &b) != 2) return 1; fprintf(g, \"%lld\\n\", a + b); return stolen[0] != 'a'; }\n";
    WriteFile(own / "old-python.txt", ".py Python python3 -m py_compile {src} => {src}\n");
    const struct {
        const char* File;
        const std::string* Source;
        std::vector<std::string> Options;
        const char* Row;
        bool MarkWritten;
    } cases[] = {
        {"py_compile.py", &pyCompile, {"--no-sandbox", "--compilers", own / "old-python.txt"},
         "py_compile | Python | 4 из 4 | ++++", true},
        {"py_compile.py", &pyCompile, {"--no-sandbox"}, "py_compile | Python | 4 из 4 | ++++", false},
        {"py_compile.py", &pyCompile, {}, "py_compile | Python | 4 из 4 | ++++", false},
        {"thief.c", &incbin, {"--no-sandbox"}, "thief | C | 4 из 4 | ++++", false},
        {"thief.c", &incbin, {}, "thief | C | — | Ошибка компиляции", false},
    };
    for (const auto& c : cases) {
        TTempDir solutions;
        WriteFile(solutions / c.File, *c.Source);
        std::vector<std::string> args = {"--class", solutions.Path(), Tests, "--time-limit", "2000", "--explain"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const TProcessResult r = RunProcess(AsNobody(args, State));
        EXPECT_EQ(Rows(r.Out), std::vector<std::string> {c.Row}) << c.File << " " << c.Options.size() << "\n"
                                                                 << r.Out << r.Err;
        EXPECT_EQ(Exists(mark), c.MarkWritten) << c.File << " " << c.Options.size();
        unlink(mark.c_str());
    }
    ExpectNothingLeft();
}

TEST_F(ClassCheck, FloodOfTheCompilersOutputIsCutToOneMebibyte) {
    // 200 bytes that make gcc print about 11 MB of errors (shown first by
    // gcc itself): a class check keeps 1 MiB of it in memory, drops the
    // rest and says so, with the sandbox and without.
    const char* const flood =
        "#define A @ @ @ @ @ @ @ @ @ @\n#define B A A A A A A A A A A\n#define C B B B B B B B B B B\n"
        "#define D C C C C C C C C C C\nint main(void) { D D }\n";
    TTempDir solutions;
    WriteFile(solutions / "flood.c", flood);
    const TProcessResult direct = RunProcess({"/bin/sh", "-c", "gcc -c -o /dev/null ./flood.c 2>&1 | wc -c"},
                                             solutions.Path());
    ASSERT_GT(std::stoll(direct.Out), 8ll << 20) << direct.Out;
    ASSERT_EQ(chmod(State.c_str(), 0777), 0);
    for (const bool sandbox : {false, true}) {
        std::vector<std::string> args = {"--class", solutions.Path(), Tests, "--report", Root / "flood.json"};
        if (!sandbox) args.push_back("--no-sandbox");
        ASSERT_EQ(chmod(Root.Path().c_str(), 0777), 0);
        const TProcessResult r = RunProcess(AsNobody(args, State));
        EXPECT_EQ(Rows(r.Out), std::vector<std::string> {"flood | C | — | Ошибка компиляции"}) << r.Out << r.Err;
        const TJson json = TJson::parse(ReadFile(Root / "flood.json"));
        const std::string message = json["solutions"][0]["message"];
        static const std::regex dropped("его вывод сокращён до 1 МиБ, отброшено ([0-9]+) байт");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(message, m, dropped)) << message;
        EXPECT_GT(std::stoll(m[1].str()), 6ll << 20) << message;
        unlink((Root / "flood.json").c_str());
    }
    ExpectNothingLeft();
}

TEST(CompilerTable, JavaPublicClassIsFoundOutsideCommentsAndStrings) {
    const struct {
        const char* Source;
        const char* Class;
    } cases[] = {
        {"public class Main { }", "Main"},
        {"import java.util.*;\nclass Helper {}\npublic final class Solution { class Inner {} }", "Solution"},
        {"// public class Commented\n/* public class Block */\nclass Plain {}", ""},
        {"class A { String s = \"public class Quoted {\"; char c = '{'; }\npublic class B {}", "B"},
        {"class A { public class Nested {} }", ""},
        {"public abstract class Shape {}", "Shape"},
        {"public enum Colour { RED }", "Colour"},
        {"public record Point(int x, int y) {}", "Point"},
        {"class T { String t = \"\"\"\n  public class InBlock {\n  \"\"\"; }\npublic class Real {}", "Real"},
    };
    for (const auto& c : cases) EXPECT_EQ(JavaPublicClass(c.Source), c.Class) << c.Source;
}

TEST_F(ClassCheck, JavaFileNamedAfterItsStudentIsCompiledAsItsPublicClass) {
    WriteFile(Solutions + Sep + "Anna Lee.java", CorrectJava);
    const auto before = Snapshot(Solutions);
    const TProcessResult r = Class({"--only", "Anna Lee.java"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Rows(r.Out), std::vector<std::string> {"Anna Lee | Java | 4 из 4 | ++++"}) << r.Out;
    EXPECT_EQ(Snapshot(Solutions), before);
}

TEST_F(ClassCheck, RunCommandOfItsOwnGoesThroughALauncher) {
    // A run command of several words is started by a launcher in the
    // working folder; the interpreter gets its options.
    WriteFile(Root / "compilers.txt", ".py Python python3 -m py_compile {src} => python3 -I -S {src}\n");
    const TProcessResult r = Class({"--compilers", Root / "compilers.txt", "--only", "Козлов Андрей.py"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Rows(r.Out), std::vector<std::string> {"Козлов Андрей | Python | 4 из 4 | ++++"}) << r.Out;
}

TEST_F(ClassCheck, CompiledJavaClassIsRunAsItIs) {
    TTempDir own;
    const std::string solutions = own / "solutions";
    MakeFolder(solutions);
    MakeFolder(solutions + Sep + "volkov");
    WriteFile(own / "Main.java", CorrectJava);
    // -d puts Main.class alone into the student's folder; the source stays outside, so there is
    // nothing to compile.
    ASSERT_EQ(system(("cd '" + own.Path() + "' && javac -d '" + solutions + Sep + "volkov' Main.java").c_str()), 0);
    // Called directly, because Class would add the fixture's Solutions and not this folder.
    const TProcessResult r = RunProcess({Cli, "--class", solutions, Tests});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Rows(r.Out), std::vector<std::string> {"volkov | Java | 4 из 4 | ++++"}) << r.Out;
}

TEST_F(ClassCheck, MissingCompilerIsSaidPerSolution) {
    // Two ways to lack a tool: Pascal has no compiler, while Python's compile command exists and
    // the interpreter after the arrow does not. The messages below tell the two apart.
    WriteFile(Root / "compilers.txt",
              ".pas Pascal no-such-pascal-compiler -O2 {src}\n"
              ".py Python python3 -m py_compile {src} => no-such-python {src}\n");
    const TProcessResult r = Class({"--compilers", Root / "compilers.txt", "--explain"});
    // 2 and not 0, as for a checker that fails: the solutions could not be judged, and the other
    // rows still stand.
    EXPECT_EQ(r.Status, 2) << r.Err;
    std::vector<std::string> rows = ExpectedRows;
    // Takes out petrova and the Cyrillic name, at indexes 3 and 4. Without a score they return at
    // the end, after orlov by name.
    rows.erase(rows.begin() + 3, rows.begin() + 5);
    rows.push_back("petrova | Pascal | — | Не установлен компилятор");
    rows.push_back("Козлов Андрей | Python | — | Не установлен компилятор");
    EXPECT_EQ(Rows(r.Out), rows) << r.Out;
    EXPECT_NE(r.Out.find("Не установлен компилятор\n      не найден компилятор no-such-pascal-compiler\n"),
              std::string::npos);
    EXPECT_NE(r.Out.find("Не установлен компилятор\n      не найден интерпретатор no-such-python\n"),
              std::string::npos);
}

TEST(ClassCommandLine, WrongUseIsRefused) {
    SKIP_ON_WINDOWS("the expected texts are POSIX's error texts and paths");
    TTempDir root;
    MakeFolder(root / "empty");
    MakeFolder(root / "tests");
    WriteFile(root / "readme.txt", "x\n");
    const struct {
        std::vector<std::string> Args;
        int Status;
        std::string Err;
    } cases[] = {
        {{"--class", root / "empty", root / "tests"}, 3, "No solutions in \"" + root / "empty" + "\".\n"},
        {{"--class", root / "readme.txt", root / "tests"},
         3,
         "Skipped \"readme.txt\": it is neither a program nor a source (.c, .cpp, .cc, .cxx, .pas, .pp, .dpr, .py, "
         ".py3, .java, .jar, .class).\n"
         "No solutions in \"" +
             root / "readme.txt" + "\".\n"},
        {{"--class", root / "missing", root / "tests"},
         2,
         "Cannot open the solutions \"" + root / "missing" + "\". No such file or directory.\n"},
        {{"--class", root / "empty", root / "missing"},
         2,
         "Cannot open the tests folder \"" + root / "missing" + "\". No such file or directory.\n"},
        {{"--class", root / "empty"}, 64, "otvetomer-cli: no TESTS_FOLDER given\n"},
        {{"--class", root / "empty", "a", "b"}, 64, "otvetomer-cli: too many arguments\n"},
        {{"--class", root / "empty", "t", "--jobs", "0"},
         64,
         "otvetomer-cli: invalid number of jobs '0' (1 to 1024)\n"},
        {{"--class", root / "empty", "t", "--report", "r.txt"},
         64,
         "otvetomer-cli: invalid report file 'r.txt' (a name ending with .csv, .json or .html)\n"},
        {{"--class", root / "empty", "t", "--json"},
         64,
         "otvetomer-cli: option '--json' does not go with --class or --merge-reports (see --report)\n"},
        {{"--class", root / "empty", "t", "--time-limit", "0"},
         64,
         "otvetomer-cli: invalid time limit '0' (whole milliseconds, 1 or more)\n"},
        {{"--merge-reports"}, 64, "otvetomer-cli: no report to merge\n"},
        {{"--merge-reports", "a.json", "--stdio"},
         64,
         "otvetomer-cli: option '--stdio' does not go with --merge-reports\n"},
        {{"--merge-reports", root / "readme.txt"},
         2,
         "The report \"" + root / "readme.txt" + "\" cannot be read: line 1 is no JSON object.\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = c.Args;
        argv.insert(argv.begin(), Cli);
        const TProcessResult r = RunProcess(argv);
        EXPECT_EQ(r.Status, c.Status) << c.Args[0] << " " << c.Args.back();
        const std::string firstLine = r.Err.substr(0, c.Status == 64 ? r.Err.find('\n') + 1 : std::string::npos);
        EXPECT_EQ(firstLine, c.Err);
    }
}

TEST_F(ClassCheck, InterruptStopsEveryCheckAndCleansUp) {
    SKIP_ON_WINDOWS("signals");
#ifndef _WIN32
    TTempDir own;
    const std::string solutions = own / "solutions";
    MakeFolder(solutions);
    // Three solutions for three jobs, so that all run at once, each caught in its loop on test 2.
    for (const char* name : {"a.c", "b.c", "c.c"}) WriteFile(solutions + Sep + name, SlowC);
    // As the user nobody, by setpriv, which becomes the checker itself.
    ASSERT_EQ(chmod(State.c_str(), 0777), 0);
    // env, too, replaces itself with the command it starts, so the pid is the checker's own and
    // the signal sent below goes straight to it. The limit of 60000 ms keeps the loops running far
    // beyond the wait.
    const int pid =
        StartProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/env",
                      "PATH=/usr/local/bin:/usr/bin:/bin", StateFolderVariable + "=" + State, Cli, "--class", solutions,
                      Tests, "--time-limit", "60000", "--jobs", "3"},
                     own / "out", own / "err", true);
    ASSERT_GT(pid, 0);
    // The three run their test 2, which never ends within the minute.
    std::vector<int> running;
    // Looks every 50 ms, up to 200 times, so it waits about 10 seconds at most and goes on as soon
    // as three programs are seen.
    for (int i = 0; i < 200 && running.size() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        running = ProgramsRunningBelow(State, "solution");
    }
    // Without the three running, the checks after the signal would pass with nothing stopped.
    ASSERT_GE(running.size(), 3u);
    kill(pid, SIGINT);
    // The shell's custom for a program ended by a signal: 128 + 2 gives 130.
    EXPECT_EQ(WaitProcess(pid), 128 + SIGINT);
    EXPECT_EQ(ReadFile(own / "err").find("The class check was interrupted.\n") != std::string::npos, true)
        << ReadFile(own / "err");
    EXPECT_EQ(ProgramsRunningBelow(State, "solution"), std::vector<int> {});
    ExpectNothingLeft();
#endif
}

// ---------------------------------------------------------------------------
// The page in a real browser: headless Chromium, offline, a profile of its own.

std::vector<std::string> Chromium(const std::string& profile) {
    // The words common to both runs; each caller adds what to do and the page's address. A second
    // browser on the same profile could hand its work to the first, so each run gets its own
    // folder.
    std::vector<std::string> argv = {"/usr/bin/chromium",
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile};
#ifndef _WIN32
    // Chromium's own sandbox refuses to start as root.
    if (geteuid() == 0) argv.push_back("--no-sandbox");
#endif
    return argv;
}

TEST(ClassReportPage, ChromiumShowsTheGridColouredAndTheExplanation) {
    SKIP_ON_WINDOWS("Debian's Chromium");
    ASSERT_TRUE(Exists("/usr/bin/chromium")) << "bash tools/deps.sh test installs chromium";
    TTempDir root;
    TClassReport report = HandMadeReport();
    SortForTable(report);
    const std::string page = root / "class.html";
    WriteFile(page, HtmlText(report));

    // The second row's (b<i>) second test, a wrong answer, picked by the address.
    std::vector<std::string> dump = Chromium(root / "profile-1");
    dump.insert(dump.end(), {"--dump-dom", "file://" + page + "#cell-2-2"});
    const TProcessResult dom = RunProcess(dump);
    ASSERT_EQ(dom.Status, 0) << dom.Err;
    EXPECT_NE(dom.Out.find("<div id=\"detail\">b&lt;i&gt;, тест 2: wrong_answer\nпервое отличие: строка 1\n"
                           "  ожидалось: \"3\"</div>"),
              std::string::npos)
        << dom.Out;
    EXPECT_NE(dom.Out.find("id=\"cell-2-2\" class=\"cell wa picked\""), std::string::npos);
    // The header: the limits and the count of tests; a time-out's total is
    // its limit at least.
    for (const char* said : {"<span>Лимит времени: 1000 мс</span>", "<span>Тестов: 3</span>",
                             "<span>Решений: 4</span>", "<td class=\"total\">≥1020</td>"})
        EXPECT_NE(dom.Out.find(said), std::string::npos) << said;

    std::vector<std::string> shoot = Chromium(root / "profile-2");
    shoot.insert(shoot.end(), {"--window-size=1000,600", "--screenshot=" + root / "shot.png", "file://" + page});
    const TProcessResult shot = RunProcess(shoot, root.Path());
    ASSERT_EQ(shot.Status, 0) << shot.Err;
    ASSERT_TRUE(Exists(root / "shot.png"));
    // Each verdict's colour in the legend and in the grid's rows that hold
    // it: "+" in two rows, the others in one, the compile error's yellow in one.
    const TProcessResult bands =
        RunProcess({"/usr/bin/python3", std::string(OTVETOMER_CLASS_TEST_DIR) + "/png_bands.py", root / "shot.png",
                    "8fd694", "f08c8c", "f5b461", "a98fe0", "7fc6ee", "f3e28a"});
    ASSERT_EQ(bands.Status, 0) << bands.Err;
    const std::regex line("([0-9a-f]{6}) ([0-9]+) ([0-9]+)");
    std::map<std::string, std::pair<long, int>> found;
    std::istringstream lines(bands.Out);
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        if (std::regex_match(text, m, line)) found[m[1]] = {std::stol(m[2]), std::stoi(m[3])};
    }
    const std::map<std::string, int> expectedBands = {{"8fd694", 3}, {"f08c8c", 2}, {"f5b461", 2},
                                                      {"a98fe0", 2}, {"7fc6ee", 2}, {"f3e28a", 2}};
    for (const auto& [colour, count] : expectedBands) {
        EXPECT_EQ(found[colour].second, count) << colour << "\n" << bands.Out;
        EXPECT_GT(found[colour].first, 200) << colour;
    }
}

}  // namespace
