#include "ui/Application.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QSocketNotifier>

#include "engine/errors.h"
#include "gui/windows.h"
#include "platform/process.h"
#include "ui/QtRussian.h"

namespace {

// Hints show after the mouse has rested kHintDelayMs on a control; within
// as long as one is shown, the next one shows at once.
class THintStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ToolTip_WakeUpDelay) return kHintDelayMs;
        if (hint == SH_ToolTip_FallAsleepDelay) return kHintShownMs;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QtMessageHandler QtsOwnHandler = nullptr;

// While the application object is being made, Qt's fatal error is the
// platform's refusal: no display to connect to. Qt would abort (a core
// dump, status 134); the program says what is wrong and ends instead.
void OnStartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        QtsOwnHandler(type, context, message);
        return;
    }
    // Qt's own text advises reinstalling, which would not help.
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        std::fputs("otvetomer: no display to open the windows on (DISPLAY is not set).\n", stderr);
    else
        std::fprintf(stderr, "otvetomer: cannot open the windows on the display \"%s\".\n", display.constData());
    std::fputs("Start it on a desktop; to check without windows use otvetomer-cli.\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

// Runs before QApplication's constructor, which is where Qt connects to
// the display; argc passes through unchanged.
int& BeforeConnecting(int& argc) {
    QtsOwnHandler = qInstallMessageHandler(OnStartupMessage);
    return argc;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(BeforeConnecting(argc), argv), FTitle(QString::fromUtf8(kApplicationTitle)) {
    qInstallMessageHandler(QtsOwnHandler);
    setStyle(new THintStyle);  // the application takes ownership
    UseRussianForQt(*this);
}

void TApplication::StopOnInterrupts() {
    Platform::InstallInterruptHandlers();
    const int descriptor = Platform::InterruptDescriptor();
    if (descriptor < 0) return;
    // Between checks nothing else would notice the signal. During a check
    // this fires only inside TestFinished; the check itself then stops at
    // the start of the next run.
    auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [notifier] {
        notifier->setEnabled(false);  // the descriptor stays readable
        QCoreApplication::exit(128 + Platform::InterruptSignal());
    });
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    QString text;
    try {
        return QApplication::notify(receiver, event);
    } catch (const ECheckInterrupted& interrupted) {
        // The program under test is gone and the files are back in place.
        QCoreApplication::exit(128 + interrupted.Signal);
        return false;
    } catch (const std::exception& error) {
        text = QString::fromStdString(WithFullStop(error.what()));
    } catch (...) {
        // Not one of ours; still it must not reach Qt.
        text = QStringLiteral("Unknown error.");
    }
    // Shown after the handler is left: the box runs an event loop of its
    // own, which is better not nested inside a catch block.
    ShowErrorBox(text);
    return false;
}

void TApplication::ShowErrorBox(const QString& text) {
    // The window that was active gets the focus back afterwards. A window
    // manager would see to that; without one (a bare X server) nobody does.
    const QPointer<QWidget> active = activeWindow();
    {
        // No parent: the box is application-modal and stays up even if the
        // window whose handler failed goes away meanwhile.
        QMessageBox box(QMessageBox::Critical, FTitle, text, QMessageBox::Ok);
        // Qt's Russian catalogue keeps the Latin "OK"; the program's own
        // buttons spell it in Cyrillic.
        box.button(QMessageBox::Ok)->setText(QStringLiteral("ОК"));
        box.exec();
    }
    if (active && active->isVisible()) active->activateWindow();
}
