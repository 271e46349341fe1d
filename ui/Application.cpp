#include "ui/Application.h"

#include <exception>

#include <QMessageBox>
#include <QProxyStyle>
#include <QSocketNotifier>

#include "engine/errors.h"
#include "platform/process.h"

namespace {

// Hints show after the mouse has rested 500 ms on a control.
class THintStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 500;
        if (hint == SH_ToolTip_FallAsleepDelay)
            return 2500;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), FTitle(QStringLiteral("Ответомер v0.5"))
{
    setStyle(new THintStyle);  // the application takes ownership
}

void TApplication::StopOnInterrupts()
{
    Platform::InstallInterruptHandlers();
    const int descriptor = Platform::InterruptDescriptor();
    if (descriptor < 0)
        return;
    // Between checks nothing else would notice the signal. During a check
    // this fires only inside TestFinished; the check itself then stops at
    // the start of the next run.
    auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [notifier] {
        notifier->setEnabled(false);  // the descriptor stays readable
        QCoreApplication::exit(128 + Platform::InterruptSignal());
    });
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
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

void TApplication::ShowErrorBox(const QString& text)
{
    // No parent: the box is application-modal and stays up even if the
    // window whose handler failed goes away meanwhile.
    QMessageBox::critical(nullptr, FTitle, text);
}
