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

namespace {

void warnThroughQt(const QString &message)
{
    qWarning("vesk: %s", qPrintable(message));
}

SystemCodePage::DoubtSink doubtSink = warnThroughQt;

// The alphabets a word of a real text keeps to. Signs (° · × ÷ and the like)
// go with any of them; everything else below U+0800 that GBK read as UTF-8
// yields (IPA, Armenian, Hebrew, Arabic, controls) no text of a shop uses.
enum Script { Neutral = 0, Latin = 1, Greek = 2, Cyrillic = 4, Wide = 8, Odd = 16 };

int scriptOf(uint code)
{
    if (code >= 0x800)
        return Wide;
    if ((code >= 0xA0 && code <= 0xBF) || code == 0xD7 || code == 0xF7)
        return Neutral;
    if ((code >= 0xC0 && code <= 0x17F) || (code >= 0x1CD && code <= 0x1DC))
        return Latin; // with the tone marks of pinyin
    if (code >= 0x370 && code <= 0x3FF)
        return Greek;
    if (code >= 0x400 && code <= 0x4FF)
        return Cyrillic;
    return Odd;
}

} // namespace

void SystemCodePage::Weighing::feed(const char *data, qint64 size)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data);
    for (qint64 i = 0; i < size; ++i) {
        const uchar c = bytes[i];
        if (c < 0x80 && m_pending == 0 && m_gbkLead == 0) {
            // Most of a sheet or a script is ASCII.
            if (m_runScripts != Neutral || m_runOdd)
                endRun();
            continue;
        }
        utf8Byte(c);
        gbkByte(c);
    }
}

void SystemCodePage::Weighing::utf8Byte(uchar c)
{
    if (m_pending > 0) {
        if (c >= m_low && c <= m_high) {
            m_code = (m_code << 6) | (c & 0x3F);
            m_low = 0x80;
            m_high = 0xBF;
            if (--m_pending == 0)
                character(m_code);
            return;
        }
        // The sequence broke off: the byte that broke it starts anew.
        m_pending = 0;
        m_low = 0x80;
        m_high = 0xBF;
        ++m_badUtf8;
        endRun();
    }
    if (c < 0x80) {
        character(c);
        return;
    }
    // The bounds of the second byte rule out overlong forms, surrogates and
    // code points beyond U+10FFFF, as Qt's decoder does.
    if (c >= 0xC2 && c <= 0xDF) {
        m_pending = 1;
        m_code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        m_pending = 2;
        m_code = c & 0x0F;
        if (c == 0xE0)
            m_low = 0xA0;
        else if (c == 0xED)
            m_high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        m_pending = 3;
        m_code = c & 0x07;
        if (c == 0xF0)
            m_low = 0x90;
        else if (c == 0xF4)
            m_high = 0x8F;
    } else {
        ++m_badUtf8;
        endRun();
    }
}

void SystemCodePage::Weighing::character(uint code)
{
    if (code < 0x80) {
        endRun();
        return;
    }
    const int script = scriptOf(code);
    if (script == Wide)
        ++m_wide;
    if (script == Odd)
        m_runOdd = true;
    else
        m_runScripts |= script;
}

void SystemCodePage::Weighing::endRun()
{
    // A word of one alphabet, or of Chinese characters, is a text; letters
    // of several, or of none a shop writes, are GBK taken for UTF-8.
    const bool mixed = (m_runScripts & (m_runScripts - 1)) != 0;
    if (m_runOdd || mixed)
        ++m_forGbk;
    else if (m_runScripts != Neutral)
        ++m_forUtf8;
    m_runScripts = Neutral;
    m_runOdd = false;
}

void SystemCodePage::Weighing::gbkByte(uchar c)
{
    if (m_gbkLead != 0) {
        const int lead = m_gbkLead;
        m_gbkLead = 0;
        if ((c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE)) {
            // GB2312, what nearly every GBK text keeps to, or the rarer rest.
            if (lead >= 0xA1 && lead <= 0xF7 && c >= 0xA1)
                ++m_gbkCommon;
            else
                ++m_gbkRare;
            return;
        }
        ++m_badGbk;
    }
    if (c < 0x80)
        return;
    if (c == 0x80 || c == 0xFF)
        ++m_badGbk;
    else
        m_gbkLead = c;
}

SystemCodePage::Reading SystemCodePage::Weighing::reading() const
{
    Weighing all = *this;
    if (all.m_pending > 0)
        ++all.m_badUtf8;
    all.endRun();
    if (all.m_gbkLead != 0)
        ++all.m_badGbk;

    Reading result;
    const auto codec = [](const char *name) { return QTextCodec::codecForName(name); };
    if (all.m_badUtf8 == 0) {
        const bool gbk = all.m_forGbk > all.m_forUtf8 && all.m_badGbk == 0;
        result.codec = codec(gbk ? "GBK" : "UTF-8");
        const qint64 winner = gbk ? all.m_forGbk : all.m_forUtf8;
        const qint64 loser = gbk ? all.m_forUtf8 : (all.m_badGbk == 0 ? all.m_forGbk : 0);
        if (loser > 0 && 2 * loser > winner) {
            result.sure = false;
            result.doubt = QString::fromUtf8("读作 %1，但也可能是 %2：%3 处像 %2，%4 处像 %1")
                               .arg(QLatin1String(gbk ? "GBK" : "UTF-8"), QLatin1String(gbk ? "UTF-8" : "GBK"))
                               .arg(loser)
                               .arg(winner);
        }
        return result;
    }
    // Chinese text in UTF-8 with a few stray bytes stays UTF-8, those bytes
    // replaced; GBK text has next to no valid UTF-8 Chinese characters, and
    // UTF-8 read as GBK gives mostly characters beyond GB2312.
    const bool utf8Chinese = all.m_wide > all.m_badUtf8;
    if (!utf8Chinese && all.m_badGbk == 0 && all.m_gbkCommon >= all.m_gbkRare) {
        result.codec = codec("GBK");
        return result;
    }
    if (utf8Chinese || all.m_badUtf8 <= all.m_badGbk + all.m_gbkRare) {
        result.codec = codec("UTF-8");
        result.sure = utf8Chinese;
        result.doubt = QString::fromUtf8("读作 UTF-8，其中 %1 处不是 UTF-8 的字节换作了 U+FFFD").arg(all.m_badUtf8);
        return result;
    }
    result.codec = codec("GBK");
    result.sure = false;
    result.doubt
        = QString::fromUtf8("既不像 UTF-8 也不像 GBK，读作 GBK，其中 %1 处不通的字节换作了别的字符").arg(all.m_badGbk);
    return result;
}

SystemCodePage::Reading SystemCodePage::readingOf(const QByteArray &bytes)
{
    if (QTextCodec *marked = QTextCodec::codecForUtfText(bytes, nullptr)) {
        Reading reading;
        reading.codec = marked;
        reading.marked = true;
        return reading;
    }
    Weighing weighing;
    weighing.feed(bytes.constData(), bytes.size());
    return weighing.reading();
}

QTextCodec *SystemCodePage::codecFor(const QByteArray &bytes)
{
    return readingOf(bytes).codec;
}

QString SystemCodePage::toUnicode(const QByteArray &bytes, const QString &source)
{
    const Reading reading = readingOf(bytes);
    tellDoubt(reading, source);
    QString text = reading.codec->toUnicode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

void SystemCodePage::setDoubtSink(DoubtSink sink)
{
    doubtSink = sink ? sink : warnThroughQt;
}

void SystemCodePage::tellDoubt(const Reading &reading, const QString &source)
{
    if (reading.doubt.isEmpty())
        return;
    const QString name = source.isEmpty() ? QString::fromUtf8("一段文字") : source;
    doubtSink((reading.sure ? QString::fromUtf8("%1：%2") : QString::fromUtf8("%1 的编码不能确定：%2"))
                  .arg(name, reading.doubt));
}
