#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVariantMap>

// The header of a JPEG file up to its compressed data: the frame size and
// colour flag, and the camera data and thumbnail of its EXIF block. Every
// offset the file gives is checked against the block it points into, so a
// truncated or hostile file fails cleanly.
class JpegHeader
{
public:
    // Reads fileName. False when the file cannot be opened or is no JPEG
    // with a readable header; the record is then empty (name and size too).
    bool read(const QString &fileName);
    void clear();

    // The record as scripts see it: FileName, FileSize, CameraMake,
    // CameraModel, DateTime, Height, Width, Orientation, IsColor.
    QVariantMap toMap() const;
    QByteArray thumbnail() const;

    QString fileName;
    quint32 fileSize = 0;
    QByteArray cameraMake;
    QByteArray cameraModel;
    QByteArray dateTime;
    int height = 0;
    int width = 0;
    int orientation = 0;
    int isColor = 0;

private:
    bool readSections(class QIODevice &file);
    void readExif(const QByteArray &section);
    void readDirectory(int directory, int level);
    double numberAt(int offset, int format) const;
    quint16 read16(int offset) const;
    quint32 read32(int offset) const;
    // The TIFF header inside the EXIF block; offsets in it count from here.
    const uchar *tiff() const { return reinterpret_cast<const uchar *>(m_exif.constData()) + 8; }

    QByteArray m_exif; // the first EXIF block, from its length bytes on
    int m_tiffLength = 0; // usable bytes from the TIFF header on
    bool m_motorola = false;
    int m_dateFields = 0;
    int m_orientations = 0;
    // Directories may link to each other in any pattern; each is read once.
    QSet<int> m_directoriesRead;
    quint32 m_thumbnailOffset = 0;
    quint32 m_thumbnailSize = 0;
};
