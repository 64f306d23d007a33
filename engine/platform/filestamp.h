#pragma once

#include <QByteArray>
#include <QtGlobal>

// Stands in for the system's stat(): what tells one state of a file from the
// next without reading it, namely the file itself (device and inode), its
// size and its change and modification times to the nanosecond. A file
// rewritten in place at the same size within one tick of the file clock
// keeps all of them, so a stamp taken in that tick does not vouch for what
// the file holds afterwards: it is not settled.
class FileStamp
{
public:
    // The stamp of a missing file.
    FileStamp() = default;
    // nativePath as QFile::encodeName gives it.
    static FileStamp of(const QByteArray &nativePath);

    bool exists() const { return m_exists; }
    // True when every later change of the file must change this stamp: its
    // last change lies before the file clock's present tick (and before the
    // second, on file systems that keep whole seconds).
    bool isSettled() const { return m_settled; }

    bool operator==(const FileStamp &other) const;
    bool operator!=(const FileStamp &other) const { return !(*this == other); }

private:
    bool m_exists = false;
    bool m_settled = true;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_size = 0;
    qint64 m_modified[2] = { 0, 0 };
    qint64 m_changed[2] = { 0, 0 };
};
