#pragma once

#include <QList>
#include <QString>

// A directory search in the manner of the Windows C runtime: one folder, a
// wildcard pattern for the names, "." and ".." reported like other entries,
// and each entry's kind given as Windows file attribute bits.
class DirectorySearch
{
public:
    enum Attribute : quint32 {
        ReadOnly = 0x01, // the owner may not write it
        Hidden = 0x02, // the name starts with a dot
        Directory = 0x10,
        Archive = 0x20, // every file that is not a folder
    };

    struct Entry
    {
        QString name;
        quint32 attributes;
    };

    // The entries that match the last component of `pattern` ("*" and "?",
    // case ignored; "*.*" matches every name, as "x.*" matches "x") in the
    // folder that the rest of it names, in name order. False when the folder
    // cannot be read.
    static bool find(const QString &pattern, QList<Entry> *entries);
};
