#pragma once
// Test files named by patterns, as public archives name them: "#.in" and
// "#.out", "01" and "01.a", "0-frog.in" and "0-frog.ok". A pattern is a
// file name in the tests folder with one run of "#" for the test number
// (one "#": plain decimal; more: at least that many digits, with leading
// zeros) and at most one "*" for a name part, which is the same in a
// test's input and answer.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/test_folder.h"

struct TTestLayout {
    std::string Input;    // e.g. "#.in"
    std::string Answer;   // e.g. "#.out"
    // "IN:ANS", as written on a command line.
    std::string Text() const { return Input + ":" + Answer; }
};

// Reads "IN:ANS". False when it is not two patterns of the form above,
// both with a "*" or neither, and different.
bool ParseTestLayout(const std::string& text, TTestLayout& layout);

// The layouts looked for when a folder holds neither test_1.txt nor
// testinfo.txt, in the order they are tried.
const std::vector<TTestLayout>& CommonLayouts();

// The first of CommonLayouts whose test 0 or 1 stands in the folder with
// its answer, when the folder holds neither test_1.txt nor testinfo.txt.
std::optional<TTestLayout> FindLayout(const std::string& folder);

// Loads the test set of a folder whose files follow layout: numbered from
// 0 when test 0 is there, else from 1, counted up to the first number
// without an input; the time limit from testinfo.txt when it is present
// (its count is not used). Throws EInOutError for testinfo.txt, and
// ELayoutError when two inputs have one number.
TTestSet LoadTestSet(const std::string& folder, const TTestLayout& layout);

class ELayoutError : public std::runtime_error {
public:
    explicit ELayoutError(const std::string& message) : std::runtime_error(message) {}
};
