/*
 * Binds the libarchive functions once, on the first call to functions(), from the library opened
 * by its major version. Binding stops at the first missing symbol; complete then stays false and
 * loadError holds the library's reason. lastError and entryName call through the table without
 * checking complete, so callers must check it first.
 */
#include "platform/libarchive.h"

#include "platform/sharedlibrary.h"

const LibArchive::Functions &LibArchive::functions()
{
    // A function-local static, so the binding runs once even when several threads call first.
    static const Functions bound = [] {
        // libarchive 3 is libarchive.so.13.
        static SharedLibrary library(QStringLiteral("archive"), 13);
        Functions f;
        f.complete = library.bind(f.readNew, "archive_read_new") && library.bind(f.readFree, "archive_read_free")
            && library.bind(f.supportFormat7zip, "archive_read_support_format_7zip")
            && library.bind(f.supportFormatZip, "archive_read_support_format_zip")
            && library.bind(f.openFilename, "archive_read_open_filename")
            && library.bind(f.nextHeader, "archive_read_next_header") && library.bind(f.readData, "archive_read_data")
            && library.bind(f.errorString, "archive_error_string")
            && library.bind(f.entryPathnameUtf8, "archive_entry_pathname_utf8")
            && library.bind(f.entryPathname, "archive_entry_pathname")
            && library.bind(f.entrySizeIsSet, "archive_entry_size_is_set")
            && library.bind(f.entrySize, "archive_entry_size");
        if (!f.complete)
            f.loadError = QStringLiteral("cannot open the archive library: %1").arg(library.errorString());
        return f;
    }();
    return bound;
}

QByteArray LibArchive::lastError(archive *a)
{
    const char *text = functions().errorString(a);
    return text ? QByteArray(text) : QByteArray("unknown error");
}

QByteArray LibArchive::entryName(archive_entry *entry)
{
    const Functions &f = functions();
    const char *name = f.entryPathnameUtf8(entry);
    // Falls back to the raw path when the name cannot be given in UTF-8.
    if (!name)
        name = f.entryPathname(entry);
    return QByteArray(name);
}
