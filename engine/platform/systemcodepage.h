#pragma once

#include <QByteArray>
#include <QString>

class QTextCodec;

// Stands in for the system code page of the Chinese Windows desktops that
// text files come from: a spreadsheet program, an editor or a till there
// saves text in GBK, a Linux desktop in UTF-8. A byte-order mark names the
// encoding; otherwise bytes that are valid UTF-8 are UTF-8 and any others
// GBK, whatever the locale, as no GBK text of Chinese characters passes
// for UTF-8.
class SystemCodePage
{
public:
    SystemCodePage() = delete;

    // The codec of a whole file's bytes.
    static QTextCodec *codecFor(const QByteArray &bytes);
    // The text of a whole file's bytes, without a byte-order mark.
    static QString toUnicode(const QByteArray &bytes);

    // Checks bytes for valid UTF-8 a piece at a time: a character cut at the
    // end of one piece is finished by the next.
    class Utf8Check
    {
    public:
        void feed(const char *data, qint64 size);
        // Whether every byte fed, and the end after them, are valid UTF-8.
        bool finish() const { return m_valid && m_pending == 0; }
        bool valid() const { return m_valid; }

    private:
        bool m_valid = true;
        int m_pending = 0; // continuation bytes the last character still needs
        uchar m_low = 0x80; // bounds of the next continuation byte
        uchar m_high = 0xBF;
    };
};
