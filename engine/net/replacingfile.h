#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A file that replaces whatever stands at its name only once it is whole:
// written to a fresh hidden file beside the name, then renamed over it. The
// name is replaced, never written through: a symbolic link or a second hard
// link there leads to a file that is not the download's (one outside the
// program's folder too), and stays as it was. Until commit() nothing at the
// name changes; a file that is not committed leaves no trace, also when the
// process ends meanwhile (platform/scratchfiles.h). The hidden file is
// locked while it is written; one of an earlier run that was killed is
// unlocked, and goes when the next file is written into its folder.
class ReplacingFile
{
public:
    explicit ReplacingFile(const QString &path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    bool open();
    qint64 write(const QByteArray &bytes);
    // Puts the bytes on the disk and gives them the name.
    bool commit();
    // The name the file takes.
    QString fileName() const { return m_path; }
    QString errorString() const { return m_error; }

    // Whether a file name is one of the hidden files written here.
    static bool isScratchName(const QString &name);
    // Removes the hidden files in the folder that no process writes any
    // more; every download into a folder does this first.
    static void removeLeftovers(const QString &folder);

private:
    bool failWith(int error);
    void discard();

    QString m_path;
    QString m_temporary;
    QFile m_file;
    QString m_error;
    bool m_failed = false;
};
