// Reading settings through IniConfig against CustomConfig (Qt's settings
// object kept open) on the same files of 40, 300 and 400 keys: getValue of
// every key in turn, and childGroups. A third column reads and parses the
// whole file at every call, as IniConfig once did to see other programs'
// changes. Goal: IniConfig at most twice CustomConfig. childGroups of
// CustomConfig's kind is that of the settings object CustomConfig keeps open.
#include "core/customconfig.h"
#include "core/inifileformat.h"
#include "core/sharedsettings.h"
#include "utils/iniconfig.h"

#include "script/scriptclasses.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScriptEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

const int keysPerSection = 10;

// A settings file as a till keeps it: sections of ten keys, texts and numbers.
QStringList writeSettingsFile(const QString &path, int keyCount)
{
    QByteArray text;
    QStringList keys;
    for (int i = 0; i < keyCount; ++i) {
        const QString section = QStringLiteral("Section%1").arg(i / keysPerSection, 2, 10, QLatin1Char('0'));
        if (i % keysPerSection == 0)
            text += "[" + section.toUtf8() + "]\n";
        const QString key = QStringLiteral("key%1").arg(i);
        text += key.toUtf8() + "=" + (i % 2 ? QByteArray::number(i * 7) : "前台打印机 " + QByteArray::number(i)) + "\n";
        keys << section + QLatin1Char('/') + key;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return keys;
}

// Best of five runs of calls calls, in nanoseconds a call.
double bestNanosPerCall(int calls, const std::function<qint64(int)> &call, qint64 *checksum)
{
    double best = -1;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        qint64 sum = 0;
        for (int i = 0; i < calls; ++i)
            sum += call(i);
        const double each = double(timer.nsecsElapsed()) / calls;
        *checksum += sum;
        if (best < 0 || each < best)
            best = each;
    }
    return best;
}

QSettings::SettingsMap readWhole(const QString &path)
{
    QSettings::SettingsMap map;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        IniFileFormat::read(file, map);
    return map;
}

void report(const char *what, int keyCount, double ini, double custom, double whole)
{
    std::printf("%-11s %3d keys  IniConfig %8.2f us  CustomConfig %8.2f us  ratio %5.2f (goal <= 2)  "
                "whole file read per call %8.2f us (%.0fx IniConfig)\n",
        what, keyCount, ini / 1000, custom / 1000, ini / custom, whole / 1000, whole / ini);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qint64 checksum = 0;
    for (const int keyCount : { 40, 300, 400 }) {
        const QString path = dir.filePath(QStringLiteral("settings%1.ini").arg(keyCount));
        const QStringList keys = writeSettingsFile(path, keyCount);
        if (keys.isEmpty())
            return 2;
        // A file written this moment is read again until the file clock has
        // moved past its last change; a till's settings are older than that.
        QThread::msleep(50);

        IniConfig ini;
        ini.createSetting(path);
        CustomConfig::setFileNameAndPath(path);
        if (ini.getValue(keys.last()) != CustomConfig::getValue(keys.last()).toString())
            return 3;
        const int calls = 20000;
        const double iniGet = bestNanosPerCall(
            calls, [&](int i) { return ini.getValue(keys.at(i % keys.size())).toString().size(); }, &checksum);
        const double customGet = bestNanosPerCall(
            calls, [&](int i) { return CustomConfig::getValue(keys.at(i % keys.size())).toString().size(); },
            &checksum);
        const double wholeGet = bestNanosPerCall(
            calls / 20, [&](int i) { return readWhole(path).value(keys.at(i % keys.size())).toString().size(); },
            &checksum);
        report("getValue", keyCount, iniGet, customGet, wholeGet);

        // The same calls as a script makes them, the call through the script
        // engine included.
        QScriptEngine engine;
        ScriptClasses::registerConversions(&engine);
        CustomConfig customObject;
        CustomConfig::setFileNameAndPath(path);
        engine.globalObject().setProperty(QStringLiteral("ini"), engine.newQObject(&ini));
        engine.globalObject().setProperty(QStringLiteral("custom"), engine.newQObject(&customObject));
        engine.globalObject().setProperty(QStringLiteral("keys"), qScriptValueFromSequence(&engine, keys));
        const auto scriptLoop = [&](const QString &object) {
            QScriptValue loop = engine.evaluate(QStringLiteral(
                "(function (n) { var sum = 0; for (var i = 0; i < n; ++i) sum += String(%1.getValue(keys[i % "
                "keys.length])).length; return sum; })")
                                                    .arg(object));
            return bestNanosPerCall(
                       1,
                       [&](int) {
                           return qint64(
                               loop.call(QScriptValue(), QScriptValueList() << QScriptValue(calls)).toNumber());
                       },
                       &checksum)
                / calls;
        };
        const double scriptIni = scriptLoop(QStringLiteral("ini"));
        const double scriptCustom = scriptLoop(QStringLiteral("custom"));
        std::printf("getValue    %3d keys, called from a script: IniConfig %.2f us, CustomConfig %.2f us, ratio %.2f\n",
            keyCount, scriptIni / 1000, scriptCustom / 1000, scriptIni / scriptCustom);

        // CustomConfig has no childGroups: the same settings object it keeps open.
        const std::unique_ptr<QSettings> custom(SharedSettings::openIni(path));
        const double iniGroups = bestNanosPerCall(
            calls, [&](int) { return ini.childGroups().size(); }, &checksum);
        const double customGroups = bestNanosPerCall(
            calls, [&](int) { return custom->childGroups().size(); }, &checksum);
        const double wholeGroups = bestNanosPerCall(
            calls / 20,
            [&](int) {
                QStringList groups;
                const QSettings::SettingsMap map = readWhole(path);
                for (auto it = map.cbegin(); it != map.cend(); ++it) {
                    const QString group = it.key().section(QLatin1Char('/'), 0, 0);
                    if (groups.isEmpty() || groups.last() != group)
                        groups << group;
                }
                return qint64(groups.size());
            },
            &checksum);
        report("childGroups", keyCount, iniGroups, customGroups, wholeGroups);
        // Set anew for the next file: the path is only stored while it is empty.
        CustomConfig::setFileNameAndPath(QString());
    }
    return checksum == 0 ? 1 : 0;
}
