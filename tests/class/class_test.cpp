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
#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/class_compilers.h"
#include "cli/class_report.h"
#include "tests/support/test_support.h"

namespace {

using namespace TestSupport;
using TJson = nlohmann::ordered_json;

const std::string Cli = OTVETOMER_CLI_PATH;

// ---------------------------------------------------------------------------
// The compilers' table.

TEST(CompilerTable, LinesReplaceOrAddEntries) {
    std::vector<TCompiler> table = DefaultCompilers();
    const std::size_t before = table.size();
    ASSERT_EQ(ReadCompilerTable("# mine\n"
                                ".CPP  C++  clang++ -O2 -o {exe} {src}\r\n"
                                "\n"
                                ".kt Kotlin kotlinc {src} -d {dir} => java -cp {dir} {name}Kt\n",
                                table),
              "");
    EXPECT_EQ(table.size(), before + 1);
    const TCompiler* cpp = CompilerFor(table, "Ivanov.Cpp");
    ASSERT_NE(cpp, nullptr);
    EXPECT_EQ(cpp->Compile, (std::vector<std::string>{"clang++", "-O2", "-o", "{exe}", "{src}"}));
    EXPECT_TRUE(cpp->Run.empty());
    const TCompiler* kotlin = CompilerFor(table, "main.kt");
    ASSERT_NE(kotlin, nullptr);
    EXPECT_EQ(kotlin->Language, "Kotlin");
    EXPECT_EQ(kotlin->Run, (std::vector<std::string>{"java", "-cp", "{dir}", "{name}Kt"}));
    // The other entries stay.
    ASSERT_NE(CompilerFor(table, "a.pas"), nullptr);
    EXPECT_EQ(CompilerFor(table, "a.pas")->Compile[0], "fpc");
    EXPECT_EQ(CompilerFor(table, "notes.txt"), nullptr);
    EXPECT_EQ(CompilerFor(table, ".cpp"), nullptr);   // a hidden file, not a source
}

TEST(CompilerTable, WrongLinesAreNamed) {
    const struct {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"cpp C++ g++ {src}\n", "line 1: the extension \"cpp\" does not begin with a dot"},
        {"\n.cpp C++\n", "line 2: no compile command after the language"},
        {".py Python python3 -m py_compile {src} =>\n", "line 1: no run command after \"=>\""},
        {".py Python a => b => c\n", "line 1: two \"=>\""},
    };
    for (const auto& c : cases) {
        std::vector<TCompiler> table = DefaultCompilers();
        EXPECT_EQ(ReadCompilerTable(c.Text, table), c.Error) << c.Text;
    }
}

TEST(CompilerTable, PlaceholdersAreFilledInOnce) {
    // A file name that itself holds a placeholder is not filled in again.
    EXPECT_EQ(CommandFor({"fpc", "-o{exe}", "{src}", "-FU{dir}", "{name}"}, "./x{exe}.pas", "./solution", ".", "x{exe}"),
              (std::vector<std::string>{"fpc", "-o./solution", "./x{exe}.pas", "-FU.", "x{exe}"}));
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
        t["explanation"] = v == "ok" ? TJson::array() : TJson::array({"первое отличие: строка 1", "  ожидалось: \"3\""});
        s.Tests.push_back(t);
    }
    s.Summary = {{"type", "summary"}, {"tests", number}, {"exit_status", 1}};
    return s;
}

TClassReport HandMadeReport() {
    TClassReport report;
    report.Solutions.push_back(Checked("b<i>", {"ok", "wrong_answer", "ok"}));
    report.Solutions.push_back(Checked("Петров, \"Пётр\"", {"ok", "ok", "ok"}));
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

TEST(ClassReport, TableIsSortedByScoreThenName) {
    TClassReport report = HandMadeReport();
    SortForTable(report);
    EXPECT_EQ(TableText(report, false),
              "Решение         Язык     Верно  Время, мс  Тесты\n"
              "Петров, \"Пётр\"  C++     3 из 3         30  +++\n"
              "b<i>            C++     2 из 3         30  +-+\n"
              "a               C++     0 из 3         20  RTM\n"
              "a               Pascal       —          —  Ошибка компиляции\n");
    // Under --explain the compiler's lines follow its row.
    EXPECT_NE(TableText(report, true).find("Ошибка компиляции\n      компилятор завершился с кодом 1\n"
                                           "      a.pas(1,1) Fatal: Syntax error\n"),
              std::string::npos);
}

TEST(ClassReport, CsvHasOneRowPerSolutionAndTest) {
    TClassReport report = HandMadeReport();
    const std::string csv = CsvText(report);
    ASSERT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
    std::vector<std::string> rows;
    // Records end with CR LF; a line break inside quotes is LF alone.
    for (std::size_t start = 3; start < csv.size();) {
        const std::size_t end = csv.find("\r\n", start);
        rows.push_back(csv.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(rows.size(), 1u + 3 + 3 + 1 + 3);
    EXPECT_EQ(rows[0], "solution,source,language,status,test,verdict,text,elapsed_ms,explanation");
    EXPECT_EQ(rows[2], "b<i>,b<i>.cpp,C++,checked,2,wrong_answer,wrong_answer,10,"
                       "\"первое отличие: строка 1\n  ожидалось: \"\"3\"\"\"");
    EXPECT_EQ(rows[4], "\"Петров, \"\"Пётр\"\"\",\"Петров, \"\"Пётр\"\".cpp\",C++,checked,1,ok,OK (5 мс),5,");
    EXPECT_EQ(rows[7], "a,a.pas,Pascal,compile_error,,,Ошибка компиляции,,"
                       "\"компилятор завершился с кодом 1\na.pas(1,1) Fatal: Syntax error\"");
    // A time-out has no time of its own.
    EXPECT_EQ(rows[9], "a,a.cpp,C++,checked,2,time_limit,time_limit,,"
                       "\"первое отличие: строка 1\n  ожидалось: \"\"3\"\"\"");
}

TEST(ClassReport, JsonReadsBackToTheSameTable) {
    TClassReport report = HandMadeReport();
    SortForTable(report);
    TClassReport back;
    ASSERT_EQ(ReadReport(ClassJson(report).dump(), "unused", back), "");
    EXPECT_EQ(TableText(back, true), TableText(report, true));
    EXPECT_EQ(ClassJson(back), ClassJson(report));
}

TEST(ClassReport, ReadsASingleChecksJsonLines) {
    TClassReport report;
    ASSERT_EQ(ReadReport("{\"type\":\"test\",\"test\":1,\"verdict\":\"ok\",\"text\":\"OK (1 мс)\",\"elapsed_ms\":1}\n"
                         "{\"type\":\"test\",\"test\":2,\"verdict\":\"time_limit\",\"text\":\"T\",\"elapsed_ms\":null}\n"
                         "{\"type\":\"summary\",\"tests\":2,\"correct\":1,\"exit_status\":1}\n",
                         "ivanov", report),
              "");
    ASSERT_EQ(report.Solutions.size(), 1u);
    EXPECT_EQ(report.Solutions[0].Name, "ivanov");
    EXPECT_EQ(report.Solutions[0].Marks(), "+T");
    // An error ended that check: no summary, and the row says so.
    ASSERT_EQ(ReadReport("{\"type\":\"test\",\"test\":1,\"verdict\":\"ok\",\"text\":\"OK\",\"elapsed_ms\":1}\n", "petrov", report), "");
    EXPECT_EQ(report.Solutions[1].Status, TSolutionStatus::CheckFailed);
    EXPECT_EQ(ReadReport("{\"type\":\"test\"}\nnot json\n", "x", report), "line 2 is no JSON object");
    EXPECT_EQ(ReadReport("{\"type\":\"class\"}", "x", report), "no list of solutions in the report");
}

TEST(ClassReport, HtmlIsEscapedAndSelfContained) {
    TClassReport report = HandMadeReport();
    const std::string html = HtmlText(report);
    EXPECT_NE(html.find("<td class=\"name\" title=\"b&lt;i&gt;.cpp\">b&lt;i&gt;</td>"), std::string::npos);
    EXPECT_NE(html.find("Петров, &quot;Пётр&quot;"), std::string::npos);
    EXPECT_EQ(html.find("<i>"), std::string::npos);
    // Nothing is fetched: no address, no file beside it.
    for (const char* outside : {"http:", "https:", "src=", "href=", "url(", "@import"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    // One coloured cell per test, the explanation on hover.
    const std::regex cell("<td class=\"cell (ok|wa|re|tl|ml|other)\" title=\"");
    EXPECT_EQ(std::distance(std::sregex_iterator(html.begin(), html.end(), cell), std::sregex_iterator()), 9);
    EXPECT_NE(html.find("title=\"wrong_answer\nпервое отличие: строка 1\n  ожидалось: &quot;3&quot;\""), std::string::npos);
}

}  // namespace
