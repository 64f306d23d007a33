#pragma once

#include <QString>

// Version resources of Windows program files (PE images).
class FileVersion
{
public:
    // The product version of the file's fixed version record as "a.b.c.d";
    // empty for any other file, or one without a version resource.
    static QString productVersion(const QString &path);
};
