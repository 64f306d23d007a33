#include "utils/jpghead.h"

#include <QFileInfo>

JpgHead::JpgHead() = default;

bool JpgHead::processFile(const QString &FileName)
{
    m_header.clear();
    if (!QFileInfo(FileName).isFile())
        return false;
    // A file that exists counts as processed even when it is no JPEG: its
    // record then holds every key, empty.
    m_processed = true;
    return m_header.read(FileName);
}

QByteArray JpgHead::getThumbnail()
{
    return m_processed ? m_header.thumbnail() : QByteArray();
}

QVariantMap JpgHead::getExif()
{
    return m_processed ? m_header.toMap() : QVariantMap();
}
