#pragma once

#include "ui/widget.h"
#include "utils/jpegheader.h"

// Script object reading the header of a JPEG file: camera data, frame size
// and the embedded thumbnail. Each object keeps the data of the file it read.
class JpgHead : public Widget
{
    Q_OBJECT
public:
    JpgHead();

    const JpegHeader &header() const { return m_header; }
    bool isProcessed() const { return m_processed; }

public slots:
    bool processFile(const QString &FileName);
    QByteArray getThumbnail();
    QVariantMap getExif();

private:
    JpegHeader m_header;
    bool m_processed = false;
};
