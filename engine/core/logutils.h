#pragma once

#include <QObject>
#include <QString>

// The engine's two log files: the application log "data/vesk.elf" in the
// program folder and the update log that every copy of the update chain shares.
// Each entry opens, writes and closes its file, so it survives an immediate exit.
class LogUtils : public QObject
{
    Q_OBJECT
public:
    explicit LogUtils(QObject *parent = nullptr);

public slots:
    static void debug(const QString &message);
    static void info(const QString &message);
    static void update(const QString &message);
    static void warn(const QString &message);
    static void error(const QString &message);
    static void fatal(const QString &message);

private:
    static void writeLogLine(const QString &level, const QString &message);
};
