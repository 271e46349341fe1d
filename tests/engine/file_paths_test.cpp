// The folder of a saved answer and the joins of a package's folder and
// the names in its description, on each platform's separators.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/file_paths.h"
#include "tests/support/test_support.h"

using namespace TestSupport;

namespace {

struct TFolderCase {
    std::string Path, Folder;
};

TEST(FilePaths, FolderOfFileIsWithoutItsLastSeparator) {
    const std::vector<TFolderCase> posix = {
        {"/t/ВашиОтветы/Ans_1.txt", "/t/ВашиОтветы"},
        {"t/Ans_1.txt", "t"},
        {"Ans_1.txt", ""},
        {"/t//Ans_1.txt", "/t/"},
        {"C:\\t\\Ans_1.txt", ""},
    };
    const std::vector<TFolderCase> windows = {
        {"C:\\t\\ВашиОтветы\\Ans_1.txt", "C:\\t\\ВашиОтветы"},
        {"C:/t/Ans_1.txt", "C:/t"},
        {"C:\\t/x\\Ans_1.txt", "C:\\t/x"},
        {"Ans_1.txt", ""},
        {"\\\\srv\\share\\Ans_1.txt", "\\\\srv\\share"},
    };
    for (const TFolderCase& c : OnWindows ? windows : posix) EXPECT_EQ(FolderOfFile(c.Path), c.Folder) << c.Path;
}

struct TJoinCase {
    std::string Folder, Name, Path;
};

TEST(FilePaths, JoinPathWritesOneSeparatorOfThePlatform) {
    const std::vector<TJoinCase> posix = {
        {"/p", "check.cpp", "/p/check.cpp"},
        {"/p/", "check.cpp", "/p/check.cpp"},
        {"/p", "files/interactor.cpp", "/p/files/interactor.cpp"},
        {"/", "p", "/p"},
        {"p", "a\\b", "p/a\\b"},
    };
    const std::vector<TJoinCase> windows = {
        {"C:\\p", "check.cpp", "C:\\p\\check.cpp"},
        {"C:\\p\\", "check.cpp", "C:\\p\\check.cpp"},
        {"C:/p/", "check.cpp", "C:/p/check.cpp"},
        {"C:\\p", "files/interactor.cpp", "C:\\p\\files\\interactor.cpp"},
        {"C:", "p", "C:p"},
    };
    for (const TJoinCase& c : OnWindows ? windows : posix)
        EXPECT_EQ(JoinPath(c.Folder, c.Name), c.Path) << c.Folder << " + " << c.Name;
}

}  // namespace
