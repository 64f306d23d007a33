#pragma once

// Reads what the engine appends to its application log "data/vesk.elf" in the
// program folder during a test, and removes the log files a test created.

#include <QFile>
#include <QFileInfo>
#include <QString>

#include "utils/fileutils.h"

class AppLogTail
{
public:
    AppLogTail()
        : path(FileUtils::appFilePath(QStringLiteral("data/vesk.elf")))
        , start(QFileInfo(path).size())
    {
    }

    QString newText() const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        file.seek(start);
        return QString::fromUtf8(file.readAll());
    }

    void skip() { start = QFileInfo(path).size(); }

private:
    QString path;
    qint64 start;
};
