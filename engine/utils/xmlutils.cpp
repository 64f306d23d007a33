#include "utils/xmlutils.h"

#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextCodec>
#include <QVector>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

enum class Load { Read, Missing, Unreadable };

bool startsWithDeclaration(const QByteArray &bytes)
{
    const int start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    return bytes.mid(start, 5) == "<?xml";
}

bool isUtf8(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// Item lists nest three levels and no XML the engine reads comes near this;
// the DOM parser and the walks over its document recurse once per level, so
// a deeper document is refused like a malformed one before it is parsed.
const int maxNesting = 256;

// Start tags that do not close themselves, less end tags, in the text as it
// stands; comments, CDATA sections, processing instructions and declarations
// (a document type's internal subset included) are passed over. It relies on
// no parser, so a fault that one parser stops at and another reads past
// cannot hide nesting behind it.
bool literalNestingWithinBound(const QString &text)
{
    const int size = text.size();
    int depth = 0;
    int i = 0;
    const auto at = [&](int pos, const char *literal) { return text.midRef(pos).startsWith(QLatin1String(literal)); };
    const auto skipPast = [&](const char *end) {
        const int found = text.indexOf(QLatin1String(end), i);
        i = found < 0 ? size : found + int(qstrlen(end));
    };
    while ((i = text.indexOf(QLatin1Char('<'), i)) >= 0) {
        if (at(i, "<!--")) {
            i += 4;
            skipPast("-->");
        } else if (at(i, "<![CDATA[")) {
            i += 9;
            skipPast("]]>");
        } else if (at(i, "<?")) {
            i += 2;
            skipPast("?>");
        } else if (at(i, "<!")) {
            int brackets = 0;
            QChar quote;
            for (i += 2;; ++i) {
                if (i >= size)
                    return false; // never closed: nothing after it can be trusted
                const QChar c = text.at(i);
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (at(i, "<!--")) {
                    i += 4;
                    skipPast("-->");
                    --i;
                } else if (at(i, "<?")) {
                    i += 2;
                    skipPast("?>");
                    --i;
                } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                    quote = c;
                } else if (c == QLatin1Char('[')) {
                    ++brackets;
                } else if (c == QLatin1Char(']')) {
                    --brackets;
                } else if (c == QLatin1Char('>') && brackets <= 0) {
                    ++i;
                    break;
                }
            }
        } else if (at(i, "</")) {
            --depth;
            i += 2;
            skipPast(">");
        } else {
            QChar quote;
            bool selfClosed = false;
            int j = i + 1;
            for (; j < size; ++j) {
                const QChar c = text.at(j);
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                    quote = c;
                } else if (c == QLatin1Char('>')) {
                    selfClosed = text.at(j - 1) == QLatin1Char('/');
                    break;
                }
            }
            if (!selfClosed && ++depth > maxNesting)
                return false;
            i = j + 1;
        }
    }
    return true;
}

// The nesting as a parser sees it, entities that hold markup expanded.
template <typename Input>
bool parsedNestingWithinBound(const Input &input, bool *faulty)
{
    QXmlStreamReader reader(input);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > maxNesting)
            return false;
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    *faulty = reader.hasError();
    return true;
}

template <typename Input>
bool parseBounded(const Input &input, const QString &text, QDomDocument *document)
{
    bool faulty = false;
    if (!literalNestingWithinBound(text) || !parsedNestingWithinBound(input, &faulty))
        return false;
    // Nesting built by entities is seen only by a parser; where this one
    // stopped early, a document that declares entities is not risked.
    if (faulty && text.contains(QLatin1String("<!ENTITY")))
        return false;
    return document->setContent(input);
}

bool parseBounded(const QString &text, QDomDocument *document)
{
    return parseBounded(text, text, document);
}

bool parseBounded(const QByteArray &bytes, QDomDocument *document)
{
    // The markup is ASCII in every encoding a list can have but UTF-16.
    QTextCodec *utf16 = QTextCodec::codecForUtfText(bytes, nullptr);
    const QString text = utf16 ? utf16->toUnicode(bytes) : QString::fromLatin1(bytes);
    return parseBounded(bytes, text, document);
}

// A declaration names its own encoding. Files without one were written in
// the Chinese 8-bit code page before lists carried a declaration; they are
// not valid UTF-8, which tells them apart.
bool parseBytes(const QByteArray &bytes, QDomDocument *document)
{
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!utf16 && !startsWithDeclaration(bytes) && !isUtf8(bytes))
        return parseBounded(QTextCodec::codecForName("GBK")->toUnicode(bytes), document);
    return parseBounded(bytes, document);
}

ItemRecord recordOf(const QDomNode &item)
{
    ItemRecord record;
    for (QDomNode field = item.firstChild(); !field.isNull(); field = field.nextSibling())
        record.insert(field.nodeName(), field.toElement().text());
    return record;
}

ItemRecords recordsOf(const QDomDocument &document)
{
    ItemRecords records;
    for (QDomNode item = document.documentElement().firstChild(); !item.isNull(); item = item.nextSibling())
        records.append(recordOf(item));
    return records;
}

// The file's document as it is. A missing or empty file gives an empty
// document: it holds nothing that a rewrite could lose.
Load loadDocument(const QString &fileName, QDomDocument *document)
{
    *document = QDomDocument();
    QFile file(fileName);
    if (!file.exists())
        return Load::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return Load::Unreadable;
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty())
        return Load::Read;
    return parseBytes(bytes, document) ? Load::Read : Load::Unreadable;
}

// The name rule of XML 1.0 (fifth edition).
bool isNameStart(uint c)
{
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6)
        || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
        || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
        || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
        || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(uint c)
{
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 || (c >= 0x300 && c <= 0x36F)
        || (c >= 0x203F && c <= 0x2040);
}

bool isXmlName(const QString &name)
{
    const QVector<uint> chars = name.toUcs4();
    if (chars.isEmpty() || !isNameStart(chars.first()))
        return false;
    return std::all_of(chars.cbegin() + 1, chars.cend(), isNameChar);
}

bool allFieldNamesValid(const ItemRecords &records)
{
    for (const ItemRecord &record : records) {
        for (auto it = record.cbegin(); it != record.cend(); ++it) {
            if (!isXmlName(it.key()))
                return false;
        }
    }
    return true;
}

void appendRecords(QDomDocument *document, const ItemRecords &records)
{
    QDomElement root = document->documentElement();
    if (root.isNull()) {
        root = document->createElement(QStringLiteral("config"));
        document->appendChild(root);
    }
    for (const ItemRecord &record : records) {
        QDomElement item = document->createElement(QStringLiteral("item"));
        root.appendChild(item);
        QStringList names = record.keys();
        std::sort(names.begin(), names.end());
        for (const QString &name : names) {
            QDomElement field = document->createElement(name);
            field.appendChild(document->createTextNode(record.value(name)));
            item.appendChild(field);
        }
    }
}

// The document's text under a declaration that names codec; a standalone
// flag of the declaration the file had is kept.
QString documentText(QDomDocument document, QTextCodec *codec)
{
    QString declaration = QStringLiteral("version=\"1.0\" encoding=\"%1\"").arg(QString::fromLatin1(codec->name()));
    const QDomNode first = document.firstChild();
    if (first.isProcessingInstruction() && first.nodeName() == QLatin1String("xml")) {
        const QRegularExpressionMatch standalone
            = QRegularExpression(QStringLiteral("standalone\\s*=\\s*(\"[^\"]*\"|'[^']*')"))
                  .match(first.toProcessingInstruction().data());
        if (standalone.hasMatch())
            declaration += QLatin1Char(' ') + standalone.captured();
        document.removeChild(first);
    }
    document.insertBefore(
        document.createProcessingInstruction(QStringLiteral("xml"), declaration), document.firstChild());
    return document.toString(1);
}

// Replaces the file with the document through a temporary file. Lists are
// written in the locale's code page, unless it cannot hold every character;
// the declaration names the one used.
bool saveDocument(const QString &fileName, const QDomDocument &document)
{
    QTextCodec *codec = QTextCodec::codecForLocale();
    QString text = documentText(document.cloneNode(true).toDocument(), codec);
    if (!codec->canEncode(text)) {
        codec = QTextCodec::codecForName("UTF-8");
        text = documentText(document.cloneNode(true).toDocument(), codec);
    }
    // The reader's parser has the last word: a list it could not read again
    // is refused instead of replacing a readable file.
    QDomDocument check;
    if (!parseBounded(text, &check))
        return false;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = codec->fromUnicode(text);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QVariantList recordsToVariant(const ItemRecords &records)
{
    QVariantList list;
    for (const ItemRecord &record : records) {
        QVariantMap map;
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            map.insert(it.key(), it.value());
        list.append(map);
    }
    return list;
}

// A record without the field matches the empty text.
bool fieldIs(const ItemRecord &record, const QString &tagName, const QString &tagContent)
{
    return record.value(tagName) == tagContent;
}

ItemRecords matching(const ItemRecords &records, const QString &tagName, const QString &tagContent)
{
    ItemRecords found;
    for (const ItemRecord &record : records) {
        if (fieldIs(record, tagName, tagContent))
            found.append(record);
    }
    return found;
}

// Every child of the root is a record to the reader, so each one that reads
// as a match goes; everything else stays as the file has it.
int removeMatching(QDomDocument *document, const QString &tagName, const QString &tagContent)
{
    QDomElement root = document->documentElement();
    int removed = 0;
    for (QDomNode item = root.firstChild(); !item.isNull();) {
        const QDomNode next = item.nextSibling();
        if (fieldIs(recordOf(item), tagName, tagContent)) {
            root.removeChild(item);
            ++removed;
        }
        item = next;
    }
    return removed;
}

QVariantMap attributesOf(const QDomNode &node)
{
    QVariantMap map;
    const QDomNamedNodeMap attributes = node.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomNode attribute = attributes.item(i);
        map.insert(attribute.nodeName(), attribute.nodeValue());
    }
    return map;
}

} // namespace

XmlUtils::XmlUtils(QObject *parent)
    : QObject(parent)
{
}

ItemRecords XmlUtils::readItems(const QString &fileName)
{
    QDomDocument document;
    if (loadDocument(fileName, &document) != Load::Read)
        return ItemRecords();
    return recordsOf(document);
}

bool XmlUtils::writeItems(const QString &fileName, const ItemRecords &records)
{
    // A field name that is no XML name would make a list that never parses again.
    if (!allFieldNamesValid(records))
        return false;
    QDomDocument document;
    appendRecords(&document, records);
    return saveDocument(fileName, document);
}

ItemRecords XmlUtils::itemsFromVariantList(const QVariantList &list)
{
    ItemRecords records;
    for (const QVariant &element : list) {
        const QVariantMap map = element.toMap();
        ItemRecord record;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            record.insert(it.key(), it.value().toString());
        records.append(record);
    }
    return records;
}

// The new records join the file's document as it is: repeated or nested
// fields, comments and anything else the record reader does not take in
// are written back unchanged.
bool XmlUtils::appendItems(const QString &fileName, const ItemRecords &records)
{
    if (!allFieldNamesValid(records))
        return false;
    QDomDocument document;
    if (loadDocument(fileName, &document) == Load::Unreadable)
        return false;
    appendRecords(&document, records);
    return saveDocument(fileName, document);
}

bool XmlUtils::containsItem(const QString &fileName, const QString &tagName, const QString &tagContent)
{
    return !matching(readItems(fileName), tagName, tagContent).isEmpty();
}

QVariantMap XmlUtils::elementToVariant(const QDomNode &node)
{
    QVariantMap map = attributesOf(node);
    if (!node.hasChildNodes()) {
        map.insert(node.nodeName(), node.nodeValue());
        return map;
    }
    QVariantList children;
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isText())
            map.insert(node.toElement().tagName(), node.toElement().text());
        else
            children.append(elementToVariant(child));
    }
    if (!children.isEmpty())
        map.insert(QStringLiteral("Children"), children);
    return map;
}

QVariantList XmlUtils::readXml(const QString &fileName)
{
    return recordsToVariant(readItems(fileName));
}

bool XmlUtils::writeXml(const QString &fileName, const QVariantList &list)
{
    return writeItems(fileName, itemsFromVariantList(list));
}

bool XmlUtils::appendItem(const QString &fileName, const QVariantList &listItem)
{
    return appendItems(fileName, itemsFromVariantList(listItem));
}

bool XmlUtils::removeItem(const QString &fileName, const QString &tagName, const QString &tagValue)
{
    QDomDocument document;
    if (loadDocument(fileName, &document) == Load::Unreadable)
        return false;
    removeMatching(&document, tagName, tagValue);
    // A missing file is created, as an append would.
    appendRecords(&document, ItemRecords());
    return saveDocument(fileName, document);
}

QVariant XmlUtils::readAnyXml(const QString &text, bool isFileName)
{
    QDomDocument document;
    bool parsed = false;
    if (isFileName) {
        QFile file(text);
        parsed = file.open(QIODevice::ReadOnly) && parseBytes(file.readAll(), &document);
    } else {
        parsed = parseBounded(text, &document);
    }
    if (!parsed)
        return QVariantMap();
    const QDomElement root = document.documentElement();
    QVariantMap map = attributesOf(root);
    QVariantList children;
    for (QDomNode child = root.firstChild(); !child.isNull(); child = child.nextSibling())
        children.append(elementToVariant(child));
    if (!children.isEmpty())
        map.insert(QStringLiteral("Children"), children);
    return map;
}

QVariant XmlUtils::readAnyXml(const QString &text)
{
    return readAnyXml(text, true);
}

bool XmlUtils::modifyNode(
    const QString &fileName, const QString &tagName, const QString &tagContent, const QVariantList &listItem)
{
    const ItemRecords added = itemsFromVariantList(listItem);
    if (!allFieldNamesValid(added))
        return false;
    QDomDocument document;
    if (loadDocument(fileName, &document) == Load::Unreadable)
        return false;
    const int removed = removeMatching(&document, tagName, tagContent);
    if (removed == 0 && added.isEmpty())
        return false;
    // One write: a failure between removal and append would lose the records.
    appendRecords(&document, added);
    return saveDocument(fileName, document);
}

QVariantList XmlUtils::getNode(const QString &fileName, const QString &tagName, const QString &tagContent)
{
    return recordsToVariant(matching(readItems(fileName), tagName, tagContent));
}

QVariantList XmlUtils::readXmlString(const QString &xmlText)
{
    QDomDocument document;
    if (!parseBounded(xmlText, &document))
        return QVariantList();
    return recordsToVariant(recordsOf(document));
}
