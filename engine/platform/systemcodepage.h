#pragma once

#include <QByteArray>
#include <QString>

class QTextCodec;

// Stands in for the system code page of the Chinese Windows desktops that
// text files come from: a spreadsheet program, an editor or a till there
// saves text in GBK, a Linux desktop in UTF-8. A byte-order mark names the
// encoding. Without one, validity alone does not tell: about one common
// Chinese character in five is, in GBK, also a valid UTF-8 sequence, and
// one stray byte makes a UTF-8 file invalid. So both readings are weighed:
// GBK read as UTF-8 gives letters of Latin, IPA, Greek, Cyrillic and
// Armenian thrown together in one word, while a real UTF-8 text gives
// Chinese characters or words of one alphabet; UTF-8 Chinese read as GBK
// gives rare characters outside GB2312 and bytes GBK has no use for.
class SystemCodePage
{
public:
    SystemCodePage() = delete;

    // What the bytes of a whole file were written in.
    struct Reading
    {
        QTextCodec *codec = nullptr;
        bool marked = false; // a byte-order mark names the codec
        // Whether the bytes tell their encoding for sure; a file not sure of
        // is read, but not written back.
        bool sure = true;
        // For the log: why the reading is not sure, or which bytes it had to
        // replace; empty when there is nothing to say.
        QString doubt;
    };

    // Weighs the bytes of one file a piece at a time.
    class Weighing
    {
    public:
        void feed(const char *data, qint64 size);
        // The reading of every byte fed; the bytes start after any mark.
        Reading reading() const;

    private:
        void utf8Byte(uchar c);
        void character(uint code);
        void endRun();
        void gbkByte(uchar c);

        // The UTF-8 reading
        int m_pending = 0;
        uint m_code = 0;
        uchar m_low = 0x80;
        uchar m_high = 0xBF;
        qint64 m_badUtf8 = 0;
        qint64 m_wide = 0; // characters of three or four bytes
        // The run of characters beyond ASCII being read, and what the runs so
        // far speak for.
        int m_runScripts = 0;
        bool m_runOdd = false;
        qint64 m_forUtf8 = 0;
        qint64 m_forGbk = 0;
        // The GBK reading
        int m_gbkLead = 0;
        qint64 m_badGbk = 0;
        qint64 m_gbkCommon = 0;
        qint64 m_gbkRare = 0;
    };

    static Reading readingOf(const QByteArray &bytes);
    // The codec of a whole file's bytes.
    static QTextCodec *codecFor(const QByteArray &bytes);
    // The text of a whole file's bytes, without a byte-order mark. A doubt
    // about the encoding goes to the log, naming the source.
    static QString toUnicode(const QByteArray &bytes, const QString &source = QString());

    // Where doubts about an encoding are told: the engine's log once it runs,
    // until then Qt's warnings.
    using DoubtSink = void (*)(const QString &message);
    static void setDoubtSink(DoubtSink sink);
    static void tellDoubt(const Reading &reading, const QString &source);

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
