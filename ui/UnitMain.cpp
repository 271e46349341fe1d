#include "ui/UnitMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include "gui/saving_box.h"
#include "ui/OnScreen.h"
#include "ui/Unit1.h"

TForm2* Form2 = nullptr;

namespace {

// The desktop colour of the classic Windows scheme; the gauges' sector and
// outline. Fixed, so the gauges look the same on every desktop.
const QColor clBackground(0x3A, 0x6E, 0xA5);

// The window was laid out for a client area of 430 x 298 inside an outer
// frame of 438 x 325 (4-pixel borders, 23-pixel caption). Sizes are given
// for the client area here; the window manager adds its own frame.
const int kFrameWidth = 438 - 430;
const int kFrameHeight = 325 - 298;
const int kMinOuterWidth = 400;
const int kMinOuterHeight = 300;

// Right of the log: 5 pixels of gap, a 100-pixel gauge, 8 pixels of margin.
const int kLogRightGap = 113;
const int kGaugeRightOffset = 108;
const int kGaugeSize = 100;

const int kHintShowMs = 2500;

}  // namespace

// Marks the check as running for its whole length, also when it ends with
// an error. A close request that came meanwhile is carried out once the
// event loop has resumed, never inside the check, and after an error only
// once its box has been closed.
class TRunScope {
public:
    explicit TRunScope(TForm2& form) : Form(form) { Form.Running = true; }
    ~TRunScope()
    {
        Form.Running = false;
        if (Form.CloseRequested) {
            Form.CloseRequested = false;
            QMetaObject::invokeMethod(&Form, &TForm2::CloseWhenNoBoxIsOpen, Qt::QueuedConnection);
        }
    }
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

private:
    TForm2& Form;
};

TLogScrollBar::TLook TLogScrollBar::CurrentLook() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum()};
}

void TLogScrollBar::sliderChange(SliderChange change)
{
    // The arrows and the slider are all that a value, range or step change
    // can move; the base class repaints the whole bar for each.
    if (change != SliderOrientationChange) {
        if (Held) {
            ChangedWhileHeld = true;
            return;
        }
        if (EverPainted && CurrentLook() == Painted)
            return;
    }
    QScrollBar::sliderChange(change);
}

void TLogScrollBar::Release()
{
    Held = false;
    if (ChangedWhileHeld && (!EverPainted || !(CurrentLook() == Painted)))
        update();
    ChangedWhileHeld = false;
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent), Bar(new TLogScrollBar(Qt::Vertical, this))
{
    setVerticalScrollBar(Bar);
}

void TMemo::AppendLine(const QString& line)
{
    Bar->Hold();
    appendPlainText(line);
    Bar->Release();
}

void TLogScrollBar::paintEvent(QPaintEvent* event)
{
    Painted = CurrentLook();
    EverPainted = true;
    QScrollBar::paintEvent(event);
}

TForm2::TForm2(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Результаты проверки - Ответомер v" OTVETOMER_VERSION));
    const QColor clBtnFace = palette().color(QPalette::Button);
    QPalette face = palette();
    face.setColor(QPalette::Window, clBtnFace);
    setPalette(face);
    setAutoFillBackground(true);

    QFont formFont(QStringLiteral("MS Sans Serif"));
    formFont.setPixelSize(11);
    setFont(formFont);

    Memo1 = new TMemo(this);
    Memo1->setReadOnly(true);
    // Read-only, yet selectable from the keyboard too, so the log can be
    // copied with Ctrl+A, Ctrl+C.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setGeometry(0, 0, 317, 298);

    QFont gaugeFont(QStringLiteral("Arial"));
    gaugeFont.setPixelSize(16);
    gaugeFont.setBold(true);
    auto makeGauge = [&](int top, const QString& hint) {
        auto* gauge = new TGauge(this);
        gauge->setGeometry(322, top, kGaugeSize, kGaugeSize);
        gauge->SetProgress(45);
        gauge->SetForeColor(clBackground);
        gauge->SetBackColor(clBtnFace);
        gauge->SetColor(clBtnFace);
        gauge->setFont(gaugeFont);
        gauge->setToolTip(hint);
        // Shown 500 ms after the mouse rests (the application's style hint),
        // hidden again after 2.5 s.
        gauge->setToolTipDuration(kHintShowMs);
        return gauge;
    };
    sh1 = makeGauge(16, QStringLiteral("Показывает количество проверенных тестов"));
    sh2 = makeGauge(128, QStringLiteral("Показывает количество правильных ответов"));

    setMinimumSize(kMinOuterWidth - kFrameWidth, kMinOuterHeight - kFrameHeight);
    resize(430, 298);
    move(245, 157);
    KeepFrameOnScreen(*this, QSize(kFrameWidth, kFrameHeight));
    Memo1->setFocus();
}

void TForm2::calculate()
{
    if (Memo1->Tag > 0)
        return;
    // Before anything else: an activation that arrives while the check
    // processes events in TestFinished must already see the guard.
    Memo1->Tag = 1;

    TCheckSettings settings;
    settings.ProgramPath = Form1->Edit1->text().toStdString();
    settings.TestsFolder = Form1->Edit2->text().toStdString();
    settings.SaveAnswers = Form1->CheckBox1->isChecked();

    TRunScope running(*this);
    RunCheckTellingWhatWasNotSaved(settings, *this, Saving);
}

void TForm2::AnswerNotSaved(const TUnsavedAnswer& answer)
{
    Saving.AnswerNotSaved(answer);
}

void TForm2::JournalNotKept(const std::string& stateFolder, int error)
{
    Saving.JournalNotKept(stateFolder, error);
}

void TForm2::AddLogLine(const std::string& text)
{
    Memo1->AppendLine(QString::fromStdString(text));
}

void TForm2::SetTestCount(int32_t count)
{
    sh1->SetMaxValue(count);
}

void TForm2::TestFinished(int32_t number, int32_t correctSoFar)
{
    sh1->SetProgress(number);
    // Its new maximum and its new progress, painted once.
    sh2->SetMaxValueAndProgress(number, correctSoFar);
    // The only moment of the check at which the window is serviced.
    QCoreApplication::processEvents();
}

bool TForm2::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate)
        calculate();
    return handled;
}

void TForm2::resizeEvent(QResizeEvent* event)
{
    // The log fills the full height and grows with the width; the gauges
    // keep their size and top and stay at the same distance from the right.
    const int w = event->size().width();
    Memo1->setGeometry(0, 0, qMax(0, w - kLogRightGap), event->size().height());
    sh1->move(w - kGaugeRightOffset, sh1->y());
    sh2->move(w - kGaugeRightOffset, sh2->y());
    QWidget::resizeEvent(event);
}

void TForm2::CloseWhenNoBoxIsOpen()
{
    // The error of a check is shown in a modal box, whose own event loop
    // runs this; the window stays beside the box until the box is gone.
    if (QWidget* box = QApplication::activeModalWidget(); box && box != this) {
        connect(box, &QObject::destroyed, this, &TForm2::CloseWhenNoBoxIsOpen, Qt::QueuedConnection);
        return;
    }
    close();
}

void TForm2::closeEvent(QCloseEvent* event)
{
    if (Running) {
        // The check runs on to its end with the window on screen.
        CloseRequested = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
