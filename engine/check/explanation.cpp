/*
 * Turns one judged test into the Russian text that explains it: why it failed and what the run
 * cost. ExplanationLines chooses the lines by verdict, and the helpers in the unnamed namespaces
 * word the parts: a differing line, a failed start, a stack overflow, the two sides of an
 * interaction. Program output, checker messages and test file names go through VisibleBytes first,
 * so stray bytes are readable in the result. MebibytesText and FiguresText give the numbers
 * whatever the verdict. No state is kept between calls, and only a start that failed makes this
 * code open the program's file.
 */
#include "engine/check/explanation.h"

#include <cerrno>
#include <cstdio>

#include "engine/run/program_command.h"
#include "engine/compare/checker.h"
#include "engine/check/verdicts.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

// The length of the UTF-8 sequence that starts at bytes[i], 0 when none does.
std::size_t Utf8SequenceAt(const std::string& bytes, std::size_t i) {
    // The cast matters where char is signed: without it, bytes from 0x80 up would be negative and
    // miss every range below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    uint32_t min = 0;
    // The ranges leave out lead bytes that can never be valid: 0x80 to 0xBF only continue a
    // sequence, 0xC0 and 0xC1 could only begin overlong forms, and from 0xF5 up the code would
    // pass 0x10FFFF. min is the smallest code that needs the chosen length.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads bytes up to i + length - 1. A character cut off by
    // the end of the string counts as no sequence.
    if (i + length > bytes.size()) return 0;
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. For D0 AF the lead gives 0x10, and the loop makes it 0x10 << 6 | 0x2F =
    // 0x42F, the letter Я.
    uint32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // The lead byte alone can't rule these out: E0 80 80 has the right shape but decodes to 0,
    // below 0x800, and ED A0 80 decodes to the surrogate 0xD800.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Gives the break as typed characters, a backslash and a letter, not as the control bytes. A line
// with no break gives an empty string, and SideText then says so in words.
const char* BreakEscape(TLineBreak lineBreak) {
    switch (lineBreak) {
        case TLineBreak::Lf:
            return "\\n";
        case TLineBreak::Cr:
            return "\\r";
        case TLineBreak::CrLf:
            return "\\r\\n";
        case TLineBreak::None:
            break;
    }
    return "";
}

// One side of a wrong answer: the line as it stood, with its break, and
// what about it does not show.
std::string SideText(const TDifferingLine& line, uint64_t number, const char* whose) {
    if (!line.Present)
        return number <= 1
                   ? std::string("нет строки: ") + whose + " пуст"
                   : std::string("нет строки: ") + whose + " кончается после строки " + std::to_string(number - 1);
    std::string text = "\"";
    if (line.CutBefore) text += "…";
    // The two parts are joined before they are made visible, so a UTF-8 character whose bytes lie
    // on both sides of the join is still shown as a character and not as two runs of escapes.
    text += VisibleBytes(line.Before + line.After);
    if (line.CutAfter) text += "…";
    // Added after VisibleBytes, which would double its backslash. This keeps a real line feed,
    // shown as \n, apart from a backslash and an n in the text, shown as \\n.
    text += BreakEscape(line.Break);
    text += "\"";
    std::vector<std::string> notes;
    if (line.Length == 0) notes.push_back("пустая строка");
    // With an ellipsis in the quoted text its size can't be judged by eye, so the length of the
    // line is given in bytes.
    if (line.CutBefore || line.CutAfter) notes.push_back("длина " + std::to_string(line.Length) + " байт");
    if (line.TrailingBlanks > 0) notes.push_back("пробелы в конце: " + std::to_string(line.TrailingBlanks));
    if (line.Break == TLineBreak::None) notes.push_back("без перевода строки в конце файла");
    if (line.Break == TLineBreak::Cr) notes.push_back("кончается одиночным CR");
    if (!notes.empty()) {
        text += " (";
        for (std::size_t i = 0; i < notes.size(); ++i) text += (i > 0 ? "; " : "") + notes[i];
        text += ")";
    }
    return text;
}

// The interpreter a script names on its first line, or empty.
std::string InterpreterOf(const std::string& path) {
    Platform::TFileDescriptor file;
    if (Platform::OpenForReading(path, file) != 0) return "";
    char buffer[256];
    const ssize_t n = Platform::ReadSome(file, buffer, sizeof buffer);
    // A count below 3 also takes in an empty file and a negative result, so the buffer is looked
    // at only when it holds the two marker bytes and something after them.
    if (n < 3 || buffer[0] != '#' || buffer[1] != '!') return "";
    std::string line(buffer + 2, static_cast<std::size_t>(n) - 2);
    // Without a line feed in the bytes read, find gives npos and the whole piece is kept, so a
    // longer first line is used as far as the buffer reached.
    line = line.substr(0, line.find('\n'));
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    // Keeps the first word and drops its arguments: "#! /usr/bin/env python3" gives
    // "/usr/bin/env". With no blank after the word the count is huge, and substr stops at the end
    // of the line.
    return line.substr(start, line.find_first_of(" \t", start) - start);
}

// Words the system error of a start that failed. "No such file" has two meanings, told apart by
// ProgramPresent: if the program itself is there, what is missing is the interpreter that should
// run it. That case must therefore be tested before the plain one.
std::string StartFailureText(const TTestDetail& detail, const std::string& programPath) {
    const int error = detail.Run.StartError;
    if (error == Platform::ErrorNoSuchFile && detail.ProgramPresent) {
        // The interpreter that the command for this program lacks is asked for first; the script's
        // own first line is read only when that gives no name. If neither does, the message goes
        // without one.
        std::string interpreter = CommandForProgram(programPath).MissingInterpreter;
        if (interpreter.empty()) interpreter = InterpreterOf(programPath);
        return interpreter.empty() ? "программа не запустилась: не найден её интерпретатор"
                                   : "программа не запустилась: не найден её интерпретатор " + interpreter;
    }
    if (error == Platform::ErrorNoSuchFile) return "программа не запустилась: файл не найден";
    if (error == Platform::ErrorNotExecutable)
        return "программа не запустилась: файл нельзя выполнять (нет права на выполнение)";
    if (error == Platform::ErrorNotAProgram)
        return "программа не запустилась: файл не является программой (неизвестный формат)";
    return "программа не запустилась: " + Platform::ErrorText(error);
}

// Drops the remainder: 1999 microseconds are 1 ms.
uint64_t Milliseconds(uint64_t us) { return us / 1000; }

// A crash on the stack's bound: the bound where it is known; on Windows,
// where it is not, the program's own link gave it.
std::string StackOverflowText(const TRunReport& run) {
    if (run.StackLimit == 0)
        return "переполнен стек (слишком глубокая рекурсия): его размер задаётся при сборке программы";
    // StackLimit is in bytes and MebibytesText takes KiB, hence the division: 8388608 gives 8192
    // KiB, shown as "8,0 МиБ".
    return "вероятно, переполнен стек (слишком глубокая рекурсия): стек программы ограничен " +
           MebibytesText(run.StackLimit / 1024);
}

}  // namespace

// Keeps printable ASCII and whole UTF-8 characters and escapes the rest, so that bytes which would
// not show can be told apart. The bytes 41 09 D0 42 come out as A\t\xD0B: D0 opens a two-byte
// sequence, but 42 does not continue it. Line feeds get the \x form too, so the result stays on
// one line.
std::string VisibleBytes(const std::string& bytes) {
    std::string out;
    char hex[8];
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\\') {
            // The backslash is doubled so that one in the data can't be taken for the start of an
            // escape made here.
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (const std::size_t length = c >= 0x80 ? Utf8SequenceAt(bytes, i) : 0; length > 0) {
            out.append(bytes, i, length);
            // Steps over the whole character and skips the single step at the end of the loop. A
            // byte that begins no valid sequence takes that single step, so decoding picks up
            // again at the very next byte.
            i += length;
            continue;
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
        ++i;
    }
    return out;
}

namespace {

// Each line of text, shown as VisibleBytes shows it, indented.
void AddTextLines(std::vector<std::string>& lines, const std::string& text) {
    // A final line feed adds no empty line, while an empty line in the middle is kept as bare
    // indentation: "a\r\n\nb\n" gives three lines. Empty text adds nothing.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Takes off the CR of a CRLF pair, which VisibleBytes would otherwise show as \x0D at the
        // end of each such line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back("  " + VisibleBytes(line));
        start = end + 1;
    }
}

// What an interaction showed: the interactor's word on a wrong answer,
// which side ended first, and the last lines each side sent.
void AddInteractionLines(std::vector<std::string>& lines, const TTestDetail& detail) {
    // Read without a test, so the caller must make sure that Interaction is set, as
    // ExplanationLines does.
    const TInteractionReport& interaction = *detail.Interaction;
    // The interactor's word is given only if no checker judged the answer; if one did,
    // ExplanationLines has already added the checker's report.
    if ((detail.Verdict == TVerdict::WrongAnswer || detail.Verdict == TVerdict::Points) && !detail.Checker &&
        detail.InteractorVerdict) {
        const TCheckerReport& said = *detail.InteractorVerdict;
        const std::string code = " (код " + std::to_string(said.ExitCode) + ")";
        switch (said.Outcome) {
            case TCheckerOutcome::Points:
                // Points is read without a test: a report with the Points outcome must carry a
                // value.
                lines.push_back("интерактор: частично верно, баллы " + PointsText(*said.Points) + code);
                break;
            case TCheckerOutcome::PresentationError:
                lines.push_back("интерактор: ошибка представления" + code);
                break;
            default:
                lines.push_back("интерактор: неправильный ответ" + code);
                break;
        }
        AddTextLines(lines, said.FirstLines);
        if (!said.Feedback.empty()) {
            lines.push_back("judgemessage.txt:");
            AddTextLines(lines, said.Feedback);
        }
    }
    lines.push_back(interaction.EndedFirst == TInteractionSide::Program ? "первой завершилась программа"
                                                                        : "первым завершился интерактор");
    const auto side = [&](const char* sent, const char* nothing, const std::vector<std::string>& sideLines,
                          uint64_t bytes) {
        // The byte total decides whether a side sent anything, not the list of lines, which holds
        // just the last of them.
        if (bytes == 0) {
            lines.push_back(nothing);
            return;
        }
        lines.push_back(std::string(sent) + " (всего " + std::to_string(bytes) + " байт), последние строки:");
        for (const std::string& line : sideLines) lines.push_back("  \"" + VisibleBytes(line) + "\"");
    };
    side("программа отправила", "программа ничего не отправила", interaction.ProgramLines, interaction.ProgramBytes);
    side("интерактор отправил", "интерактор ничего не отправил", interaction.InteractorLines,
         interaction.InteractorBytes);
}

}  // namespace

// Returns the lines for one test; for an OK verdict there are none. An empty outputFile means that
// the answer was read from standard output, and the wording changes with it. programPath is used
// only when the program did not start.
std::vector<std::string> ExplanationLines(const TTestDetail& detail, const std::string& programPath,
                                          const std::string& outputFile) {
    std::vector<std::string> lines;
    const bool standardIo = outputFile.empty();
    const std::string outputName = standardIo ? "стандартный вывод" : outputFile;
    if (detail.Verdict != TVerdict::Ok && !detail.TestName.empty())
        lines.push_back("файл теста: " + VisibleBytes(detail.TestName));
    const auto quote = [&](const std::string& text) { AddTextLines(lines, text); };
    switch (detail.Verdict) {
        case TVerdict::Ok:
            break;
        case TVerdict::NotRun:
            lines.push_back("не запускался: проверка остановлена раньше");
            break;
        case TVerdict::Points:
        case TVerdict::WrongAnswer: {
            // An interactive test is left out here: its program talks with the interactor, so an
            // absent output says nothing about the mistake.
            if (!detail.OutputPresent && !detail.Interaction)
                lines.push_back(standardIo ? "программа ничего не вывела" : "файл " + outputName + " не записан");
            if (detail.Checker) {
                const std::string code = " (код " + std::to_string(detail.Checker->ExitCode) + ")";
                switch (detail.Checker->Outcome) {
                    case TCheckerOutcome::Points:
                        lines.push_back("проверяющая программа: частично верно, баллы " +
                                        PointsText(*detail.Checker->Points) + code);
                        break;
                    case TCheckerOutcome::PresentationError:
                        lines.push_back("проверяющая программа: ошибка представления" + code);
                        break;
                    default:
                        lines.push_back("проверяющая программа: неправильный ответ" + code);
                        break;
                }
                quote(detail.Checker->FirstLines);
                if (!detail.Checker->Feedback.empty()) {
                    lines.push_back("judgemessage.txt:");
                    quote(detail.Checker->Feedback);
                }
            }
            if (detail.TokenDifference && detail.TokenDifference->Found) {
                const TTokenDifference& t = *detail.TokenDifference;
                const auto word = [](bool present, const std::string& text, bool cut, uint64_t line,
                                     const std::string& whose) {
                    // One side can run out of words while the other still has some; then there is
                    // no word to quote, and the message says which text ended sooner.
                    if (!present) return "нет слова: " + whose + " кончается раньше";
                    // Appended to the opening quote, not inserted before the
                    // text: GCC 12 sees an overlap that is none in "\"" + text.
                    std::string shown = "\"";
                    shown += VisibleBytes(text);
                    return shown + (cut ? "…" : "") + "\" (строка " + std::to_string(line) + ")";
                };
                lines.push_back("первое отличие: слово " + std::to_string(t.Index));
                lines.push_back("  ожидалось: " +
                                word(t.ExpectedPresent, t.Expected, t.ExpectedCut, t.ExpectedLine, "ответ"));
                lines.push_back("  получено:  " + word(t.ReceivedPresent, t.Received, t.ReceivedCut, t.ReceivedLine,
                                                       standardIo ? "вывод" : outputName));
            }
            // Leaves the switch, not the function, so the interaction lines below are still added.
            if (!detail.Difference || !detail.Difference->Found) break;
            const TLineDifference& d = *detail.Difference;
            // Column counts from 0 and the reader counts bytes from 1, so a difference in the
            // first byte is shown as byte 1. Line already counts from 1.
            lines.push_back("первое отличие: строка " + std::to_string(d.Line) + ", байт " +
                            std::to_string(d.Column + 1));
            lines.push_back("  ожидалось: " + SideText(d.Expected, d.Line, "ответ"));
            lines.push_back("  получено:  " + SideText(d.Received, d.Line, standardIo ? "вывод" : outputName.c_str()));
            if (d.ReceivedBreakBefore == TLineBreak::Cr && d.ExpectedBreakBefore != TLineBreak::Cr)
                lines.push_back("строка " + std::to_string(d.Line - 1) + " в " + outputName +
                                " кончается одиночным CR: он тоже перевод строки");
            break;
        }
        case TVerdict::RunTimeError:
            // The first match gives the reason, so the order counts. A program that did not start
            // has no ending to describe, and a folder over its limit is named even if the run also
            // ended by a signal, which alone would not tell why.
            if (detail.Run.StartError != 0) {
                lines.push_back(StartFailureText(detail, programPath));
            } else if (detail.Run.FolderOverLimit) {
                lines.push_back("файлы, которые программа сделала в своей папке, заняли больше " +
                                std::to_string(detail.FolderSizeLimit >> 20) + " МиБ: песочница её остановила");
            } else if (detail.Run.End.BySignal) {
                lines.push_back("программа завершена сигналом " + Platform::SignalName(detail.Run.End.Signal) + " (" +
                                Platform::SignalDescription(detail.Run.End.Signal) + ")");
                // The sandbox's bound on a written file is what sends it.
                if (detail.FileSizeLimit != 0 && Platform::SignalName(detail.Run.End.Signal) == "SIGXFSZ")
                    lines.push_back("файл, который пишет программа, не может быть больше " +
                                    std::to_string(detail.FileSizeLimit >> 20) + " МиБ");
            } else if (detail.Run.End.ProcessLimitPassed != 0) {
                lines.push_back("у программы стало больше " + std::to_string(detail.Run.End.ProcessLimitPassed) +
                                " процессов сразу: песочница её остановила");
            } else {
                lines.push_back("программа завершилась с кодом " + Platform::ExitCodeText(detail.Run.End.ExitCode));
            }
            // Added to the line above and not in its place, since a stack overflow is seen
            // together with a signal or an exit code.
            if (detail.Run.StackOverflow) lines.push_back(StackOverflowText(detail.Run));
            break;
        case TVerdict::TimeLimit:
            lines.push_back("лимит времени " + std::to_string(detail.TimeLimitMs) +
                            " мс исчерпан, программа остановлена");
            // With standard output there is no file that could be missing, so the line is left
            // out.
            if (!detail.OutputPresent && !standardIo) lines.push_back("файл " + outputName + " не записан");
            if (detail.Run.WaitingForConsole)
                lines.push_back("программа ждала стандартного ввода, а он пуст: входные данные лежат в файле " +
                                (detail.InputName.empty() ? std::string("input.txt") : detail.InputName));
            break;
        case TVerdict::MemoryLimit:
            lines.push_back("пиковая резидентная память " + MebibytesText(detail.Run.Usage.PeakRssKiB) +
                            " больше лимита " + std::to_string(detail.MemoryLimitMiB) + " МиБ");
            if (detail.Run.StackOverflow) lines.push_back(StackOverflowText(detail.Run));
            break;
    }
    // Comes after the switch so that the two sides of the talk follow the reason, whichever
    // failing verdict it was.
    if (detail.Interaction && detail.Verdict != TVerdict::Ok) AddInteractionLines(lines, detail);
    return lines;
}

std::string MebibytesText(uint64_t kib) {
    // Works in whole tenths of a MiB; adding 512, half the divisor, rounds to the nearest. 1536
    // KiB give 15872 / 1024 = 15, shown as "1,5 МиБ", and 52 KiB give 1, shown as "0,1 МиБ".
    const uint64_t tenths = (kib * 10 + 512) / 1024;
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " МиБ";
}

std::string FiguresText(const TTestDetail& detail) {
    const uint64_t user = Milliseconds(detail.Run.Usage.UserUs);
    const uint64_t system = Milliseconds(detail.Run.Usage.SystemUs);
    // The total is summed in microseconds before it is cut to milliseconds, so it can be larger
    // than the two parts shown: 1600 and 1700 give parts of 1 and 1 but a total of 3.
    return "процессор " + std::to_string(Milliseconds(detail.Run.Usage.UserUs + detail.Run.Usage.SystemUs)) +
           " мс (польз. " + std::to_string(user) + ", сист. " + std::to_string(system) + "), память " +
           MebibytesText(detail.Run.Usage.PeakRssKiB);
}
