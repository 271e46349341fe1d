#include "cli/class_report.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

#include "engine/check/verdicts.h"
#include "engine/file_paths.h"
#include "platform/files.h"
#include "platform/helper_process.h"

namespace {

using TJson = nlohmann::ordered_json;

std::string Dump(const TJson& json, int indent = -1) {
    return json.dump(indent, ' ', false, TJson::error_handler_t::replace);
}

std::string StringField(const TJson& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// Characters on the screen: UTF-8 sequences count once.
std::size_t DisplayWidth(const std::string& text) {
    std::size_t width = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++width;
    return width;
}

std::string PaddedRight(const std::string& text, std::size_t width) {
    const std::size_t shown = DisplayWidth(text);
    return shown >= width ? text : text + std::string(width - shown, ' ');
}

std::string PaddedLeft(const std::string& text, std::size_t width) {
    const std::size_t shown = DisplayWidth(text);
    return shown >= width ? text : std::string(width - shown, ' ') + text;
}

std::string Extension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return LowerAscii(path.substr(dot));
}

std::string TestsText(const TSolutionReport& s) {
    return std::to_string(s.Correct()) + " из " + std::to_string(s.Tests.size());
}

std::string ScoreText(const TSolutionReport& s) {
    if (s.Status != TSolutionStatus::Checked) return "—";
    const bool points =
        std::any_of(s.Tests.begin(), s.Tests.end(), [](const TJson& t) { return t.contains("points"); });
    if (!points) return TestsText(s);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", s.Score());
    return buffer;
}

std::vector<std::string> ExplanationOf(const TJson& test) {
    std::vector<std::string> lines;
    const auto it = test.find("explanation");
    if (it != test.end() && it->is_array())
        for (const TJson& line : *it)
            if (line.is_string()) lines.push_back(line.get<std::string>());
    return lines;
}

std::string ElapsedText(const TJson& test) {
    const auto it = test.find("elapsed_ms");
    return it != test.end() && it->is_number_integer() && it->get<int64_t>() >= 0 ? std::to_string(it->get<int64_t>())
                                                                                  : "";
}

// The details of a row without tests: its text, message and compiler lines.
std::vector<std::string> RowDetails(const TSolutionReport& s) {
    std::vector<std::string> lines;
    if (!s.Message.empty()) lines.push_back(s.Message);
    lines.insert(lines.end(), s.CompilerOutput.begin(), s.CompilerOutput.end());
    return lines;
}

// A field of the CSV: text that a spreadsheet would take for a formula
// after an apostrophe, quoted where it holds a separator, a quote or a
// line break. A test's mark "+" or "-" alone is no formula (nothing
// follows the sign) and stays as it is.
std::string CsvField(const std::string& text) {
    const bool formula = !text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos &&
                         text != "+" && text != "-";
    const std::string cell = formula ? "'" + text : text;
    if (!formula && cell.find_first_of(std::string(1, CsvSeparator) + "\"\r\n") == std::string::npos) return cell;
    std::string out = "\"";
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string CsvRow(const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) row += (i > 0 ? std::string(1, CsvSeparator) : "") + CsvField(fields[i]);
    return row + "\r\n";
}

// A number with a decimal comma, as a Russian spreadsheet reads it.
std::string DecimalText(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    std::string text = buffer;
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

int64_t IntegerField(const TJson& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_number_integer() ? it->get<int64_t>() : -1;
}

// The test numbers of the widest row, which head the columns.
std::vector<std::string> TestHeads(const TClassReport& report) {
    const TSolutionReport* widest = nullptr;
    for (const TSolutionReport& s : report.Solutions)
        if (widest == nullptr || s.Tests.size() > widest->Tests.size()) widest = &s;
    std::vector<std::string> heads;
    if (widest == nullptr) return heads;
    for (std::size_t i = 0; i < widest->Tests.size(); ++i) {
        const auto number = widest->Tests[i].find("test");
        heads.push_back(number != widest->Tests[i].end() ? Dump(*number) : std::to_string(i + 1));
    }
    return heads;
}

// Whether a solution compiled, for the gradebook.
std::string CompiledText(const TSolutionReport& s) {
    switch (s.Status) {
        case TSolutionStatus::CompileError:
        case TSolutionStatus::CompileTimeLimit:
        case TSolutionStatus::NoCompiler:
            return "нет";
        case TSolutionStatus::Unreadable:
            return "—";
        case TSolutionStatus::Checked:
        case TSolutionStatus::CheckFailed:
            break;
    }
    return s.Language == "программа" ? "не нужна" : "да";
}

// The most points a solution could get: the problem's score, else one a test.
double MaxScore(const TSolutionReport& s) {
    if (s.Summary.is_object()) {
        const auto it = s.Summary.find("max_score");
        if (it != s.Summary.end() && it->is_number()) return it->get<double>();
    }
    return static_cast<double>(s.Tests.size());
}

// The points a solution got: the problem's score where it has groups,
// else the tests' points.
double ScoreOf(const TSolutionReport& s) {
    if (s.Summary.is_object()) {
        const auto it = s.Summary.find("score");
        if (it != s.Summary.end() && it->is_number()) return it->get<double>();
    }
    return s.Score();
}

bool HasPoints(const TSolutionReport& s) {
    return std::any_of(s.Tests.begin(), s.Tests.end(), [](const TJson& t) { return t.contains("points"); }) ||
           (s.Summary.is_object() && s.Summary.contains("max_score"));
}

// "1000 мс", or "от 500 до 1000 мс" where the tests' limits differ; empty
// when the tests tell none.
std::string RangeText(const TClassReport& report, const char* field, const char* unit) {
    int64_t low = -1, high = -1;
    for (const TSolutionReport& s : report.Solutions)
        for (const TJson& t : s.Tests) {
            const int64_t value = IntegerField(t, field);
            if (value <= 0) continue;
            low = low < 0 ? value : std::min(low, value);
            high = std::max(high, value);
        }
    if (low < 0) return "";
    return (low == high ? std::to_string(low) : "от " + std::to_string(low) + " до " + std::to_string(high)) + " " +
           unit;
}

std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M", &local);
    return buffer;
}

std::string Joined(const std::vector<std::string>& lines, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? separator : "") + lines[i];
    return text;
}

std::string HtmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The table's row of a test object's verdict; none for a code it lacks.
const TVerdictInfo* InfoOfTest(const TJson& test) {
    const std::optional<TVerdict> verdict = VerdictFromCode(StringField(test, "verdict"));
    return verdict ? &InfoOf(*verdict) : nullptr;
}

const char* VerdictClass(const TJson& test) {
    const TVerdictInfo* info = InfoOfTest(test);
    return info != nullptr ? info->HtmlClass : "other";
}

bool CountsCorrect(const TJson& test) {
    const TVerdictInfo* info = InfoOfTest(test);
    return info != nullptr && info->Correct;
}

// The page's header: what was checked, when, under which limits.
std::string AboutText(const TClassReport& report) {
    std::vector<std::string> parts;
    if (!report.TestsFolder.empty()) parts.push_back("Тесты: " + report.TestsFolder);
    parts.push_back("Проверено: " + NowText());
    if (const std::string time = RangeText(report, "time_limit_ms", "мс"); !time.empty())
        parts.push_back("Лимит времени: " + time);
    if (const std::string memory = RangeText(report, "memory_limit_mib", "МиБ"); !memory.empty())
        parts.push_back("Лимит памяти: " + memory);
    parts.push_back("Тестов: " + std::to_string(TestHeads(report).size()));
    parts.push_back("Решений: " + std::to_string(report.Solutions.size()));
    if (report.Jobs > 0) parts.push_back("Одновременно: " + std::to_string(report.Jobs));
    std::string html = "<p id=\"about\">";
    for (const std::string& part : parts) html += "<span>" + HtmlEscaped(part) + "</span>";
    return html + "</p>\n";
}

}  // namespace

const char CsvSeparator = ';';

const char* StatusCode(TSolutionStatus status) {
    switch (status) {
        case TSolutionStatus::Checked:
            return "checked";
        case TSolutionStatus::CompileError:
            return "compile_error";
        case TSolutionStatus::CompileTimeLimit:
            return "compile_time_limit";
        case TSolutionStatus::NoCompiler:
            return "no_compiler";
        case TSolutionStatus::Unreadable:
            return "unreadable";
        case TSolutionStatus::CheckFailed:
            return "check_failed";
    }
    return "check_failed";
}

bool StatusFromCode(const std::string& code, TSolutionStatus& status) {
    for (TSolutionStatus s :
         {TSolutionStatus::Checked, TSolutionStatus::CompileError, TSolutionStatus::CompileTimeLimit,
          TSolutionStatus::NoCompiler, TSolutionStatus::Unreadable, TSolutionStatus::CheckFailed})
        if (code == StatusCode(s)) {
            status = s;
            return true;
        }
    return false;
}

char VerdictMark(const std::string& verdict) {
    const std::optional<TVerdict> known = VerdictFromCode(verdict);
    return known ? InfoOf(*known).Mark : '?';
}

int32_t TSolutionReport::Correct() const {
    return static_cast<int32_t>(
        std::count_if(Tests.begin(), Tests.end(), CountsCorrect));
}

double TSolutionReport::Score() const {
    if (Status != TSolutionStatus::Checked) return -1;
    bool points = false;
    double total = 0;
    for (const TJson& t : Tests) {
        const auto it = t.find("points");
        if (it != t.end() && it->is_number()) {
            points = true;
            total += it->get<double>();
        } else if (CountsCorrect(t)) {
            total += 1;
        }
    }
    return points ? total : Correct();
}

uint64_t TSolutionReport::TotalMs() const {
    uint64_t total = 0;
    for (const TJson& t : Tests) {
        const auto it = t.find("elapsed_ms");
        if (it != t.end() && it->is_number_integer() && it->get<int64_t>() >= 0)
            total += static_cast<uint64_t>(it->get<int64_t>());
    }
    return total;
}

std::string TSolutionReport::TotalText() const {
    if (Status != TSolutionStatus::Checked) return "—";
    uint64_t total = 0;
    bool timed = false, over = false;
    for (const TJson& t : Tests) {
        const int64_t elapsed = IntegerField(t, "elapsed_ms");
        if (elapsed >= 0) {
            total += static_cast<uint64_t>(elapsed);
            timed = true;
        } else if (StringField(t, "verdict") == InfoOf(TVerdict::TimeLimit).Code) {
            // Stopped at its limit: it took that long at least.
            const int64_t limit = IntegerField(t, "time_limit_ms");
            if (limit > 0) total += static_cast<uint64_t>(limit);
            over = true;
        }
    }
    if (over) return total > 0 ? "≥" + std::to_string(total) : "—";
    return timed ? std::to_string(total) : "—";
}

std::string TSolutionReport::Marks() const {
    std::string marks;
    for (const TJson& t : Tests) marks += VerdictMark(StringField(t, "verdict"));
    return marks;
}

std::string TSolutionReport::StatusText() const {
    switch (Status) {
        case TSolutionStatus::Checked:
            return Tests.empty() ? "нет тестов" : Marks();
        case TSolutionStatus::CompileError:
            return "Ошибка компиляции";
        case TSolutionStatus::CompileTimeLimit:
            return "Превышено время компиляции";
        case TSolutionStatus::NoCompiler:
            return "Не установлен компилятор";
        case TSolutionStatus::Unreadable:
            return "Файл не читается";
        case TSolutionStatus::CheckFailed:
            return "Ошибка проверки";
    }
    return "";
}

void SortForTable(TClassReport& report) {
    std::stable_sort(report.Solutions.begin(), report.Solutions.end(),
                     [](const TSolutionReport& a, const TSolutionReport& b) {
                         if (a.Score() != b.Score()) return a.Score() > b.Score();
                         if (a.Name != b.Name) return a.Name < b.Name;
                         return a.Source < b.Source;
                     });
}

std::string TableText(const TClassReport& report, bool explain) {
    const std::vector<std::string> header = {"Решение", "Язык", "Верно", "Время, мс", "Тесты"};
    std::vector<std::vector<std::string>> rows;
    for (const TSolutionReport& s : report.Solutions) {
        rows.push_back({s.Name, s.Language.empty() ? "—" : s.Language, ScoreText(s), s.TotalText(), s.StatusText()});
    }
    std::vector<std::size_t> widths(header.size());
    for (std::size_t c = 0; c < header.size(); ++c) {
        widths[c] = DisplayWidth(header[c]);
        for (const auto& row : rows) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string text = PaddedRight(cells[0], widths[0]) + "  " + PaddedRight(cells[1], widths[1]) + "  " +
                           PaddedLeft(cells[2], widths[2]) + "  " + PaddedLeft(cells[3], widths[3]) + "  " + cells[4];
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text + "\n";
    };
    std::string text = line(header);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        text += line(rows[i]);
        if (!explain) continue;
        for (const std::string& detail : RowDetails(report.Solutions[i])) text += "      " + detail + "\n";
    }
    return text;
}

std::string CsvText(const TClassReport& report) {
    const bool points = std::any_of(report.Solutions.begin(), report.Solutions.end(), HasPoints);
    const std::vector<std::string> heads = TestHeads(report);
    std::vector<std::string> header = {"Ученик", "Файл", "Язык", "Компиляция", "Верно", "Всего тестов"};
    if (points) header.insert(header.end(), {"Баллы", "Из баллов"});
    header.insert(header.end(), {"Время, мс", "Примечание"});
    for (const std::string& head : heads) header.push_back("Тест " + head);
    std::string text = "\xEF\xBB\xBF" + CsvRow(header);
    for (const TSolutionReport& s : report.Solutions) {
        const bool checked = s.Status == TSolutionStatus::Checked;
        std::vector<std::string> row = {s.Name, s.Source, s.Language, CompiledText(s),
                                        checked ? std::to_string(s.Correct()) : "",
                                        checked ? std::to_string(s.Tests.size()) : ""};
        if (points) {
            row.push_back(checked ? DecimalText(ScoreOf(s)) : "");
            row.push_back(checked ? DecimalText(MaxScore(s)) : "");
        }
        row.push_back(s.TotalText() == "—" ? "" : s.TotalText());
        std::vector<std::string> note;
        if (!checked) note.push_back(s.StatusText());
        if (!s.Message.empty()) note.push_back(s.Message);
        row.push_back(Joined(note, ": "));
        // A solution not checked to the end has no marks: its tests are
        // in the JSON report and the rows of --report-tests.
        for (std::size_t i = 0; i < heads.size(); ++i)
            row.push_back(checked && i < s.Tests.size() ? std::string(1, VerdictMark(StringField(s.Tests[i], "verdict")))
                                                        : "");
        text += CsvRow(row);
    }
    return text;
}

std::string TestRowsCsvText(const TClassReport& report) {
    std::string text = "\xEF\xBB\xBF";
    text += CsvRow({"solution", "source", "language", "status", "test", "verdict", "text", "elapsed_ms", "explanation"});
    for (const TSolutionReport& s : report.Solutions) {
        if (s.Tests.empty()) {
            text += CsvRow({s.Name, s.Source, s.Language, StatusCode(s.Status), "", "", s.StatusText(), "",
                            Joined(RowDetails(s), "\n")});
            continue;
        }
        for (const TJson& t : s.Tests) {
            const auto number = t.find("test");
            text += CsvRow({s.Name, s.Source, s.Language, StatusCode(s.Status), number != t.end() ? Dump(*number) : "",
                            StringField(t, "verdict"), StringField(t, "text"), ElapsedText(t),
                            Joined(ExplanationOf(t), "\n")});
        }
    }
    return text;
}

TJson ClassJson(const TClassReport& report) {
    TJson solutions = TJson::array();
    for (const TSolutionReport& s : report.Solutions) {
        TJson object = {
            {"name", s.Name}, {"source", s.Source}, {"language", s.Language}, {"status", StatusCode(s.Status)}};
        if (!s.Message.empty()) object["message"] = s.Message;
        if (!s.CompilerOutput.empty()) object["compiler_output"] = s.CompilerOutput;
        object["tests"] = s.Tests;
        object["summary"] = s.Summary;
        solutions.push_back(std::move(object));
    }
    TJson json = {{"type", "class"}};
    if (!report.TestsFolder.empty()) json["tests_folder"] = report.TestsFolder;
    if (report.Jobs > 0) json["jobs"] = report.Jobs;
    json["solutions"] = std::move(solutions);
    return json;
}

std::string HtmlText(const TClassReport& report) {
    std::size_t columns = 0;
    for (const TSolutionReport& s : report.Solutions) columns = std::max(columns, s.Tests.size());
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Ответомер: результаты класса</title>\n<style>\n"
        "body{font-family:sans-serif;margin:16px;color:#222;background:#fff}\n"
        "table{border-collapse:collapse}\n"
        "th,td{border:1px solid #999;padding:3px 6px;text-align:center;font-size:13px}\n"
        "td.name{text-align:left;font-weight:bold}td.lang,td.score,td.total{text-align:right}\n"
        "td.ok{background:#8fd694}td.wa{background:#f08c8c}td.re{background:#f5b461}\n"
        "td.tl{background:#a98fe0}td.ml{background:#7fc6ee}td.pt{background:#c9b79c}td.nr,td.other{background:#d0d0d0}\n"
        "td.row{background:#f3e28a;text-align:left}\n"
        "td.cell,td.row{cursor:pointer}td.picked{outline:3px solid #000}\n"
        "#detail{white-space:pre-wrap;border:1px solid #999;padding:8px;min-height:3em;margin-top:12px;"
        "font-family:monospace;background:#f8f8f8}\n"
        ".legend span{display:inline-block;padding:2px 8px;margin-right:6px;border:1px solid #999}\n"
        "#about{margin:0 0 10px 0}#about span{margin-right:18px;white-space:nowrap;display:inline-block}\n"
        "</style>\n</head>\n<body>\n<h1>Результаты проверки класса</h1>\n" + AboutText(report) +
        "<p class=\"legend\"><span class=\"ok\" style=\"background:#8fd694\">+ верно</span>"
        "<span style=\"background:#f08c8c\">− неправильный ответ</span>"
        "<span style=\"background:#f5b461\">R ошибка в программе</span>"
        "<span style=\"background:#a98fe0\">T лимит времени</span>"
        "<span style=\"background:#7fc6ee\">M лимит памяти</span>"
        "<span style=\"background:#c9b79c\">P частично верно</span>"
        "<span style=\"background:#f3e28a\">не проверено</span></p>\n"
        "<p>В клетке время работы в миллисекундах; наведите мышь или щёлкните, чтобы увидеть объяснение.</p>\n"
        "<table id=\"grid\">\n<tr><th>Решение</th><th>Язык</th><th>Верно</th><th>Время, мс</th>";
    for (const std::string& head : TestHeads(report)) html += "<th>" + HtmlEscaped(head) + "</th>";
    html += "</tr>\n";
    std::size_t rowNumber = 0;
    for (const TSolutionReport& s : report.Solutions) {
        const bool checked = s.Status == TSolutionStatus::Checked;
        ++rowNumber;
        std::size_t columnNumber = 0;
        html += "<tr><td class=\"name\" title=\"" + HtmlEscaped(s.Source) + "\">" + HtmlEscaped(s.Name) +
                "</td><td class=\"lang\">" + HtmlEscaped(s.Language) + "</td><td class=\"score\">" +
                HtmlEscaped(ScoreText(s)) + "</td><td class=\"total\">" + HtmlEscaped(s.TotalText()) + "</td>";
        // A solution that was not checked to the end shows why, not the
        // tests judged before its check failed (those are in the CSV and JSON).
        const bool whole = s.Tests.empty() || !checked;
        if (whole) {
            const std::string detail = Joined(RowDetails(s), "\n");
            html += "<td id=\"cell-" + std::to_string(rowNumber) + "-1\" class=\"row\" colspan=\"" +
                    std::to_string(std::max<std::size_t>(columns, 1)) + "\" title=\"" + HtmlEscaped(detail) +
                    "\" data-detail=\"" + HtmlEscaped(s.StatusText() + "\n" + detail) + "\">" +
                    HtmlEscaped(s.StatusText()) + "</td>";
        }
        for (const TJson& t : whole ? std::vector<TJson>() : s.Tests) {
            const std::string verdict = StringField(t, "verdict");
            std::string detail = StringField(t, "text");
            for (const std::string& line : ExplanationOf(t)) detail += "\n" + line;
            const std::string elapsed = ElapsedText(t);
            const auto number = t.find("test");
            html += "<td id=\"cell-" + std::to_string(rowNumber) + "-" + std::to_string(++columnNumber) +
                    "\" class=\"cell " + VerdictClass(t) + "\" title=\"" + HtmlEscaped(detail) +
                    "\" data-detail=\"" +
                    HtmlEscaped(s.Name + ", тест " + (number != t.end() ? Dump(*number) : "") + ": " + detail) + "\">" +
                    (elapsed.empty() ? std::string(1, VerdictMark(verdict)) : elapsed) + "</td>";
        }
        for (std::size_t i = whole ? columns : s.Tests.size(); i < columns; ++i) html += "<td></td>";
        html += "</tr>\n";
    }
    html +=
        "</table>\n<div id=\"detail\">Щёлкните клетку, чтобы увидеть подробности.</div>\n<script>\n"
        "function pick(cell) {\n"
        "  var old = document.querySelector('td.picked');\n"
        "  if (old) old.classList.remove('picked');\n"
        "  cell.classList.add('picked');\n"
        "  document.getElementById('detail').textContent = cell.getAttribute('data-detail');\n"
        "}\n"
        "document.getElementById('grid').addEventListener('click', function (e) {\n"
        "  var cell = e.target.closest('td[data-detail]');\n"
        "  if (cell) pick(cell);\n"
        "});\n"
        "// #cell-ROW-TEST in the address picks that cell, for a link to it.\n"
        "var named = location.hash ? document.getElementById(location.hash.slice(1)) : null;\n"
        "if (named && named.hasAttribute('data-detail')) pick(named);\n"
        "</script>\n</body>\n</html>\n";
    return html;
}

std::string ReadReport(const std::string& text, const std::string& fallbackName, TClassReport& into) {
    // A class report is one JSON document; a single check's is one object a line.
    TJson document = TJson::parse(text, nullptr, false);
    if (!document.is_discarded() && document.is_object() && StringField(document, "type") == "class") {
        const auto solutions = document.find("solutions");
        if (solutions == document.end() || !solutions->is_array()) return "no list of solutions in the report";
        // Merged, the reports keep the first one's tests folder and jobs.
        if (into.TestsFolder.empty()) into.TestsFolder = StringField(document, "tests_folder");
        if (into.Jobs == 0 && IntegerField(document, "jobs") > 0)
            into.Jobs = static_cast<int32_t>(IntegerField(document, "jobs"));
        for (const TJson& object : *solutions) {
            if (!object.is_object()) return "a solution of the report is not an object";
            TSolutionReport s;
            s.Name = StringField(object, "name");
            s.Source = StringField(object, "source");
            s.Language = StringField(object, "language");
            s.Message = StringField(object, "message");
            if (!StatusFromCode(StringField(object, "status"), s.Status))
                return "the solution \"" + s.Name + "\" has an unknown status";
            if (const auto lines = object.find("compiler_output"); lines != object.end() && lines->is_array())
                for (const TJson& line : *lines)
                    if (line.is_string()) s.CompilerOutput.push_back(line.get<std::string>());
            if (const auto tests = object.find("tests"); tests != object.end() && tests->is_array())
                for (const TJson& t : *tests)
                    if (t.is_object()) s.Tests.push_back(t);
            if (const auto summary = object.find("summary"); summary != object.end()) s.Summary = *summary;
            into.Solutions.push_back(std::move(s));
        }
        return "";
    }
    TSolutionReport s;
    s.Name = fallbackName;
    s.Source = fallbackName;
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        TJson object = TJson::parse(line, nullptr, false);
        if (object.is_discarded() || !object.is_object())
            return "line " + std::to_string(number) + " is no JSON object";
        const std::string type = StringField(object, "type");
        if (type == "test")
            s.Tests.push_back(std::move(object));
        else if (type == "summary")
            s.Summary = std::move(object);
        else if (type == "error")
            s.Message = StringField(object, "message");
    }
    if (s.Summary.is_null()) {
        // A check that ended with an error writes its error, no summary.
        s.Status = TSolutionStatus::CheckFailed;
        if (s.Message.empty()) s.Message = "the check wrote no summary";
    }
    into.Solutions.push_back(std::move(s));
    return "";
}

bool IsReportFileName(const std::string& path) {
    const std::string extension = Extension(path);
    return extension == ".csv" || extension == ".json" || extension == ".html" || extension == ".htm";
}

std::string WriteReportFile(const std::string& path, const TClassReport& report, bool testRows) {
    const std::string extension = Extension(path);
    std::string text;
    if (testRows && extension != ".csv") return "the rows of the tests are written as .csv alone";
    if (testRows)
        text = TestRowsCsvText(report);
    else if (extension == ".csv")
        text = CsvText(report);
    else if (extension == ".json")
        text = Dump(ClassJson(report), 1) + "\n";
    else if (extension == ".html" || extension == ".htm")
        text = HtmlText(report);
    else
        return "the report's file name must end with .csv, .json or .html";
    // Written beside and moved over the old one, so that a half-written
    // report never stands under the name.
    const std::string temporary = path + ".part";
    Platform::RemoveEntry(temporary, false);
    if (int error = Platform::WriteNewUserFile(temporary, text); error != 0) {
        Platform::RemoveEntry(temporary, false);
        return "Cannot write the report \"" + path + "\". " + Platform::ErrorText(error);
    }
    Platform::TEntryType type = Platform::TEntryType::Missing;
    if (Platform::EntryTypeOf(path, type) == 0 && type == Platform::TEntryType::RegularFile) Platform::DeleteFile(path);
    if (Platform::MoveToOwnFile(temporary, path) != 0) {
        Platform::RemoveEntry(temporary, false);
        return "Cannot write the report \"" + path + "\"";
    }
    return "";
}
