#include "core/inifileformat.h"

#include "core/logutils.h"
#include "platform/systemcodepage.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPoint>
#include <QRect>
#include <QSaveFile>
#include <QSize>
#include <QStringList>
#include <QTemporaryFile>
#include <QTextCodec>
#include <QVector>

#include <algorithm>
#include <memory>

namespace {

constexpr int utf8Mib = 106;

// The reading below follows Qt's INI reader step by step, so that every file
// reads here as it reads in Qt: the same comments, quoting, escapes, lists,
// sections and key escapes.

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isSpecial(char c)
{
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

// The next logical line from pos: a line break inside quotes or after a
// backslash continues it, a ';' at its start makes a comment and elsewhere
// outside quotes ends it. False at the end of the data.
bool readLine(const QByteArray &data, int &pos, int &lineStart, int &lineLength, int &equalsPos)
{
    const int length = data.size();
    bool inQuotes = false;
    equalsPos = -1;
    lineStart = pos;
    while (lineStart < length && isSpace(data.at(lineStart)))
        ++lineStart;
    int i = lineStart;
    while (i < length) {
        char c = data.at(i);
        while (!isSpecial(c)) {
            if (++i == length)
                goto done;
            c = data.at(i);
        }
        ++i;
        if (c == '=') {
            if (!inQuotes && equalsPos == -1)
                equalsPos = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        } else if (c == '\\') {
            if (i < length) {
                const char escaped = data.at(i++);
                if (i < length) {
                    const char next = data.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == lineStart + 1) {
                while (i < length && data.at(i) != '\n' && data.at(i) != '\r')
                    ++i;
                while (i < length && isSpace(data.at(i)))
                    ++i;
                lineStart = i;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        }
    }
done:
    pos = i;
    lineLength = i - lineStart;
    return lineLength > 0;
}

bool isUtf8(const char *data, int size)
{
    SystemCodePage::Utf8Check check;
    check.feed(data, size);
    return check.finish();
}

// A key or section name: "%XX" and "%UXXXX" escapes, '\' for '/', and the
// text itself, which a person editing the file writes in UTF-8 ([店铺]) and
// Qt's writer in Latin-1 with escapes ([%U5E97%U94FA]).
void appendUnescapedKey(const QByteArray &key, int from, int to, QString &result)
{
    int i = from;
    while (i < to) {
        const uchar c = uchar(key.at(i));
        if (c >= 0x80) {
            int j = i + 1;
            while (j < to && uchar(key.at(j)) >= 0x80)
                ++j;
            if (isUtf8(key.constData() + i, j - i))
                result += QString::fromUtf8(key.constData() + i, j - i);
            else
                result += QString::fromLatin1(key.constData() + i, j - i);
            i = j;
            continue;
        }
        if (c == '\\') {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != '%' || i == to - 1) {
            result += QLatin1Char(char(c));
            ++i;
            continue;
        }
        int digits = 2;
        int firstDigit = i + 1;
        if (key.at(i + 1) == 'U') {
            ++firstDigit;
            digits = 4;
        }
        bool ok = false;
        const int code = firstDigit + digits > to ? 0 : key.mid(firstDigit, digits).toInt(&ok, 16);
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(ushort(code));
        i = firstDigit + digits;
    }
}

void chopTrailingSpaces(QString &text, int limit)
{
    int n = text.size() - 1;
    while (n >= limit && (text.at(n) == QLatin1Char(' ') || text.at(n) == QLatin1Char('\t')))
        text.truncate(n--);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// A value from..to: quotes, backslash escapes (C's, "\x" hex, octal) and
// commas outside quotes, which make it a list. True when it is a list.
bool unescapeValue(const QByteArray &data, int from, int to, QTextCodec *codec, QString &text, QStringList &list)
{
    static const char escapes[][2] = { { 'a', '\a' }, { 'b', '\b' }, { 'f', '\f' }, { 'n', '\n' }, { 'r', '\r' },
        { 't', '\t' }, { 'v', '\v' }, { '"', '"' }, { '?', '?' }, { '\'', '\'' }, { '\\', '\\' } };
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    int i = from;
    int chopLimit = 0;
    bool skipSpaces = true;
    for (;;) {
        if (skipSpaces) {
            while (i < to && (data.at(i) == ' ' || data.at(i) == '\t'))
                ++i;
            skipSpaces = false;
        }
        chopLimit = text.size();
        bool restart = false;
        while (i < to && !restart) {
            const char c = data.at(i);
            if (c == '\\') {
                ++i;
                if (i >= to)
                    goto end;
                const char e = data.at(i++);
                bool known = false;
                for (const auto &escape : escapes) {
                    if (e == escape[0]) {
                        text += QLatin1Char(escape[1]);
                        known = true;
                        break;
                    }
                }
                if (known) {
                    restart = true;
                    break;
                }
                if ((e == 'x' && i < to && isHexDigit(data.at(i))) || (e >= '0' && e <= '7')) {
                    const bool hex = e == 'x';
                    uint value = hex ? 0 : uint(e - '0');
                    while (i < to && (hex ? isHexDigit(data.at(i)) : (data.at(i) >= '0' && data.at(i) <= '7'))) {
                        value = hex ? (value << 4) + uint(hexValue(data.at(i))) : (value << 3) + uint(data.at(i) - '0');
                        ++i;
                    }
                    text += QChar(ushort(value));
                    if (i >= to)
                        goto end;
                    restart = true;
                    break;
                }
                if (e == 'x' && i >= to)
                    goto end;
                if ((e == '\n' || e == '\r') && i < to) {
                    const char next = data.at(i);
                    if ((next == '\n' || next == '\r') && next != e)
                        ++i;
                }
                // any other escaped character is dropped
                chopLimit = text.size();
            } else if (c == '"') {
                ++i;
                quoted = true;
                inQuotes = !inQuotes;
                if (!inQuotes) {
                    skipSpaces = true;
                    restart = true;
                }
            } else if (c == ',' && !inQuotes) {
                if (!quoted)
                    chopTrailingSpaces(text, chopLimit);
                if (!isList) {
                    isList = true;
                    list.clear();
                }
                list.append(text);
                text.clear();
                quoted = false;
                ++i;
                skipSpaces = true;
                restart = true;
            } else {
                int j = i + 1;
                while (j < to && data.at(j) != '\\' && data.at(j) != '"' && data.at(j) != ',')
                    ++j;
                text += codec->toUnicode(data.constData() + i, j - i);
                i = j;
            }
        }
        if (!restart)
            break;
    }
    if (!quoted)
        chopTrailingSpaces(text, chopLimit);
end:
    if (isList)
        list.append(text);
    return isList;
}

// Walks a QDataStream image of a QVariant without allocating anything: true
// when it holds only plain data and every count and length in it is matched
// by the bytes behind it, so that QDataStream loads it with no allocation
// larger than the value itself.
class PlainVariantCheck
{
public:
    PlainVariantCheck(const QByteArray &bytes, QDataStream::Version version)
        : m_bytes(bytes)
        , m_version(version)
    {
    }

    bool variant(int depth = 0)
    {
        quint32 type = 0;
        if (depth > maxDepth || !number(4, &type))
            return false;
        if (m_version >= QDataStream::Qt_4_2 && !skip(1)) // the null flag
            return false;
        switch (type) {
        case QMetaType::UnknownType:
            // Before Qt 5 an invalid value still carries an empty text.
            return m_version >= QDataStream::Qt_5_0 || string();
        case QMetaType::Bool:
            return skip(1);
        case QMetaType::QChar:
            return skip(2);
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::QTime:
            return skip(4);
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return skip(8);
        case QMetaType::QDate:
            return skip(m_version >= QDataStream::Qt_5_0 ? 8 : 4);
        case QMetaType::QDateTime:
            return dateTime();
        case QMetaType::QString:
            return string();
        case QMetaType::QByteArray:
            return bytes();
        case QMetaType::QStringList:
            return sequence([this] { return string(); });
        case QMetaType::QVariantList:
            return sequence([this, depth] { return variant(depth + 1); });
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
            return sequence([this, depth] { return string() && variant(depth + 1); });
        default:
            return false;
        }
    }

    bool atEnd() const { return m_pos == m_bytes.size(); }

private:
    static const int maxDepth = 32;

    bool skip(qint64 count)
    {
        if (count > m_bytes.size() - m_pos)
            return false;
        m_pos += int(count);
        return true;
    }

    bool number(int size, quint32 *value)
    {
        if (m_pos + size > m_bytes.size())
            return false;
        quint32 result = 0;
        for (int i = 0; i < size; ++i)
            result = (result << 8) | uchar(m_bytes.at(m_pos + i));
        m_pos += size;
        *value = result;
        return true;
    }

    bool string()
    {
        quint32 length = 0;
        if (!number(4, &length))
            return false;
        return length == 0xFFFFFFFF || (length % 2 == 0 && skip(length));
    }

    bool bytes()
    {
        quint32 length = 0;
        if (!number(4, &length))
            return false;
        return length == 0xFFFFFFFF || skip(length);
    }

    template <typename Element>
    bool sequence(Element element)
    {
        quint32 count = 0;
        if (!number(4, &count))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            if (!element())
                return false;
        }
        return true;
    }

    bool dateTime()
    {
        if (m_version < QDataStream::Qt_5_0)
            return skip(4 + 4 + 1);
        quint32 spec = 0;
        if (!skip(8 + 4) || !number(1, &spec))
            return false;
        switch (spec) {
        case Qt::LocalTime:
        case Qt::UTC:
            return true;
        case Qt::OffsetFromUTC:
            return skip(4);
        default:
            // A time zone is looked up by a name from the file: not plain data.
            return false;
        }
    }

    const QByteArray &m_bytes;
    const QDataStream::Version m_version;
    int m_pos = 0;
};

QStringList splitArguments(const QString &text, int open)
{
    QStringList result;
    QString item;
    for (int i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(')')) {
            result.append(item);
        } else if (c == QLatin1Char(' ')) {
            result.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    return result;
}

QVariant listValue(const QStringList &list)
{
    QStringList texts = list;
    for (int i = 0; i < texts.size(); ++i) {
        if (!texts.at(i).startsWith(QLatin1Char('@')))
            continue;
        if (texts.at(i).startsWith(QLatin1String("@@"))) {
            texts[i].remove(0, 1);
            continue;
        }
        QVariantList values;
        values.reserve(list.size());
        for (const QString &text : list)
            values.append(IniFileFormat::valueOf(text));
        return values;
    }
    return texts;
}

QString keyOfLine(const QString &prefix, const QByteArray &data, int lineStart, int equalsPos)
{
    int keyEnd = equalsPos;
    while (keyEnd > lineStart && (data.at(keyEnd - 1) == ' ' || data.at(keyEnd - 1) == '\t'))
        --keyEnd;
    QString key = prefix;
    appendUnescapedKey(data, lineStart, keyEnd, key);
    return key;
}

void readSection(const QString &prefix, const QByteArray &data, QTextCodec *codec, QSettings::SettingsMap &map)
{
    int pos = 0, lineStart = 0, lineLength = 0, equalsPos = 0;
    while (readLine(data, pos, lineStart, lineLength, equalsPos)) {
        if (equalsPos == -1)
            continue;
        const QString key = keyOfLine(prefix, data, lineStart, equalsPos);
        QString text;
        QStringList list;
        if (unescapeValue(data, equalsPos + 1, lineStart + lineLength, codec, text, list))
            map.insert(key, listValue(list));
        else
            map.insert(key, IniFileFormat::valueOf(text));
    }
}

// The key prefix of a section header line: "" for General, else the name
// and '/'.
QString prefixOfHeader(const QByteArray &data, int lineStart, int lineLength)
{
    const int close = data.indexOf(']', lineStart);
    const QByteArray name
        = (close == -1 || close >= lineStart + lineLength ? data.mid(lineStart + 1, lineLength - 1)
                                                          : data.mid(lineStart + 1, close - lineStart - 1))
              .trimmed();
    QString prefix;
    if (qstricmp(name.constData(), "general") != 0) {
        if (qstricmp(name.constData(), "%general") == 0)
            prefix = QLatin1String(name.constData() + 1);
        else
            appendUnescapedKey(name, 0, name.size(), prefix);
        prefix += QLatin1Char('/');
    }
    return prefix;
}

// Qt's writer escapes every character of a key or section name beyond
// ASCII; written as UTF-8 instead, the name reads in the file as it is.
// Escapes of ASCII characters, which the syntax needs, stay.
QByteArray utf8Names(const QByteArray &escaped)
{
    QByteArray result;
    QString pending;
    const auto flush = [&] {
        if (pending.isEmpty())
            return;
        // A lone surrogate has no UTF-8 form: such a name keeps its escapes.
        if (pending.isValidUtf16()) {
            result += pending.toUtf8();
        } else {
            for (const QChar unit : qAsConst(pending))
                result += "%U" + QByteArray::number(unit.unicode(), 16).toUpper().rightJustified(4, '0');
        }
        pending.clear();
    };
    int i = 0;
    while (i < escaped.size()) {
        if (escaped.at(i) == '%') {
            const bool wide = i + 1 < escaped.size() && escaped.at(i + 1) == 'U';
            const int first = i + (wide ? 2 : 1);
            const int digits = wide ? 4 : 2;
            bool ok = false;
            const int code = first + digits <= escaped.size() ? escaped.mid(first, digits).toInt(&ok, 16) : 0;
            if (ok && code >= 0x80) {
                pending += QChar(ushort(code));
                i = first + digits;
                continue;
            }
        }
        flush();
        result += escaped.at(i++);
    }
    flush();
    return result;
}

int startAfterBom(const QByteArray &data)
{
    return data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

using Section = QPair<QString, QByteArray>;

// The text of each section under its key prefix ("" for General, else the
// name and '/'), in the order of first appearance; a section named twice is
// one section.
QList<Section> sectionsOf(const QByteArray &data)
{
    QList<Section> sections;
    const auto flush = [&](const QString &prefix, int from, int to) {
        for (Section &section : sections) {
            if (section.first == prefix) {
                section.second += '\n' + data.mid(from, to - from);
                return;
            }
        }
        sections.append({ prefix, data.mid(from, to - from) });
    };
    int pos = startAfterBom(data);
    QString prefix;
    int sectionStart = pos;
    int lineStart = pos, lineLength = 0, equalsPos = 0;
    while (readLine(data, pos, lineStart, lineLength, equalsPos)) {
        if (data.at(lineStart) != '[')
            continue;
        flush(prefix, sectionStart, lineStart);
        prefix = prefixOfHeader(data, lineStart, lineLength);
        sectionStart = pos;
    }
    flush(prefix, sectionStart, data.size());
    return sections;
}

// One logical line as the reader takes it, comments and blank lines passed
// over: a section header, a key line or a line it ignores.
struct Line
{
    int start = 0;
    int end = 0; // before the line break
    bool header = false;
    QString prefix; // of the header, or of the section the line lies in
    QString key; // the full key of a key line, else empty
};

QVector<Line> linesOf(const QByteArray &data)
{
    QVector<Line> lines;
    int pos = startAfterBom(data);
    QString prefix;
    int lineStart = pos, lineLength = 0, equalsPos = 0;
    while (readLine(data, pos, lineStart, lineLength, equalsPos)) {
        Line line;
        line.start = lineStart;
        line.end = lineStart + lineLength;
        if (data.at(lineStart) == '[') {
            line.header = true;
            prefix = prefixOfHeader(data, lineStart, lineLength);
        } else if (equalsPos != -1) {
            line.key = keyOfLine(prefix, data, lineStart, equalsPos);
        }
        line.prefix = prefix;
        lines.append(line);
    }
    return lines;
}

} // namespace

QSettings::Format IniFileFormat::format()
{
    static const QSettings::Format registered = QSettings::registerFormat(QStringLiteral("ini"), read, write);
    return registered;
}

bool IniFileFormat::read(QIODevice &device, QSettings::SettingsMap &map)
{
    QByteArray data = device.readAll();
    // A file an editor saved in GBK or UTF-16 reads as the same file in
    // UTF-8, whose syntax the reader below takes byte by byte.
    const SystemCodePage::Reading reading = SystemCodePage::readingOf(data);
    const auto *file = qobject_cast<const QFileDevice *>(&device);
    SystemCodePage::tellDoubt(reading, file ? file->fileName() : QString());
    if (reading.codec->mibEnum() != utf8Mib)
        data = reading.codec->toUnicode(data).toUtf8();
    QTextCodec *codec = QTextCodec::codecForName("UTF-8");
    for (const Section &section : sectionsOf(data))
        readSection(section.first, section.second, codec, map);
    // Like Qt's reader, whatever could not be made sense of is passed over.
    return true;
}

bool IniFileFormat::write(QIODevice &device, const QSettings::SettingsMap &map)
{
    QTemporaryFile file;
    if (!file.open())
        return false;
    {
        QSettings settings(file.fileName(), QSettings::IniFormat);
        settings.setIniCodec(QTextCodec::codecForLocale());
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    QFile written(file.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = written.readAll();
    return device.write(bytes) == bytes.size();
}

QVariant IniFileFormat::valueOf(const QString &text)
{
    if (!text.startsWith(QLatin1Char('@')))
        return text;
    if (text.endsWith(QLatin1Char(')'))) {
        if (text.startsWith(QLatin1String("@ByteArray(")))
            return text.midRef(11, text.size() - 12).toLatin1();
        if (text.startsWith(QLatin1String("@String(")))
            return text.mid(8, text.size() - 9);
        const bool dateTime = text.startsWith(QLatin1String("@DateTime("));
        if (dateTime || text.startsWith(QLatin1String("@Variant("))) {
            // As Qt writes it: the stream image, the closing parenthesis after it.
            QByteArray image = text.midRef(dateTime ? 10 : 9).toLatin1();
            const QDataStream::Version version = dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0;
            if (!PlainVariantCheck(image, version).variant())
                return text;
            QDataStream stream(&image, QIODevice::ReadOnly);
            stream.setVersion(version);
            QVariant value;
            stream >> value;
            return stream.status() == QDataStream::Ok ? value : QVariant(text);
        }
        if (text.startsWith(QLatin1String("@Rect("))) {
            const QStringList args = splitArguments(text, 5);
            if (args.size() == 4)
                return QRect(args[0].toInt(), args[1].toInt(), args[2].toInt(), args[3].toInt());
        } else if (text.startsWith(QLatin1String("@Size("))) {
            const QStringList args = splitArguments(text, 5);
            if (args.size() == 2)
                return QSize(args[0].toInt(), args[1].toInt());
        } else if (text.startsWith(QLatin1String("@Point("))) {
            const QStringList args = splitArguments(text, 6);
            if (args.size() == 2)
                return QPoint(args[0].toInt(), args[1].toInt());
        } else if (text == QLatin1String("@Invalid()")) {
            return QVariant();
        }
    }
    if (text.startsWith(QLatin1String("@@")))
        return text.mid(1);
    return text;
}

bool IniFileFormat::setValueIn(QByteArray &data, const QString &key, const QVariant &value)
{
    // Qt's writer gives the section header and the key line, so that the
    // value is written as Qt's programs read it.
    QBuffer rendered;
    QSettings::SettingsMap one;
    one.insert(key, value);
    if (!rendered.open(QIODevice::WriteOnly) || !write(rendered, one))
        return false;
    const QByteArray &text = rendered.data();
    const QVector<Line> renderedLines = linesOf(text);
    if (renderedLines.size() != 2 || !renderedLines.at(0).header || renderedLines.at(1).key.isEmpty())
        return false;
    const QByteArray headerText
        = utf8Names(text.mid(renderedLines.at(0).start, renderedLines.at(0).end - renderedLines.at(0).start));
    const Line &written = renderedLines.at(1);
    QByteArray keyText = text.mid(written.start, written.end - written.start);
    // Qt's writer escapes every '=' of a key: the first one ends it.
    const int equals = keyText.indexOf('=');
    keyText = utf8Names(keyText.left(equals)) + keyText.mid(equals);
    const QByteArray lineBreak = data.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");

    const QVector<Line> lines = linesOf(data);
    // The reader takes the last line of a key: that one gets the value.
    for (int i = lines.size() - 1; i >= 0; --i) {
        if (lines.at(i).key == written.key) {
            data.replace(lines.at(i).start, lines.at(i).end - lines.at(i).start, keyText);
            return true;
        }
    }

    // A new key goes into the last part of its section, among its keys in
    // Qt's order, so that a file only this writer wrote reads as Qt writes it.
    int header = -1;
    QVector<int> keys;
    bool found = false;
    for (int i = 0; i < lines.size(); ++i) {
        const Line &line = lines.at(i);
        if (line.prefix != written.prefix)
            continue;
        if (line.header) {
            header = i;
            keys.clear();
            found = true;
        } else if (!line.key.isEmpty()) {
            keys.append(i);
            found = true;
        }
    }
    if (found) {
        for (int i : qAsConst(keys)) {
            if (written.key < lines.at(i).key) {
                data.insert(lines.at(i).start, keyText + lineBreak);
                return true;
            }
        }
        const int after = keys.isEmpty() ? lines.at(header).end : lines.at(keys.last()).end;
        data.insert(after, lineBreak + keyText);
        return true;
    }

    // A new section goes before the first one that Qt's order puts after it
    // (General first), else at the end after a blank line.
    const QByteArray section = headerText + lineBreak + keyText + lineBreak;
    for (const Line &line : lines) {
        if (line.header && written.prefix < line.prefix) {
            data.insert(line.start, section + lineBreak);
            return true;
        }
    }
    if (!data.isEmpty() && !data.endsWith('\n') && !data.endsWith('\r'))
        data += lineBreak;
    if (!data.trimmed().isEmpty())
        data += lineBreak;
    data += section;
    return true;
}

namespace {

// The file's bytes with the key set, in the encoding the file is in; false
// with the reason when that cannot be done without harm to the file.
bool setValueInEncoded(QByteArray &bytes, const QString &key, const QVariant &value, QString *why)
{
    const SystemCodePage::Reading reading = SystemCodePage::readingOf(bytes);
    // UTF-8 is edited byte by byte: whatever else the file holds stays as it is.
    // Where UTF-8 is only the likelier reading, a line beyond ASCII might be
    // a second encoding in the file: such a line is not written.
    if (reading.codec->mibEnum() == utf8Mib) {
        if (!reading.sure) {
            QByteArray line;
            if (IniFileFormat::setValueIn(line, key, value)
                && std::any_of(line.cbegin(), line.cend(), [](char c) { return uchar(c) >= 0x80; })) {
                *why = QString::fromUtf8("编码不能确定，") + reading.doubt;
                return false;
            }
        }
        return IniFileFormat::setValueIn(bytes, key, value);
    }
    if (!reading.sure) {
        *why = QString::fromUtf8("编码不能确定，") + reading.doubt;
        return false;
    }
    const std::unique_ptr<QTextDecoder> decoder(reading.codec->makeDecoder(QTextCodec::IgnoreHeader));
    const std::unique_ptr<QTextEncoder> encoder(reading.codec->makeEncoder(QTextCodec::IgnoreHeader));
    QString text = decoder->toUnicode(bytes);
    QByteArray mark;
    if (reading.marked) {
        mark = encoder->fromUnicode(text.left(1));
        text.remove(0, 1);
    }
    // A text that does not come back as the same bytes would be damaged by
    // being written back.
    if (mark + encoder->fromUnicode(text) != bytes) {
        *why = QString::fromUtf8("读作 %1 不能原样写回").arg(QString::fromLatin1(reading.codec->name()));
        return false;
    }
    QByteArray edited = text.toUtf8();
    if (!IniFileFormat::setValueIn(edited, key, value))
        return false;
    const QString result = QString::fromUtf8(edited);
    if (!reading.codec->canEncode(result)) {
        *why = QString::fromUtf8("新的值有 %1 写不下的字符").arg(QString::fromLatin1(reading.codec->name()));
        return false;
    }
    bytes = mark + encoder->fromUnicode(result);
    return true;
}

} // namespace

bool IniFileFormat::setValueInFile(const QString &path, const QString &key, const QVariant &value)
{
    // The lock Qt's settings take to write this file, so that a program of
    // theirs writing it at the same time waits for this write and then sees it.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.lock();
    QByteArray bytes;
    QFile current(path);
    if (current.exists() && !current.open(QIODevice::ReadOnly)) {
        LogUtils::error(QString::fromUtf8("设置文件 %1 无法读取，%2 未写入：%3").arg(path, key, current.errorString()));
        return false;
    }
    if (current.isOpen())
        bytes = current.readAll();
    current.close();
    QString why;
    if (!setValueInEncoded(bytes, key, value, &why)) {
        if (!why.isEmpty())
            LogUtils::error(QString::fromUtf8("设置文件 %1 的 %2 未写入：%3").arg(path, key, why));
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        LogUtils::error(QString::fromUtf8("设置文件 %1 无法写入，%2 未写入：%3").arg(path, key, file.errorString()));
        return false;
    }
    return true;
}

QString IniFileFormat::normalizedKey(const QString &key)
{
    const QLatin1Char slash('/');
    if (!key.startsWith(slash) && !key.endsWith(slash) && !key.contains(QLatin1String("//")))
        return key;
    return key.split(slash, Qt::SkipEmptyParts).join(slash);
}
