#pragma once
// Qt keeps settings (the file dialog's history, in QtProject.conf), caches
// and runtime files in the XDG folders of the user. A test program that
// starts Qt points them at folders of its own, made before the application
// object and removed when the program ends, so that a test run never reads
// or changes the user's.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class TPrivateQtFolders {
public:
    TPrivateQtFolders() {
        const struct {
            const char* Variable;
            const char* Folder;
        } folders[] = {{"XDG_CONFIG_HOME", "config"},
                       {"XDG_CACHE_HOME", "cache"},
                       {"XDG_DATA_HOME", "data"},
                       {"XDG_STATE_HOME", "state"},
                       {"XDG_RUNTIME_DIR", "runtime"}};
        for (const auto& f : folders) {
            const QString path = Dir.filePath(QString::fromLatin1(f.Folder));
            QDir().mkpath(path);
            // As XDG_RUNTIME_DIR must be; the others do not mind.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv(f.Variable, QFile::encodeName(path));
        }
    }

private:
    QTemporaryDir Dir {QDir::tempPath() + QStringLiteral("/otvetomer-qt-XXXXXX")};
};
