// The main routine of the widget tests that need no application object of
// ours: a plain QApplication on the offscreen platform, with Qt's texts in
// Russian as the program has them.

#include <gtest/gtest.h>

#include <QApplication>

#include "tests/ui/private_qt_folders.h"
#include "ui/QtRussian.h"

int main(int argc, char** argv) {
    // Widget tests never need a display; ctest sets this too, but test
    // discovery runs the program without ctest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TPrivateQtFolders folders;
    QApplication app(argc, argv);
    UseRussianForQt(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
