#pragma once

#include <QString>

// Where the update chain keeps its files, and how versions are ordered.
// An installation holds its downloads under "data/update/<product>/<version>";
// only that exact tail is ever cut off a folder, so an installation that
// itself lies under a folder named "data" is found correctly.
class UpdatePaths
{
public:
    UpdatePaths() = delete;

    // The installation that folder belongs to: folder without a trailing
    // "/data/update", "/data/update/<product>" or "/data/update/<product>/<version>";
    // folder itself when it has none of these tails.
    static QString installationFolder(const QString &folder);
    // True when folder ends in "/data/update/<product>/<version>".
    static bool isVersionFolder(const QString &folder);
    // True when path is updateFolder or lies inside it (no ".." tricks).
    static bool isInside(const QString &path, const QString &updateFolder);

    // A version name is two or more parts of decimal digits joined by ".".
    static bool isVersionName(const QString &name);
    // The version of product that the last update put into installation, as
    // recorded then ("" when none was recorded, or for another product). A
    // package is applied only when it is newer.
    static QString installedVersion(const QString &installation, const QString &product);
    static bool recordInstalledVersion(const QString &installation, const QString &product, const QString &version);

    // Numeric comparison, part by part ("1.10" is newer than "1.9"; a
    // missing part counts as 0). Negative, 0 or positive like strcmp.
    static int compareVersions(const QString &a, const QString &b);
};
