#include "ui/Unit1.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QFocusEvent>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "ui/BrowseDialogs.h"
#include "ui/OnScreen.h"

TForm1* Form1 = nullptr;

namespace {

const char* const ProgramPlaceholder = "Имя программы";
const char* const FolderPlaceholder = "Папка с тестами";
// Hints are shown after the mouse has rested 500 ms and hidden after 2500 ms;
// the delay is the application's style hint, the duration is per control.
constexpr int HintDurationMs = 2500;

QLineEdit* MakeField(QWidget* parent, const QRect& geometry, const char* text, const char* hint)
{
    auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
    edit->setGeometry(geometry);
    edit->setReadOnly(true);
    edit->setToolTip(QString::fromUtf8(hint));
    edit->setToolTipDuration(HintDurationMs);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const QRect& geometry, const char* caption)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setGeometry(geometry);
    return button;
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QString::fromUtf8("Ответомер"));
    setWindowIcon(QIcon(QStringLiteral(":/otvetomer/otvetomer.png")));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);

    // Created in tab order: Edit1, Button1, Edit2, Button2, CheckBox1, Button3.
    Edit1 = MakeField(this, {8, 16, 225, 21}, ProgramPlaceholder,
                      "Введите имя программы, которую вы хотите проверить.");
    Button1 = MakeButton(this, {240, 16, 121, 25}, "Обзор...");
    Edit2 = MakeField(this, {8, 48, 225, 21}, FolderPlaceholder, "Введите имя папки, содержащей тесты.");
    Button2 = MakeButton(this, {240, 48, 121, 25}, "Обзор...");
    CheckBox1 = new QCheckBox(QString::fromUtf8("Сохранить ответы программы"), this);
    CheckBox1->setGeometry(8, 80, 200, 17);
    CheckBox1->setToolTipDuration(HintDurationMs);
    // "ОК" in Cyrillic letters.
    Button3 = MakeButton(this, {240, 104, 121, 25}, "ОК");
    Button3->setDefault(true);
    Button4 = MakeButton(this, {112, 104, 121, 25}, "Отмена");
    // Never a tab stop, but a click still focuses it.
    Button4->setFocusPolicy(Qt::ClickFocus);

    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Edit2);
    setTabOrder(Edit2, Button2);
    setTabOrder(Button2, CheckBox1);
    setTabOrder(CheckBox1, Button3);

    OpenDialog1.Title = QString::fromUtf8("Выберите файл программы");

    // Files and folders dropped anywhere on the window are the window's:
    // the read-only fields would refuse them anyway.
    setAcceptDrops(true);
    Edit1->setAcceptDrops(false);
    Edit2->setAcceptDrops(false);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);

    for (QWidget* control : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Button1),
                             static_cast<QWidget*>(Edit2), static_cast<QWidget*>(Button2),
                             static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(Button3),
                             static_cast<QWidget*>(Button4), static_cast<QWidget*>(this)})
        control->installEventFilter(this);

    setFixedSize(372, 136);
    move(215, 261);
    // Borders and caption as on the desktop the window was designed for.
    KeepFrameOnScreen(*this, QSize(8, 27));
    Edit1->setFocus();

    FormCreate();
}

void TForm1::FormCreate()
{
    CheckBox1->setToolTip(QString::fromUtf8(" При установленном флажке,\r\n"
                                            " результаты работы вашей программы\r\n"
                                            " будут сохранены в папке: \\ВашиОтветы\\ "));
}

void TForm1::Button1Click()
{
    if (Edit2->text() != QString::fromUtf8(FolderPlaceholder))
        OpenDialog1.InitialDir = Edit2->text();

    TFileRequest request;
    request.Title = OpenDialog1.Title;
    request.InitialDir = OpenDialog1.InitialDir;
    request.InitialFile = OpenDialog1.FileName;
    const QString programs = QString::fromUtf8("Программы (*)");
    request.Filters = {programs, QString::fromUtf8("Все файлы (*)")};
    request.FilterIndex = 0;
    request.ExecutableFilters = {programs};

    const std::optional<QString> chosen = AskForFile(this, request);
    if (!chosen)
        return;
    OpenDialog1.FileName = *chosen;
    Edit1->setText(*chosen);
}

void TForm1::Button2Click()
{
    const QString folder = Edit2->text();
    const std::optional<QString> chosen = AskForFolder(this, QStringLiteral("Select Directory"), folder);
    if (chosen)
        Edit2->setText(*chosen);
}

void TForm1::Button3Click()
{
    Tag = 1;
    close();
}

void TForm1::Button4Click()
{
    close();
}

namespace {

// The local files and folders of a drag, as full paths.
QStringList DroppedPaths(const QMimeData* data)
{
    QStringList paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.push_back(url.toLocalFile());
    return paths;
}

}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QStringList paths = DroppedPaths(event->mimeData());
    if (paths.isEmpty())
        return;
    bool programTaken = false, folderTaken = false;
    for (QString path : paths) {
        if (QFileInfo(path).isDir()) {
            // As the folder dialog gives it: only the root ends with "/".
            while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
                path.chop(1);
            if (!folderTaken)
                Edit2->setText(path);
            folderTaken = true;
        } else {
            if (!programTaken) {
                OpenDialog1.FileName = path;
                Edit1->setText(path);
            }
            programTaken = true;
        }
    }
    event->acceptProposedAction();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The focused button, else OK. With Shift, Ctrl or Alt held
            // nothing happens, also on a button, which Qt would click.
            if (plain) {
                if (auto* button = qobject_cast<QPushButton*>(watched))
                    button->click();
                else
                    Button3->click();
            }
            return true;
        case Qt::Key_Escape:
            // Cancel goes through its button, not straight to reject().
            if (plain)
                Button4->click();
            return true;
        default:
            break;
        }
    } else if (event->type() == QEvent::FocusIn && (watched == Edit1 || watched == Edit2)) {
        // A line edit selects its whole text when Tab brings the focus;
        // these fields keep their selection as it is. Deliver the focus
        // under a reason that does not select.
        const auto* focus = static_cast<QFocusEvent*>(event);
        if (focus->reason() == Qt::TabFocusReason || focus->reason() == Qt::BacktabFocusReason) {
            QFocusEvent plainFocus(QEvent::FocusIn, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(watched, &plainFocus);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
