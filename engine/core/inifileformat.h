#pragma once

#include <QSettings>
#include <QVariant>

class QIODevice;

// The engine's INI files (vesk.cfg, data/user.cfg, the INI files of scripts)
// in Qt's INI syntax, read by a reader of our own. Qt's reader loads a value
// written as "@Variant(...)" or "@DateTime(...)" with QDataStream, which
// allocates whatever length the file names before it checks that the bytes
// are there: one hostile value ends the process. Here such a value is loaded
// only when it holds plain data (texts, numbers, dates, lists and maps of
// them) whose every length fits the bytes it has; any other one reads as the
// text the file holds. Writing goes through Qt's own INI writer, so the files
// keep Qt's format and Qt's programs can read them.
class IniFileFormat
{
public:
    // The format to open a QSettings with.
    static QSettings::Format format();

    static bool read(QIODevice &device, QSettings::SettingsMap &map);
    static bool write(QIODevice &device, const QSettings::SettingsMap &map);

    // Sets one key in the file's bytes and keeps every other byte as it was:
    // values another program wrote (in a form this reader does not load, or
    // in another codec), comments and order stay. The key's last line takes
    // the new value; a new key goes into its section in Qt's order. False
    // when the value cannot be written. A key or section name beyond ASCII
    // is written as UTF-8 text, as a person editing the file writes it; the
    // reader takes that and Qt's escapes alike.
    static bool setValueIn(QByteArray &data, const QString &key, const QVariant &value);

    // Sets one key in the file as setValueIn does, in the file's own
    // encoding: a file an editor saved in GBK or UTF-16 stays GBK or UTF-16,
    // with its mark and its line ends. The write goes to a temporary file
    // renamed into place, under the lock Qt's settings take for the file.
    // False, with the reason in the log, when the encoding cannot be told
    // for sure or the value cannot be written in it: nothing is written then.
    static bool setValueInFile(const QString &path, const QString &key, const QVariant &value);

    // A key as Qt's settings take it: no empty sections, no slash at either end.
    static QString normalizedKey(const QString &key);

    // One value text, after the INI escapes are undone, as the reader loads it.
    static QVariant valueOf(const QString &text);
};
