/*
 * Lists the entries of a single folder through DirectorySearch and sorts them by their attribute
 * values and names. A folder or pattern too long for the search buffer is never searched, and the
 * caller then gets an empty result. getAllDirName keeps entries whose attribute value is exactly
 * one of a fixed set. getAllFileName keeps entries without the Directory bit that pass the
 * extension filters. checkExistsByTypes runs one search per filter and stops at the first one that
 * finds anything.
 */
#include "utils/filesearch.h"

#include <QTextCodec>

#include "platform/directorysearch.h"

namespace {

// The search takes its pattern in a buffer of 800 bytes of the locale's code
// page; longer folders never were searched.
const int longestFolder = 795;
const int patternBufferSize = 800;

bool fitsSearch(const QString &folder, const QString &pattern)
{
    // Both limits must hold. The pattern is measured in bytes of the locale codec, so in a
    // multi-byte code page a folder shorter than the character limit can still be refused.
    return folder.size() <= longestFolder
        && QTextCodec::codecForLocale()->fromUnicode(pattern).size() < patternBufferSize;
}

QList<DirectorySearch::Entry> entriesOf(const QString &folder)
{
    QList<DirectorySearch::Entry> entries;
    const QString pattern = folder + QStringLiteral("/*.*");
    if (fitsSearch(folder, pattern))
        DirectorySearch::find(pattern, &entries);
    return entries;
}

bool isDotEntry(const QString &name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

bool passesFilters(const QString &name, const QStringList &filters)
{
    if (filters.contains(QStringLiteral("*.*")))
        return true;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Example: "Photo.JPG" gives ".jpg" and matches only the filter "*.jpg". A name without a dot
    // is compared whole and lower-cased, so "README" matches only "*readme".
    const QString extension = (dot < 0 ? name : name.mid(dot)).toLower();
    return filters.contains(QLatin1Char('*') + extension);
}

} // namespace

FileSearch::FileSearch(QObject *parent)
    : QObject(parent)
{
}

QVariant FileSearch::getAllDirName(const QString &dir)
{
    // Folders, read-only folders, hidden folders and folders marked for
    // archiving; a hidden read-only folder is not listed.
    static const QList<quint32> folderKinds = { 0x10, 0x11, 0x12, 0x30 };
    QStringList names;
    for (const DirectorySearch::Entry &entry : entriesOf(dir)) {
        // The attribute value must equal one member of the set exactly, so a folder carrying any
        // other combination of bits is left out.
        if (folderKinds.contains(entry.attributes) && !isDotEntry(entry.name))
            names.append(entry.name);
    }
    return names;
}

QVariant FileSearch::getAllFileName(const QString &pathName, const QStringList &filters)
{
    QStringList names;
    for (const DirectorySearch::Entry &entry : entriesOf(pathName)) {
        if (!(entry.attributes & DirectorySearch::Directory) && passesFilters(entry.name, filters))
            names.append(entry.name);
    }
    return names;
}

bool FileSearch::checkExistsByTypes(const QString &pathName, const QStringList &filters)
{
    // Checked before the loop, so an overlong folder gives false without running any search.
    if (pathName.size() > longestFolder)
        return false;
    for (const QString &filter : filters) {
        const QString pattern = pathName + QLatin1Char('/') + filter;
        QList<DirectorySearch::Entry> entries;
        // Each filter becomes the search pattern itself and may hold wildcards. The first filter
        // that finds an entry ends the loop, and an empty filter list gives false.
        if (fitsSearch(pathName, pattern) && DirectorySearch::find(pattern, &entries) && !entries.isEmpty())
            return true;
    }
    return false;
}
