#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The program folder and the files every layer reads from it: paths, plain
// text files, and members of the archives the program ships in.
class AppFiles
{
public:
    AppFiles() = delete;

    // The program folder, computed once the application object exists.
    static QString getAppPath();
    // A relative name made absolute under the program folder; others unchanged.
    static QString appFilePath(const QString &name);
    // Existence of a path used as given (relative to the current directory).
    static bool pathExists(const QString &path);
    // A whole text file in the locale's code page; empty when unreadable.
    static QString readAllText(const QString &fileName);

    // Archive log of every archive operation, under the program folder.
    static QString archiveLogPath();
    // Runs a 7-Zip command (arguments, never a command line); 0 means success,
    // 1 when no archive program is available. Failures are logged.
    static int runArchiveCommand(const QStringList &arguments);
    // Reads one member of an archive into bytes. True when bytes holds the
    // whole member; a member of zero bytes is read as an empty array.
    static bool extractToMemory(const QString &archiveName, const QString &memberName, QByteArray &bytes);
};
