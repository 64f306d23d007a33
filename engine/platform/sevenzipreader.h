#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>

// Reads 7z archives in-process for the case packages are made in: each member
// in a folder of its own, packed with LZMA or LZMA2 or stored, the header
// plain or packed with LZMA. Every member is checked against its CRC. This
// is what a start reads, and it needs only liblzma; an archive that uses
// anything else (solid folders, other coders, anti-items) is left to the
// general archive library, which is opened at its first use.
//
// Whichever reads it, the header is checked here first: every count and size
// in it against the bytes that could hold it and against the limits below.
// The general library allocates what a header claims before it finds out
// that the bytes are not there, so a few hundred damaged bytes could make it
// take gigabytes and minutes; such a package is refused before it gets there.
class SevenZipReader
{
public:
    // Nothing in a package unpacks to more than this: a folder of several
    // members, or the coders' intermediate streams.
    static constexpr quint64 LargestUnpackBytes = 1024ull * 1024 * 1024;
    // Largest LZMA dictionary or PPMd model a coder may ask for: the general
    // library allocates it whole, however little data follows.
    static constexpr quint64 LargestCoderMemory = 256ull * 1024 * 1024;

    struct Member
    {
        QByteArray name; // UTF-8, as stored
        quint64 size = 0;
        bool isDirectory = false;
    };

    // The archive's index when this reader reads it. Otherwise null, and
    // *refusal says why nobody should read it (not a 7z archive, damaged,
    // beyond the limits), or stays empty when the archive is sound but in a
    // form only the general library reads.
    static std::unique_ptr<SevenZipReader> open(const QString &path, QByteArray *refusal = nullptr);

    const QVector<Member> &members() const { return m_members; }
    // Unpacks member index into buffer, which holds members()[index].size
    // bytes. False, with the reason, when the data is damaged.
    bool read(int index, char *buffer, QByteArray *error) const;

private:
    struct Folder
    {
        quint64 packOffset = 0; // from the start of the file
        quint64 packSize = 0;
        quint64 unpackSize = 0;
        QByteArray coder; // its id
        QByteArray properties;
        bool crcDefined = false;
        quint32 crc = 0;
    };
    friend struct SevenZipParser;
    static bool unpack(const QString &path, qint64 fileSize, const Folder &folder, char *out, QByteArray *error);

    QString m_path;
    qint64 m_fileSize = 0;
    QVector<Folder> m_folders;
    QVector<Member> m_members;
    QVector<int> m_memberFolder; // per member: its folder, or -1
};
