#pragma once
// The compilers of a class check: which command turns a source of each
// known extension into a program, and how that program is started.

#include <string>
#include <vector>

// One language. In the words of the commands, {src} stands for the source
// file, {exe} for the program to make, {dir} for the solution's working
// folder and {name} for the source's name without its extension.
struct TCompiler {
    std::string Extension;             // ".cpp": lower case, with the dot
    std::string Language;              // "C++"
    std::vector<std::string> Compile;  // the compiler first, looked up on PATH; empty: nothing to compile
    // Empty: {exe} is the program. One word: the file the check is given
    // as its program (in the working folder unless a full path), which it
    // runs by its interpreter where it has one (.py, .class, .jar). More
    // words: a command, started by a launcher made for it.
    std::vector<std::string> Run;
};

// The built-in table: gcc, g++, fpc, python3 (byte code), javac, and a
// .jar as it is.
std::vector<TCompiler> DefaultCompilers();

// Reads a table of compilers, one line each:
//   EXTENSION LANGUAGE COMPILE-COMMAND [=> RUN-COMMAND]
// words separated by blanks; "#" starts a comment line. A line replaces
// the table's entry of its extension or adds one; a compile command "-"
// compiles nothing (a run command is then needed). Returns an empty string,
// or what is wrong ("line 3: ...").
std::string ReadCompilerTable(const std::string& text, std::vector<TCompiler>& table);

// The entry for a file name by its extension (in any letter case), or
// nullptr.
const TCompiler* CompilerFor(const std::vector<TCompiler>& table, const std::string& fileName);

// The words with {src}, {exe}, {dir} and {name} put in.
std::vector<std::string> CommandFor(const std::vector<std::string>& words, const std::string& source,
                                    const std::string& program, const std::string& folder, const std::string& name);

// The table as the help shows it, one line per extension.
std::string CompilerTableText(const std::vector<TCompiler>& table);
