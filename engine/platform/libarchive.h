#pragma once

// The libarchive functions the engine reads archives and workbooks with,
// bound at the first use. Packages are read without it (sevenzipreader.h);
// linked in, it and the dozen libraries it brings (XML, compressors,
// cryptography, ACLs) would be mapped and relocated at every start.

#include <archive.h>
#include <archive_entry.h>

#include <QByteArray>
#include <QString>

#include <memory>

namespace LibArchive {

struct Functions
{
    decltype(&archive_read_new) readNew = nullptr;
    decltype(&archive_read_free) readFree = nullptr;
    decltype(&archive_read_support_format_7zip) supportFormat7zip = nullptr;
    decltype(&archive_read_support_format_zip) supportFormatZip = nullptr;
    decltype(&archive_read_open_filename) openFilename = nullptr;
    decltype(&archive_read_next_header) nextHeader = nullptr;
    decltype(&archive_read_data) readData = nullptr;
    decltype(&archive_error_string) errorString = nullptr;
    decltype(&archive_entry_pathname_utf8) entryPathnameUtf8 = nullptr;
    decltype(&archive_entry_pathname) entryPathname = nullptr;
    decltype(&archive_entry_size_is_set) entrySizeIsSet = nullptr;
    decltype(&archive_entry_size) entrySize = nullptr;
    // False when the library or one of the functions is missing; then
    // loadError says why and no archive can be read with it.
    bool complete = false;
    QString loadError;
};

const Functions &functions();

struct ReaderFree
{
    void operator()(archive *a) const { functions().readFree(a); }
};
// A reader made by readNew, freed with the library's own function.
using Reader = std::unique_ptr<archive, ReaderFree>;

// The reader's last error, or "unknown error".
QByteArray lastError(archive *a);
// An entry's path, in UTF-8 where the archive says which encoding it has.
QByteArray entryName(archive_entry *entry);

} // namespace LibArchive
