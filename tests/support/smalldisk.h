#pragma once

// A small file system of the test's own, to fill as a disk fills: a tmpfs
// of a few kilobytes mounted on a temporary folder, and grown again when
// the test wants room. Mounting needs root (CI runs as root); elsewhere
// isValid() is false and the test skips.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>

class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes)
    {
        mounted = dir.isValid()
            && ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                   options(bytes).constData())
                == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isValid() const { return mounted; }
    QString path() const { return dir.path(); }
    QString filePath(const QString &name) const { return dir.filePath(name); }

    // The same disk with room for this many bytes in all; its files stay.
    bool resize(qint64 bytes)
    {
        return mounted
            && ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                   options(bytes).constData())
            == 0;
    }

private:
    static QByteArray options(qint64 bytes) { return "size=" + QByteArray::number(bytes) + ",mode=0777"; }

    QTemporaryDir dir;
    bool mounted = false;
};
