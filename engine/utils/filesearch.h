#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>

// Folder listings by directory search: one folder, no recursion, entries told
// apart by their attribute values. One instance per script engine; every
// method is static.
class FileSearch : public QObject
{
    Q_OBJECT
public:
    explicit FileSearch(QObject *parent = nullptr);

public slots:
    static QVariant getAllDirName(const QString &dir);
    // Files whose lower-cased extension is listed as "*" + extension, or all
    // files when the filters hold "*.*".
    static QVariant getAllFileName(const QString &pathName, const QStringList &filters);
    static bool checkExistsByTypes(const QString &pathName, const QStringList &filters);
};
