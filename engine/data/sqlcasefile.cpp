#include "data/sqlcasefile.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include "data/sqltext.h"

namespace {

const QString startPrefix = QStringLiteral("--\\s*<\\s*SQL\\s+Name\\s*=\\s*");

const QRegularExpression &startPrefixPattern()
{
    static const QRegularExpression pattern(startPrefix + QLatin1Char('"'));
    return pattern;
}

const QRegularExpression &nextStartPattern()
{
    static const QRegularExpression pattern(startPrefix);
    return pattern;
}

const QRegularExpression &nameEndPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\"\\s*>"));
    return pattern;
}

const QRegularExpression &endTagPattern()
{
    static const QRegularExpression pattern(QStringLiteral("--\\s*<\\s*/SQL\\s*>"));
    return pattern;
}

// Where the procedure's start tag begins and its end tag ends; false when the
// file does not hold the procedure.
bool locate(const QString &text, const QString &procedure, int *start, int *headerEnd)
{
    // The name is matched literally: a name is not a pattern.
    const QRegularExpression startTag(
        startPrefix + QLatin1Char('"') + QRegularExpression::escape(procedure) + QStringLiteral("\"\\s*>"));
    const QRegularExpressionMatch begin = startTag.match(text);
    if (!begin.hasMatch())
        return false;
    const QRegularExpressionMatch end = endTagPattern().match(text, begin.capturedStart());
    if (!end.hasMatch())
        return false;
    *start = begin.capturedStart();
    *headerEnd = end.capturedEnd();
    return true;
}

// Headers nest a few levels (procedure, case, parameters); a header nested
// without end would exhaust the stack of the reader below and of everything
// that walks the maps it builds.
const int deepestElement = 64;

QVariantMap readElement(QXmlStreamReader &reader, int depth)
{
    if (depth > deepestElement) {
        reader.raiseError(QStringLiteral("elements nested too deeply"));
        return QVariantMap();
    }
    QVariantMap element;
    const QString tag = reader.name().toString();
    for (const QXmlStreamAttribute &attribute : reader.attributes())
        element.insert(attribute.name().toString(), attribute.value().toString());
    QVariantList children;
    QString text;
    bool hasChildNodes = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement || reader.hasError())
            break;
        if (token == QXmlStreamReader::StartElement) {
            hasChildNodes = true;
            children.append(readElement(reader, depth + 1));
        } else if (token == QXmlStreamReader::Characters) {
            // Blank text between tags is layout, not content.
            if (!reader.isWhitespace()) {
                hasChildNodes = true;
                text += reader.text();
            }
        } else if (token == QXmlStreamReader::Comment || token == QXmlStreamReader::ProcessingInstruction) {
            hasChildNodes = true;
        }
    }
    if (!hasChildNodes)
        element.insert(tag, QString());
    if (!children.isEmpty())
        element.insert(QStringLiteral("Children"), children);
    if (!text.isEmpty())
        element.insert(QStringLiteral("#text"), text);
    return element;
}

QVariantMap readXmlRoot(const QString &xml)
{
    QXmlStreamReader reader(xml);
    QVariantMap root;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            root = readElement(reader, 1);
            break;
        }
    }
    // Read to the end so that anything malformed after the root is noticed.
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        return QVariantMap();
    return root;
}

QString ifdefSymbol(const QString &line)
{
    // The symbol is the second blank-separated field, so a directive indented
    // or followed by two blanks names the empty symbol. A trailing carriage
    // return of a file with Windows line ends is not part of the symbol.
    const QStringList fields = line.split(QLatin1Char(' '));
    if (fields.size() < 2)
        return QString();
    QString symbol = fields.at(1);
    while (symbol.endsWith(QLatin1Char('\r')))
        symbol.chop(1);
    return symbol;
}

} // namespace

QStringList SqlCaseFile::procedureNames(const QString &text)
{
    QStringList names;
    int from = 0;
    // Every search checks the encoding of the text from its offset to the
    // end unless told not to: over a file of many procedures that made the
    // listing quadratic. The first search checks the whole text once.
    QRegularExpression::MatchOptions checked = QRegularExpression::NoMatchOption;
    for (;;) {
        const QRegularExpressionMatch prefix
            = startPrefixPattern().match(text, from, QRegularExpression::NormalMatch, checked);
        if (!prefix.hasMatch())
            break;
        checked = QRegularExpression::DontCheckSubjectStringMatchOption;
        const QRegularExpressionMatch close
            = nameEndPattern().match(text, prefix.capturedEnd(), QRegularExpression::NormalMatch, checked);
        if (!close.hasMatch())
            break;
        names.append(text.mid(prefix.capturedEnd(), close.capturedStart() - prefix.capturedEnd()));
        from = close.capturedEnd();
    }
    return names;
}

QString SqlCaseFile::procedureHeader(const QString &text, const QString &procedure)
{
    int start = 0;
    int end = 0;
    if (!locate(text, procedure, &start, &end))
        return QString();
    static const QRegularExpression commentedTag(QStringLiteral("--\\s*<"));
    return text.mid(start, end - start).replace(commentedTag, QStringLiteral("<"));
}

QString SqlCaseFile::procedureBody(const QString &text, const QString &procedure)
{
    int start = 0;
    int end = 0;
    if (!locate(text, procedure, &start, &end))
        return QString();
    const QRegularExpressionMatch next = nextStartPattern().match(text, end);
    return text.mid(end, next.hasMatch() ? next.capturedStart() - end : -1);
}

QVariantList SqlCaseFile::procedureCases(const QString &text, const QString &procedure)
{
    return readXmlRoot(procedureHeader(text, procedure)).value(QStringLiteral("Children")).toList();
}

bool SqlCaseFile::applyConditionals(
    QStringList *lines, const QStringList &defines, const QHash<QString, QVariant> &parameters, QString *refusedKey)
{
    static const QRegularExpression ifdef(QStringLiteral("--#ifdef\\s+"));
    QStringList kept;
    bool skipping = false;
    for (const QString &line : qAsConst(*lines)) {
        if (line.contains(QLatin1String("--#endif"))) {
            skipping = false;
        } else if (skipping) {
            continue;
        } else if (line.contains(ifdef)) {
            skipping = !defines.contains(ifdefSymbol(line));
        } else {
            kept.append(line);
        }
    }

    QHash<QString, QString> fragments;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        const QString value = it.value().toString();
        if (value.startsWith(QLatin1Char('#')))
            fragments.insert(it.key(), value.mid(1));
    }
    if (fragments.isEmpty() || kept.isEmpty()) {
        *lines = kept;
        return true;
    }
    // Placed on the statement as a whole: what a fragment may be depends on
    // the words before its parameter, which can stand on earlier lines.
    QString statement = kept.join(QLatin1Char('\n'));
    if (!SqlText::pasteFragments(&statement, fragments, refusedKey))
        return false;
    *lines = statement.split(QLatin1Char('\n'));
    return true;
}

void SqlCaseFile::caseSettings(
    const QVariantList &cases, const QString &caseName, QVariantMap *params, QStringList *defines)
{
    QVariantList elements;
    for (const QVariant &item : cases) {
        const QVariantMap map = item.toMap();
        if (map.value(QStringLiteral("Name")).toString() == caseName)
            elements = map.value(QStringLiteral("Children")).toList();
    }
    const QString paramKey = QStringLiteral("Param");
    const QString defineKey = QStringLiteral("Define");
    QVariantMap paramElement;
    QVariantMap defineElement;
    for (const QVariant &item : qAsConst(elements)) {
        QVariantMap map = item.toMap();
        // Keys in name order: the first of the two decides what the element is.
        QString kind;
        for (auto it = map.constBegin(); it != map.constEnd() && kind.isEmpty(); ++it) {
            if (it.key() == paramKey || it.key() == defineKey)
                kind = it.key();
        }
        if (kind.isEmpty())
            continue;
        map.remove(kind);
        if (kind == paramKey)
            paramElement = map;
        else
            defineElement = map;
    }
    if (params)
        *params = paramElement;
    if (defines) {
        defines->clear();
        for (auto it = defineElement.constBegin(); it != defineElement.constEnd(); ++it) {
            if (it.value().toString() == QLatin1String("true"))
                defines->append(it.key());
        }
    }
}
