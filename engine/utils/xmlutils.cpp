#include "utils/xmlutils.h"

#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QTextCodec>
#include <QVector>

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

// A declaration names its own encoding. Files without one were written in
// the Chinese 8-bit code page before lists carried a declaration; they are
// not valid UTF-8, which tells them apart.
bool parseBytes(const QByteArray &bytes, QDomDocument *document)
{
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!utf16 && !startsWithDeclaration(bytes) && !isUtf8(bytes))
        return document->setContent(QTextCodec::codecForName("GBK")->toUnicode(bytes));
    return document->setContent(bytes);
}

ItemRecords recordsOf(const QDomDocument &document)
{
    ItemRecords records;
    for (QDomNode item = document.documentElement().firstChild(); !item.isNull(); item = item.nextSibling()) {
        ItemRecord record;
        for (QDomNode field = item.firstChild(); !field.isNull(); field = field.nextSibling())
            record.insert(field.nodeName(), field.toElement().text());
        records.append(record);
    }
    return records;
}

Load loadItems(const QString &fileName, ItemRecords *records)
{
    records->clear();
    QFile file(fileName);
    if (!file.exists())
        return Load::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return Load::Unreadable;
    const QByteArray bytes = file.readAll();
    // An empty file holds no record that a rewrite could lose.
    if (bytes.trimmed().isEmpty())
        return Load::Read;
    QDomDocument document;
    if (!parseBytes(bytes, &document))
        return Load::Unreadable;
    *records = recordsOf(document);
    return Load::Read;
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

QString documentText(const ItemRecords &records, QTextCodec *codec)
{
    QDomDocument document;
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"),
        QStringLiteral("version=\"1.0\" encoding=\"%1\"").arg(QString::fromLatin1(codec->name()))));
    QDomElement root = document.createElement(QStringLiteral("config"));
    document.appendChild(root);
    for (const ItemRecord &record : records) {
        QDomElement item = document.createElement(QStringLiteral("item"));
        root.appendChild(item);
        QStringList names = record.keys();
        std::sort(names.begin(), names.end());
        for (const QString &name : names) {
            QDomElement field = document.createElement(name);
            field.appendChild(document.createTextNode(record.value(name)));
            item.appendChild(field);
        }
    }
    return document.toString(1);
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

int removeMatching(ItemRecords *records, const QString &tagName, const QString &tagContent)
{
    const int before = records->size();
    records->erase(std::remove_if(records->begin(), records->end(),
                       [&](const ItemRecord &record) { return fieldIs(record, tagName, tagContent); }),
        records->end());
    return before - records->size();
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
    ItemRecords records;
    loadItems(fileName, &records);
    return records;
}

bool XmlUtils::writeItems(const QString &fileName, const ItemRecords &records)
{
    // A field name that is no XML name would make a list that never parses again.
    if (!allFieldNamesValid(records))
        return false;
    // Lists are written in the locale's code page, unless it cannot hold
    // every character; the declaration names the one used.
    QTextCodec *codec = QTextCodec::codecForLocale();
    QString text = documentText(records, codec);
    if (!codec->canEncode(text)) {
        codec = QTextCodec::codecForName("UTF-8");
        text = documentText(records, codec);
    }
    // The reader's parser has the last word: a list it could not read again
    // is refused instead of replacing a readable file.
    if (!QDomDocument().setContent(text))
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

bool XmlUtils::appendItems(const QString &fileName, const ItemRecords &records)
{
    ItemRecords all;
    if (loadItems(fileName, &all) == Load::Unreadable)
        return false;
    return writeItems(fileName, all + records);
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
    ItemRecords records;
    if (loadItems(fileName, &records) == Load::Unreadable)
        return false;
    removeMatching(&records, tagName, tagValue);
    return writeItems(fileName, records);
}

QVariant XmlUtils::readAnyXml(const QString &text, bool isFileName)
{
    QDomDocument document;
    bool parsed = false;
    if (isFileName) {
        QFile file(text);
        parsed = file.open(QIODevice::ReadOnly) && parseBytes(file.readAll(), &document);
    } else {
        parsed = document.setContent(text);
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
    ItemRecords records;
    if (loadItems(fileName, &records) == Load::Unreadable)
        return false;
    const int removed = removeMatching(&records, tagName, tagContent);
    const ItemRecords added = itemsFromVariantList(listItem);
    if (removed == 0 && added.isEmpty())
        return false;
    // One write: a failure between removal and append would lose the records.
    return writeItems(fileName, records + added);
}

QVariantList XmlUtils::getNode(const QString &fileName, const QString &tagName, const QString &tagContent)
{
    return recordsToVariant(matching(readItems(fileName), tagName, tagContent));
}

QVariantList XmlUtils::readXmlString(const QString &xmlText)
{
    QDomDocument document;
    if (!document.setContent(xmlText))
        return QVariantList();
    return recordsToVariant(recordsOf(document));
}
