#include "core/customconfig.h"

#include "core/appfiles.h"
#include "core/scriptconversion.h"
#include "core/sharedsettings.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex &pathMutex()
{
    static QMutex mutex;
    return mutex;
}

QString &chosenPath()
{
    static QString path;
    return path;
}

QString chosenFile()
{
    QMutexLocker locker(&pathMutex());
    return chosenPath().isEmpty() ? QString() : AppFiles::appFilePath(chosenPath());
}

// Before a path is chosen there is no file: reads are empty, writes dropped.
SharedSettings &customSettings()
{
    static SharedSettings settings(chosenFile);
    return settings;
}

} // namespace

// A new engine forgets the chosen path but keeps the file open for the engines
// that already use it.
CustomConfig::CustomConfig(QObject *parent)
    : QObject(parent)
{
    QMutexLocker locker(&pathMutex());
    chosenPath().clear();
}

void CustomConfig::setValue(const QString &key, const QVariant &value)
{
    customSettings().setValue(key, ScriptConversion::fromScript(value));
}

QVariant CustomConfig::getValue(const QString &key)
{
    return customSettings().value(key);
}

QString CustomConfig::getFileNameAndPath()
{
    QMutexLocker locker(&pathMutex());
    return chosenPath();
}

// Settings still open on another file (opened before any path was chosen, or
// under a path a new engine forgot) are closed too, so reads and writes never
// go to a file other than the one just chosen.
void CustomConfig::setFileNameAndPath(const QString &filenamepath)
{
    {
        QMutexLocker locker(&pathMutex());
        const bool unchanged = chosenPath().isEmpty() && filenamepath.isEmpty();
        chosenPath() = filenamepath;
        if (unchanged)
            return;
    }
    customSettings().closeUnlessOpenOn(filenamepath.isEmpty() ? QString() : AppFiles::appFilePath(filenamepath));
}
