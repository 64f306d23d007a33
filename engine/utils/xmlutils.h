#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class QDomNode;

// One record of an item list file: field name to field text.
using ItemRecord = QHash<QString, QString>;
using ItemRecords = QList<ItemRecord>;

// Item list files (root "config", one child per record, one child element per
// field) and any XML as nested maps. One instance per script engine; every
// method is static. A file that exists but cannot be read (malformed, or
// nested deeper than any list) is never rewritten; the calls that change a
// list add or remove only the records concerned and keep the rest of the
// file as it is, whatever the record reader makes of it.
class XmlUtils : public QObject
{
    Q_OBJECT
public:
    explicit XmlUtils(QObject *parent = nullptr);

    // Empty when the file is missing or cannot be read.
    static ItemRecords readItems(const QString &fileName);
    // Replaces the file; false, leaving it as it was, when a field name is no
    // XML name or writing fails.
    static bool writeItems(const QString &fileName, const ItemRecords &records);
    static ItemRecords itemsFromVariantList(const QVariantList &list);
    // False, leaving the file as it was, when it exists but cannot be read or
    // a field name is no XML name.
    static bool appendItems(const QString &fileName, const ItemRecords &records);
    static bool containsItem(const QString &fileName, const QString &tagName, const QString &tagContent);
    static QVariantMap elementToVariant(const QDomNode &node);

public slots:
    static QVariantList readXml(const QString &fileName);
    static bool writeXml(const QString &fileName, const QVariantList &list);
    static bool appendItem(const QString &fileName, const QVariantList &listItem);
    static bool removeItem(const QString &fileName, const QString &tagName, const QString &tagValue);
    static QVariant readAnyXml(const QString &text, bool isFileName);
    static QVariant readAnyXml(const QString &text);
    // True when records were removed or appended.
    static bool modifyNode(
        const QString &fileName, const QString &tagName, const QString &tagContent, const QVariantList &listItem);
    static QVariantList getNode(const QString &fileName, const QString &tagName, const QString &tagContent);
    static QVariantList readXmlString(const QString &xmlText);
};
