#pragma once

#include <QObject>
#include <QScriptable>
#include <QString>

// Script utility object for files, folders and archives. One instance per
// script engine; every script method is static and all state is process-wide.
class FileUtils : public QObject, protected QScriptable
{
    Q_OBJECT
public:
    explicit FileUtils(QObject *parent = nullptr);
    ~FileUtils() override;

    // A relative name made absolute under the program folder; others unchanged.
    static QString appFilePath(const QString &name);
    // Existence of a path used as given (relative to the current directory).
    static bool pathExists(const QString &path);

public slots:
    // The program folder, computed once the application object exists.
    static QString getAppPath();
    static bool exists(const QString &fileName);
};
