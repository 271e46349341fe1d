// The program's main routine: the results window first (so that it is the
// main window), then the setup window, shown modally with the current
// directory as the tests folder. OK runs the application's event loop, in
// which the results window shows itself and checks; anything else ends the
// program without ever showing the results window.

#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>

#include "platform/files.h"
#include "platform/process.h"
#include "ui/Application.h"
#include "ui/Unit1.h"
#include "ui/UnitMain.h"

int main(int argc, char** argv)
{
    // Qt takes its own options (-platform, -display, ...) from the command
    // line; the program itself reads none.
    TApplication application(argc, argv);  // titled "Ответомер v" and the version
    application.StopOnInterrupts();
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/otvetomer/otvetomer.png")));
    // Lets a desktop match the windows to the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("otvetomer"));

    // Created, not shown: it becomes visible only if the user confirms.
    Form2 = new TForm2;
    Form1 = new TForm1;
    Form1->Edit2->setText(QString::fromStdString(Platform::CurrentDirectory()));

    Form1->exec();

    int exitCode = 0;
    // An interrupt closes the setup window as Cancel would.
    if (Form1->Tag == 1 && Platform::InterruptSignal() == 0) {
        Form2->show();
        // Without a window manager (Xvfb, bare X servers) a shown window is
        // not activated, and the check starts on the first activation.
        Form2->activateWindow();
        exitCode = application.exec();
    }
    if (int signal = Platform::InterruptSignal(); signal != 0)
        exitCode = 128 + signal;
    // The windows go before the application object does.
    delete Form1;
    Form1 = nullptr;
    delete Form2;
    Form2 = nullptr;
    return exitCode;
}
