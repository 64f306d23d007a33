#include "platform/systemcodepage.h"

#include <QTextCodec>

#include <cstring>

void SystemCodePage::Utf8Check::feed(const char *data, qint64 size)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data);
    qint64 i = 0;
    while (m_valid && i < size) {
        if (m_pending > 0) {
            const uchar c = bytes[i++];
            if (c < m_low || c > m_high) {
                m_valid = false;
                return;
            }
            --m_pending;
            m_low = 0x80;
            m_high = 0xBF;
            continue;
        }
        // Most of a sheet or a script is ASCII: eight bytes at a time.
        while (i + 8 <= size) {
            quint64 word;
            std::memcpy(&word, bytes + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i == size)
            break;
        const uchar c = bytes[i++];
        if (c < 0x80)
            continue;
        // The bounds of the second byte rule out overlong forms, surrogates
        // and code points beyond U+10FFFF, as Qt's decoder does.
        if (c >= 0xC2 && c <= 0xDF) {
            m_pending = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            m_pending = 2;
            if (c == 0xE0)
                m_low = 0xA0;
            else if (c == 0xED)
                m_high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            m_pending = 3;
            if (c == 0xF0)
                m_low = 0x90;
            else if (c == 0xF4)
                m_high = 0x8F;
        } else {
            m_valid = false;
        }
    }
}

QTextCodec *SystemCodePage::codecFor(const QByteArray &bytes)
{
    if (QTextCodec *marked = QTextCodec::codecForUtfText(bytes, nullptr))
        return marked;
    Utf8Check check;
    check.feed(bytes.constData(), bytes.size());
    return QTextCodec::codecForName(check.finish() ? "UTF-8" : "GBK");
}

QString SystemCodePage::toUnicode(const QByteArray &bytes)
{
    QString text = codecFor(bytes)->toUnicode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}
