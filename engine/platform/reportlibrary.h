#pragma once

#include <QString>

// Stands in for the report library "kprint" beside the program
// (libkprint.so here): opened at the first report and kept for the life of
// the process. Its two entry points take zero-terminated UTF-16 text and use
// the C calling convention.
class ReportLibrary
{
public:
    ReportLibrary() = delete;

    // Opens the library at the path when no opening was tried yet; later
    // calls answer the first one's result. False when the library or one of
    // its entry points is missing.
    static bool open(const QString &fileName);
    static bool isLoaded();
    // Why opening failed.
    static QString errorString();

    // Both do nothing when the library is missing.
    static QString invoke(const QString &command, const QString &parameters);
    static void loadData(const QString &json);
};
