#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>

// Reads 7z archives in-process for the case packages are made in: each member
// in a folder of its own, packed with LZMA or LZMA2 or stored, the header
// plain or packed with LZMA. Every member is checked against its CRC. This
// is what a start reads, and it needs only liblzma; an archive that uses
// anything else (solid folders, other coders, encryption, anti-items) is left
// to the general archive library, which is opened at its first use.
class SevenZipReader
{
public:
    struct Member
    {
        QByteArray name; // UTF-8, as stored
        quint64 size = 0;
        bool isDirectory = false;
    };

    // The archive's index, or null when the file is not a 7z archive this
    // reader handles (or cannot be read at all): the caller then tries the
    // general library, which says why.
    static std::unique_ptr<SevenZipReader> open(const QString &path);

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
    static bool unpack(
        const QString &path, qint64 fileSize, const Folder &folder, char *out, QByteArray *error);

    QString m_path;
    qint64 m_fileSize = 0;
    QVector<Folder> m_folders;
    QVector<Member> m_members;
    QVector<int> m_memberFolder; // per member: its folder, or -1
};
