/*
 * Builds JSON text in one QString as the calls arrive. beginObject and beginArray push a flag onto
 * m_hasMembers, and the matching end call pops it. beforeValue reads the top flag to decide
 * whether a comma goes first. name sets m_afterName so that the value after it writes no comma of
 * its own. Every begin needs a later end, and each object member needs a name before its value.
 */
#include "report/jsontextwriter.h"

namespace {

const char hexDigits[] = "0123456789abcdef";

void appendEscapedUnit(QString &out, ushort unit)
{
    out += QLatin1String("\\u");
    out += QLatin1Char(hexDigits[(unit >> 12) & 0xf]);
    out += QLatin1Char(hexDigits[(unit >> 8) & 0xf]);
    out += QLatin1Char(hexDigits[(unit >> 4) & 0xf]);
    out += QLatin1Char(hexDigits[unit & 0xf]);
}

} // namespace

// Each value but the first in an open container gets a comma before it; a value right after a name
// gets none, since the name took the comma.
void JsonTextWriter::beforeValue()
{
    if (m_afterName) {
        m_afterName = false;
        return;
    }
    // Outside any container, nothing is written.
    if (!m_hasMembers.isEmpty()) {
        if (m_hasMembers.last())
            m_text += QLatin1Char(',');
        m_hasMembers.last() = true;
    }
}

void JsonTextWriter::beginObject()
{
    beforeValue();
    m_text += QLatin1Char('{');
    m_hasMembers.append(false);
}

void JsonTextWriter::endObject()
{
    // Must match an earlier beginObject or beginArray, since it pops that entry's flag.
    m_text += QLatin1Char('}');
    m_hasMembers.removeLast();
}

void JsonTextWriter::beginArray()
{
    beforeValue();
    m_text += QLatin1Char('[');
    m_hasMembers.append(false);
}

void JsonTextWriter::endArray()
{
    m_text += QLatin1Char(']');
    m_hasMembers.removeLast();
}

void JsonTextWriter::name(const QString &memberName)
{
    beforeValue();
    appendQuoted(m_text, memberName);
    m_text += QLatin1Char(':');
    m_afterName = true;
}

void JsonTextWriter::value(const QString &text)
{
    beforeValue();
    appendQuoted(m_text, text);
}

void JsonTextWriter::value(int number)
{
    beforeValue();
    m_text += QString::number(number);
}

void JsonTextWriter::appendQuoted(QString &out, const QString &text)
{
    out += QLatin1Char('"');
    const QChar *data = text.constData();
    const int size = text.size();
    int plainFrom = 0;
    // Plain units are not copied one by one: plainFrom marks where the current run starts, and the
    // run is appended in one call when an escape or the end is reached.
    for (int i = 0; i < size; ++i) {
        const ushort unit = data[i].unicode();
        const bool high = QChar::isHighSurrogate(unit);
        const bool low = QChar::isLowSurrogate(unit);
        if (unit >= 0x20 && unit != '"' && unit != '\\' && !high && !low)
            continue;
        // A high surrogate followed by a low one is kept as it stands, and both are skipped.
        if (high && i + 1 < size && QChar::isLowSurrogate(data[i + 1].unicode())) {
            ++i;
            continue;
        }
        out.append(data + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (unit) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            // Other control characters, and halves of a pair that lost their partner.
            appendEscapedUnit(out, unit);
            break;
        }
    }
    out.append(data + plainFrom, size - plainFrom);
    out += QLatin1Char('"');
}
