/*
 * Converts text for scripts: pinyin initials and syllables of Chinese characters, a reversible
 * salted XOR scramble written as hex, byte lists to and from GBK and UTF-8, MD5, GUIDs, Base64 and
 * clipboard copy. The pinyin lookups work from GBK codes, which this code orders by the
 * PinyinTable data. On first use those codes are turned into a per-character index, which is then
 * shared read-only. Byte lists hold signed values from -128 to 127, and reading one stops at its
 * first zero.
 */
#include "utils/stringutils.h"

#include "data/pinyintable.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <memory>

namespace {

QTextCodec *gbkCodec()
{
    // The codec is looked up once, and every GBK conversion here shares it.
    static QTextCodec *const codec = QTextCodec::codecForName("GBK");
    return codec;
}

// The initial of a character from its GBK bytes, 0 when it has none.
char initialOfGbk(uchar lead, uchar trail)
{
    // Leads 0xD8..0xF7 with trails 0xA1..0xFE index the level-two table directly, by row lead-0xD8
    // and column trail-0xA1. Other leads from 0xD8 on have no initial.
    if (lead >= 0xD8) {
        if (lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE)
            return PinyinTable::levelTwoInitials[lead - 0xD8][trail - 0xA1];
        return 0;
    }
    // Below 0xD8 the two bytes form one code, e.g. 0xB0 and 0xA1 give 0xB0A1. upper_bound finds
    // the first entry above it, and the entry before holds the letter of that range. A code below
    // the first entry gets 0.
    const int code = lead << 8 | trail;
    const PinyinTable::Initial *begin = PinyinTable::levelOneInitials;
    const PinyinTable::Initial *end = begin + PinyinTable::levelOneInitialCount;
    const PinyinTable::Initial *it
        = std::upper_bound(begin, end, code, [](int c, const PinyinTable::Initial &e) { return c < e.code; });
    return it == begin ? 0 : (it - 1)->letter;
}

bool isLevelOne(uchar lead, uchar trail)
{
    // Level one spans leads 0xB0..0xD7, and its last row ends at trail 0xF9 instead of 0xFE.
    return lead >= 0xB0 && lead <= 0xD7 && trail >= 0xA1 && trail <= (lead == 0xD7 ? 0xF9 : 0xFE);
}

// Index into PinyinTable::syllables of a level-1 code: level 1 is ordered by
// pinyin, so a character reads the syllable of the last start before it.
quint16 syllableOfLevelOne(int code)
{
    const PinyinTable::Entry *begin = PinyinTable::levelOneStarts;
    const PinyinTable::Entry *end = begin + PinyinTable::levelOneStartCount;
    const PinyinTable::Entry *it
        = std::upper_bound(begin, end, code, [](int c, const PinyinTable::Entry &e) { return c < e.code; });
    return it == begin ? 0 : (it - 1)->syllable;
}

// The initial and syllable of every BMP character, worked out once from its
// GBK bytes so that a name costs one lookup per character.
struct PinyinIndex
{
    char initial[0x10000] = {}; // 0: none
    quint16 syllable[0x10000] = {}; // 0: not a level-1 character
};

const PinyinIndex &pinyinIndex()
{
    // Static initialization runs the builder once, even with concurrent first callers. The index
    // lives on the heap because its arrays take 196608 bytes.
    static const std::unique_ptr<const PinyinIndex> index = [] {
        auto built = std::make_unique<PinyinIndex>();
        QTextCodec *gbk = gbkCodec();
        // ASCII entries stay 0, and lone surrogate code units are skipped since they encode no
        // character by themselves.
        for (int u = 0x80; u < 0x10000; ++u) {
            if (u >= 0xD800 && u <= 0xDFFF)
                continue;
            const QChar c { ushort(u) };
            const QByteArray bytes = gbk->fromUnicode(&c, 1);
            // A missing byte reads as 0, so short or empty encodings pass through the same lookups
            // as any other code.
            const uchar lead = bytes.isEmpty() ? 0 : uchar(bytes[0]);
            const uchar trail = bytes.size() > 1 ? uchar(bytes[1]) : 0;
            built->initial[u] = initialOfGbk(lead, trail);
            if (isLevelOne(lead, trail))
                built->syllable[u] = syllableOfLevelOne(lead << 8 | trail);
        }
        // Exceptions are written after the GBK pass, so they override what it derived.
        for (int i = 0; i < PinyinTable::initialExceptionCount; ++i)
            built->initial[PinyinTable::initialExceptions[i].code] = PinyinTable::initialExceptions[i].letter;
        return std::unique_ptr<const PinyinIndex>(std::move(built));
    }();
    return *index;
}

bool isAsciiLetterOrDigit(ushort u)
{
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

QVariantList signedBytes(const QByteArray &bytes)
{
    QVariantList list;
    list.reserve(bytes.size());
    // Each byte is sign-extended, so GBK byte 0xB0 becomes -80.
    for (const char b : bytes)
        list.append(int(qint8(b)));
    return list;
}

// The bytes of a byte list up to its first 0.
QByteArray bytesOf(const QVariantList &value)
{
    QByteArray bytes;
    bytes.reserve(value.size());
    for (const QVariant &item : value) {
        const int b = item.toInt();
        if (b == 0)
            break;
        // Only the low 8 bits count, so -80 and 176 give the same byte.
        bytes.append(char(b & 0xFF));
    }
    return bytes;
}

// The scrambler's key stream: the built-in key, shifted by the salt.
const char scrambleKey[] = "Vesk.kY7#qT2@xL9";

uchar keyByte(int salt, int i)
{
    const int keyLength = int(sizeof(scrambleKey)) - 1;
    // The key character at (salt+i) modulo the key length is XORed with the low byte of
    // salt*37+i*11. For salt 2 and i 1 that byte is 74+11=85.
    return uchar(scrambleKey[(salt + i) % keyLength]) ^ uchar(salt * 37 + i * 11);
}

} // namespace

QString StringUtils::md5(const QString &text)
{
    // Hashes the UTF-8 bytes and returns 32 lowercase hex digits.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString StringUtils::getPinyinCode(const QString &str, bool py)
{
    // py false gives initials with no length limit, like the one-argument form.
    if (!py)
        return getPinyinCode(str, 0);
    const PinyinIndex &index = pinyinIndex();
    QString result;
    result.reserve(str.size() * 4);
    for (const QChar c : str) {
        // ASCII characters and characters outside level one are copied unchanged, while each
        // level-one character becomes its whole syllable text.
        const quint16 syllable = c.unicode() < 0x80 ? 0 : index.syllable[c.unicode()];
        if (syllable != 0)
            result += QLatin1String(PinyinTable::syllables[syllable]);
        else
            result += c;
    }
    return result;
}

QString StringUtils::getPinyinCode(const QString &str)
{
    return getPinyinCode(str, 0);
}

QString StringUtils::getPinyinCode(const QString &str, int maxLength)
{
    const PinyinIndex &index = pinyinIndex();
    QString result;
    // Non-ASCII characters give their initial, ASCII letters and digits give themselves
    // lower-cased, and everything else is dropped. A maxLength below 1 means no limit, and
    // maxLength 3 stops after the third letter.
    result.reserve(maxLength >= 1 ? qMin(maxLength, str.size()) : str.size());
    for (const QChar c : str) {
        const ushort u = c.unicode();
        char letter = 0;
        if (u > 127)
            letter = index.initial[u];
        else if (isAsciiLetterOrDigit(u))
            letter = char(c.toLower().unicode());
        if (letter == 0)
            continue;
        result += QLatin1Char(letter);
        if (maxLength >= 1 && result.size() >= maxLength)
            break;
    }
    return result;
}

QString StringUtils::newGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString StringUtils::simpleEncrypt(const QString &str)
{
    // A generator of this thread alone: nothing else in the process seeds it,
    // so salts do not repeat with the clock or with other code's seeding.
    thread_local QRandomGenerator salts = QRandomGenerator::securelySeeded();
    // The salt (0..99) is stored as the first output byte, so decrypting needs no other input.
    const int salt = int(salts.bounded(100));
    const QByteArray plain = str.toUtf8();
    QByteArray out(plain.size() + 1, Qt::Uninitialized);
    out[0] = char(salt);
    // Byte i of the UTF-8 text is XORed with key byte i, and the hex output holds two digits per
    // byte. For "ab" that is 6 digits: salt first, then the body.
    for (int i = 0; i < plain.size(); ++i)
        out[i + 1] = char(uchar(plain[i]) ^ keyByte(salt, i));
    return QString::fromLatin1(out.toHex());
}

QString StringUtils::simpleDecrypt(const QString &str)
{
    // A salt and one byte take four digits; fromHex would read three as two bytes.
    const auto isHexDigit = [](QChar c) {
        const ushort u = c.toLower().unicode();
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f');
    };
    if (std::count_if(str.begin(), str.end(), isHexDigit) < 4)
        return QString();
    const QByteArray bytes = QByteArray::fromHex(str.toLatin1());
    const int salt = uchar(bytes[0]);
    QByteArray plain(bytes.size() - 1, Qt::Uninitialized);
    // XOR with the same key stream, rebuilt from the stored salt, restores the original bytes.
    for (int i = 0; i < plain.size(); ++i)
        plain[i] = char(uchar(bytes[i + 1]) ^ keyByte(salt, i));
    return QString::fromUtf8(plain);
}

QVariantList StringUtils::strToGB2312(const QString &value)
{
    return signedBytes(gbkCodec()->fromUnicode(value));
}

QString StringUtils::strFromGB2312(const QVariantList &value)
{
    return gbkCodec()->toUnicode(bytesOf(value));
}

QString StringUtils::strFromUTF8(const QVariantList &value)
{
    return QString::fromUtf8(bytesOf(value));
}

QVariantList StringUtils::strToUTF8(const QString &value)
{
    return signedBytes(value.toUtf8());
}

QByteArray StringUtils::strToUTF8ByteArray(const QString &value)
{
    return value.toUtf8();
}

QString StringUtils::strToBase64(const QString &value)
{
    // Encodes the UTF-8 bytes, so non-Latin text round-trips through Base64.
    return QString::fromLatin1(value.toUtf8().toBase64());
}

void StringUtils::copyToClipboard(const QString &str)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Without a GUI application there is no clipboard, and the call does nothing.
    if (!app)
        return;
    // str is captured by value so that a queued call still holds its text after this function
    // returns.
    const auto copy = [str] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear(QClipboard::Clipboard);
        clipboard->setText(str, QClipboard::Clipboard);
    };
    // The clipboard belongs to the GUI thread.
    if (QThread::currentThread() == app->thread())
        copy();
    else
        QMetaObject::invokeMethod(app, copy, Qt::QueuedConnection);
}
