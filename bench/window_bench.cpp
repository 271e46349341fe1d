// The window program's check: the results window, shown as the program
// shows it, checking PROGRAM on the tests of TESTS_FOLDER. Prints the
// milliseconds per test from the window's first activation to the last
// line of its log. Usage: window_bench PROGRAM TESTS_FOLDER TEST_COUNT
// (QT_QPA_PLATFORM=offscreen unless a display is wanted).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "ui/Application.h"
#include "ui/Unit1.h"
#include "ui/UnitMain.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: window_bench PROGRAM TESTS_FOLDER TEST_COUNT\n");
        return 64;
    }
    const int tests = std::atoi(argv[3]);
    TApplication application(argc, argv);
    Form2 = new TForm2;
    Form1 = new TForm1;
    Form1->Edit1->setText(QString::fromLocal8Bit(argv[1]));
    Form1->Edit2->setText(QString::fromLocal8Bit(argv[2]));
    Form1->CheckBox1->setChecked(false);
    Form1->Tag = 1;

    QElapsedTimer timer;
    timer.start();
    Form2->show();
    Form2->activateWindow();
    // The check runs inside the first activation; the last line ends it.
    const QString closing = QStringLiteral("...проверка завершена");
    while (!Form2->Memo1->toPlainText().endsWith(closing)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (timer.elapsed() > 600000) {
            std::fprintf(stderr, "window_bench: the check did not end\n");
            return 1;
        }
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const int lines = Form2->Memo1->document()->blockCount();
    if (lines != tests + 4) {
        std::fprintf(stderr, "window_bench: %d log lines for %d tests\n", lines, tests);
        return 1;
    }
    std::printf("%.4f\n", ms / tests);
    delete Form1;
    delete Form2;
    return 0;
}
