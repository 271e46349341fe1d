#pragma once
// Qt's own texts (the buttons and labels of the file dialogs and message
// boxes, the context menus of the text fields) in Russian, whatever the
// desktop's language: the program's own texts are Russian throughout.

class QCoreApplication;

// Installs Qt's Russian catalogue, from Qt's translations folder, into the
// application, and makes Russian the default locale for the dates and sizes
// the dialogs format. False when the catalogue is not installed: Qt's texts
// then stay English.
bool UseRussianForQt(QCoreApplication& application);
