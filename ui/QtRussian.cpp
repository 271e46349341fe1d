/*
 * Sets a Russian default locale, then hands Qt a translator loaded from its catalogue.
 */
#include "ui/QtRussian.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool UseRussianForQt(QCoreApplication& application) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // Stays in force even when the function returns false.
    QLocale::setDefault(russian);
    // Owned by the application; it stays installed for the program's life.
    auto* translator = new QTranslator(&application);
    if (!translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Never installed; otherwise it would linger as the application's child.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
