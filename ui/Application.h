#pragma once
// The application object: its title, and the standard error box for an
// error that escapes an event handler.

#include <QApplication>
#include <QString>

class TApplication : public QApplication {
    Q_OBJECT
public:
    // Sets the title "Ответомер v" and the version, the hint delays of the
    // windows and Qt's own texts in Russian. Without a display it prints
    // why and ends the program with status 1.
    TApplication(int& argc, char** argv);

    // The application's title: the caption of the error box. Kept apart
    // from Qt's applicationDisplayName, which the X11 platform would append
    // to every window caption.
    QString Title() const { return FTitle; }
    void SetTitle(const QString& title) { FTitle = title; }

    // Makes SIGINT, SIGTERM and SIGHUP end the program cleanly: a running
    // program under test is killed and its test's files are put back before
    // the program ends, with the exit status 128 + the signal's number.
    void StopOnInterrupts();

    // Delivers the event; an exception that leaves the receiver's handler
    // is caught here and shown in the error box, its message with a full
    // stop where one is missing, so that it never crosses Qt's event loop.
    // The event then counts as not handled. An interrupted check shows no
    // box: the program ends.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    // The error box: a critical message box captioned with Title(), its one
    // button "ОК". Modal for the whole application; returns when the user
    // has closed it, with the window that was active before active again.
    void ShowErrorBox(const QString& text);

    QString FTitle;
};
