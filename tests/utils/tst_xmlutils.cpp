/*
 * Checks the XML record lists: a root element holding one element per record, whose child elements
 * are the record's fields. Records are written from maps, read back as maps from a file or a
 * string, and edited in place by calls that append, remove or replace records. The tests require
 * those edits to leave everything else in the file alone, and to refuse unreadable, too-deep or
 * badly named input without touching the file's bytes. All files live in one temporary folder
 * owned by the test object, and each slot uses its own file name. The general reader, which also
 * keeps attributes and nesting, is checked last.
 */
#include "utils/xmlutils.h"

#include <QDir>
#include <QDomDocument>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include "testfiles.h"

namespace {
// Builds one record as a QVariantMap. The map sorts by key, so the order in which fields are given
// does not matter, and the writer emits them in key order (A before B in the first test).
QVariantMap record(std::initializer_list<std::pair<QString, QVariant>> fields)
{
    QVariantMap map;
    for (const auto &field : fields)
        map.insert(field.first, field.second);
    return map;
}
} // namespace

class TestXmlUtils : public QObject
{
    Q_OBJECT
private:
    // Created once for the test object and removed with it, so files from earlier slots remain
    // while later slots run. Each slot therefore uses its own file name, or its own folder when it
    // needs an empty one.
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

private slots:
    void writtenFileHasDeclarationAndOneBlankIndent()
    {
        const QString file = path("layout.xml");
        // The int 1 is written as the text 1.
        QVERIFY(XmlUtils::writeXml(file, { record({ { "B", "2" }, { "A", 1 } }) }));
        // The UTF-8 declaration comes first, then one space of indent per level and a closing
        // newline.
        QCOMPARE(readFile(file),
            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<config>\n"
                       " <item>\n"
                       "  <A>1</A>\n"
                       "  <B>2</B>\n"
                       " </item>\n"
                       "</config>\n"));
    }

    void roundTripKeepsChineseAndMarkup()
    {
        const QString file = path("roundtrip.xml");
        // Covers markup characters and quotes in a value, a CDATA end marker, a Chinese field name
        // and a record with no fields; all must come back unchanged.
        const QVariantList records = { record({ { "name", QString::fromUtf8("收银台 <&> \"一号\"") }, { "w", "80" } }),
            record({ { QString::fromUtf8("列宽"), "a]]>b" } }), record({}) };
        QVERIFY(XmlUtils::writeXml(file, records));
        QCOMPARE(XmlUtils::readXml(file), records);
        // In text, '<' and '&' are escaped but '>' is left as it is.
        QVERIFY(readFile(file).contains("&lt;&amp;>"));
    }

    // Lists written before lists carried a declaration are in the Chinese code page.
    void readsEveryEncodingOfExistingInstallations_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // GBK gives the byte form of existing files that carry no declaration.
        QTextCodec *gbk = QTextCodec::codecForName("GBK");
        const QString body = QString::fromUtf8("<config><item><name>商品</name></item></config>");
        QTest::newRow("gbk, no declaration") << gbk->fromUnicode(body);
        QTest::newRow("utf-8, no declaration") << body.toUtf8();
        // These three bytes are the UTF-8 byte-order mark, which the reader must skip.
        QTest::newRow("utf-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF") + body.toUtf8();
        // A declared encoding other than UTF-8 must be honoured as well.
        QTest::newRow("gbk, declared") << gbk->fromUnicode(
            QString::fromUtf8("<?xml version=\"1.0\" encoding=\"GBK\"?>") + body);
    }
    void readsEveryEncodingOfExistingInstallations()
    {
        QFETCH(QByteArray, bytes);
        const QString file = path("encoded.xml");
        QVERIFY(writeFile(file, bytes));
        // Every row must read back as the same single record.
        QCOMPARE(XmlUtils::readXml(file), QVariantList { record({ { "name", QString::fromUtf8("商品") } }) });
        // Appending rewrites the list as UTF-8 with a declaration and keeps the old record.
        QVERIFY(XmlUtils::appendItem(file, { record({ { "name", "b" } }) }));
        QVERIFY(readFile(file).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        // The old record stays first and the new one follows, two in all.
        QCOMPARE(XmlUtils::readXml(file).size(), 2);
        QCOMPARE(XmlUtils::readXml(file).first().toMap().value("name").toString(), QString::fromUtf8("商品"));
    }

    // A list that cannot be read must never be replaced by the few records a
    // caller adds: every other record would be gone.
    void unreadableFileIsNeverRewritten_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("cut off") << QByteArray("<config><item><w>80</w></item><item><w>9");
        QTest::newRow("not xml") << QByteArray("column widths: 80, 90");
        QTest::newRow("two roots") << QByteArray("<config/><config/>");
    }
    void unreadableFileIsNeverRewritten()
    {
        QFETCH(QByteArray, bytes);
        // A folder of its own, so the listing at the end shows that no other file was created next
        // to the list.
        QTemporaryDir own;
        const QString file = own.filePath("corrupt.xml");
        QVERIFY(writeFile(file, bytes));
        const QVariantList added = { record({ { "w", "1" } }) };
        // Each writer must report failure instead of starting a new list with only the added
        // records.
        QVERIFY(!XmlUtils::appendItem(file, added));
        QVERIFY(!XmlUtils::removeItem(file, "w", "80"));
        QVERIFY(!XmlUtils::modifyNode(file, "w", "80", added));
        QVERIFY(!XmlUtils::appendItems(file, XmlUtils::itemsFromVariantList(added)));
        // The bytes are unchanged and the reader still gives no records.
        QCOMPARE(readFile(file), bytes);
        QVERIFY(XmlUtils::readXml(file).isEmpty());
        QCOMPARE(QDir(own.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "corrupt.xml" });
    }

    // The records a caller appends, removes or replaces are the only change:
    // what the record reader does not take in (a repeated field, a nested
    // field, text and comments under the root) stays in the file.
    void rewritesKeepWhatRecordsDoNotShow()
    {
        // The first item repeats field a and nests c under b. Text and a comment sit between the
        // two items.
        const QByteArray list = "<config><item><a>1</a><a>2</a><b><c>n</c></b></item>text<!--c-->"
                                "<item><id>7</id></item></config>";
        const QString file = path("kept-as-is.xml");
        QVERIFY(writeFile(file, list));
        const QVariantList before = XmlUtils::readXml(file);

        // Three rewrites of the same file: append z=1, remove record 7, then replace z=1 with z=2.
        QVERIFY(XmlUtils::appendItem(file, { record({ { "z", "1" } }) }));
        QVERIFY(XmlUtils::removeItem(file, "id", "7"));
        QVERIFY(XmlUtils::modifyNode(file, "z", "1", { record({ { "z", "2" } }) }));

        QDomDocument document;
        QVERIFY(document.setContent(readFile(file)));
        // Walks the root's children in order: item, text, comment, item, and nothing after.
        QDomNode node = document.documentElement().firstChild();
        const QDomElement first = node.toElement();
        QCOMPARE(first.elementsByTagName("a").size(), 2);
        QCOMPARE(first.elementsByTagName("a").at(1).toElement().text(), QStringLiteral("2"));
        QCOMPARE(first.firstChildElement("b").firstChildElement("c").text(), QStringLiteral("n"));
        node = node.nextSibling();
        QVERIFY(node.isText());
        QCOMPARE(node.nodeValue().trimmed(), QStringLiteral("text"));
        node = node.nextSibling();
        QVERIFY(node.isComment());
        QCOMPARE(node.nodeValue(), QStringLiteral("c"));
        node = node.nextSibling();
        QCOMPARE(node.toElement().tagName(), QStringLiteral("item"));
        // The replaced record is last, since replaced records go to the end.
        QCOMPARE(node.firstChildElement("z").text(), QStringLiteral("2"));
        QVERIFY(node.nextSibling().isNull());

        // To the reader the file is what it was, less record 7, plus the new one.
        const QVariantList after = XmlUtils::readXml(file);
        // Four entries come back: the first three are the same as before the edits and the last is
        // the z=2 record.
        QCOMPARE(after.mid(0, 3), before.mid(0, 3));
        QCOMPARE(after.value(3), QVariant(record({ { "z", "2" } })));
        QCOMPARE(after.size(), 4);
    }

    // The parser and every walk over its document recurse once per level: a
    // deeper document reads as a malformed one and is never rewritten.
    void deeplyNestedXmlIsRefused()
    {
        // Far deeper than any real file; 200 levels, checked further down, must still read.
        const int depth = 100000;
        const QByteArray deep = "<config><item>" + QByteArray("<a>").repeated(depth)
            + QByteArray("</a>").repeated(depth) + "</item></config>";
        const QString file = path("deep.xml");
        QVERIFY(writeFile(file, deep));
        // Every reader, given the file or the string, returns the empty result instead of failing.
        QVERIFY(XmlUtils::readXml(file).isEmpty());
        QVERIFY(XmlUtils::readXmlString(QString::fromLatin1(deep)).isEmpty());
        QCOMPARE(XmlUtils::readAnyXml(file), QVariant(QVariantMap()));
        QCOMPARE(XmlUtils::readAnyXml(QString::fromLatin1(deep), false), QVariant(QVariantMap()));
        QVERIFY(!XmlUtils::appendItem(file, { record({ { "w", "1" } }) }));
        // The failed append left the bytes as they were.
        QCOMPARE(readFile(file), deep);

        // Nesting as deep as real files go reads as before.
        const QByteArray nested
            = "<r>" + QByteArray("<a>").repeated(200) + "x" + QByteArray("</a>").repeated(200) + "</r>";
        // The 200 nested a elements make one field a whose text is the innermost x.
        QCOMPARE(XmlUtils::readXmlString(QString::fromLatin1(nested)), (QVariantList { record({ { "a", "x" } }) }));
    }

    void fieldNameThatIsNoXmlNameIsRefused_data()
    {
        // Each value breaks an XML name rule: a blank, a leading digit or hyphen, emptiness, or a
        // markup character.
        QTest::addColumn<QString>("field");
        QTest::newRow("blank") << "first name";
        QTest::newRow("leading digit") << "1st";
        QTest::newRow("leading hyphen") << "-w";
        QTest::newRow("empty") << "";
        QTest::newRow("markup") << "a<b";
        QTest::newRow("slash") << "a/b";
    }
    void fieldNameThatIsNoXmlNameIsRefused()
    {
        QFETCH(QString, field);
        const QString file = path("kept.xml");
        QVERIFY(XmlUtils::writeXml(file, { record({ { "w", "80" } }) }));
        const QByteArray before = readFile(file);
        // writeXml refuses the whole list.
        QVERIFY(!XmlUtils::writeXml(file, { record({ { field, "x" } }) }));
        // appendItem refuses even though the record's other field is valid, so nothing is
        // half-written.
        QVERIFY(!XmlUtils::appendItem(file, { record({ { "w", "1" }, { field, "x" } }) }));
        // Neither refusal touched the file written before.
        QCOMPARE(readFile(file), before);
    }

    void validNamesAndControlCharactersAreWritten()
    {
        const QString file = path("names.xml");
        // A value holding the control character 0x1D must be written and read back unchanged.
        const QString groupSeparated = QString("01") + QChar(0x1D) + "17";
        const QVariantList records
            = { record({ { QString::fromUtf8("列宽"), "1" }, { "_a.b-c:d", "2" }, { "code", groupSeparated } }) };
        QVERIFY(XmlUtils::writeXml(file, records));
        QCOMPARE(XmlUtils::readXml(file), records);
    }

    void recordOperations()
    {
        const QString file = path("ops.xml");
        // Appending to a missing file creates it; after two appends the ids are 1, 2 and 3.
        QVERIFY(XmlUtils::appendItem(file, { record({ { "id", "1" }, { "k", "a" } }), record({ { "id", "2" } }) }));
        QVERIFY(XmlUtils::appendItem(file, { record({ { "id", "3" }, { "k", "a" } }) }));
        QVERIFY(XmlUtils::containsItem(file, "k", "a"));
        // Matching is case-sensitive.
        QVERIFY(!XmlUtils::containsItem(file, "k", "A"));
        // A record without the field has the empty text.
        QCOMPARE(XmlUtils::getNode(file, "k", ""), QVariantList { record({ { "id", "2" } }) });
        // Records 1 and 3 both have k=a.
        QCOMPARE(XmlUtils::getNode(file, "k", "a").size(), 2);

        // Replaced records go to the end.
        QVERIFY(XmlUtils::modifyNode(file, "id", "1", { record({ { "id", "1" }, { "k", "b" } }) }));
        QStringList ids;
        for (const QVariant &r : XmlUtils::readXml(file))
            ids << r.toMap().value("id").toString();
        // Id 1 was first; once replaced it is last, giving 2, 3, 1.
        QCOMPARE(ids, (QStringList { "2", "3", "1" }));

        // No record has id 9. With nothing to put in, the call fails; with a replacement it
        // succeeds and adds the record, making four.
        QVERIFY(!XmlUtils::modifyNode(file, "id", "9", {}));
        QVERIFY(XmlUtils::modifyNode(file, "id", "9", { record({ { "id", "9" } }) }));

        // Only id 3 still has k=a (id 1 now has k=b), so four records become three.
        QVERIFY(XmlUtils::removeItem(file, "k", "a"));
        QCOMPARE(XmlUtils::readXml(file).size(), 3);
        QVERIFY(!XmlUtils::containsItem(file, "id", "3"));
    }

    void missingFileReadsEmptyAndIsCreatedByAppend()
    {
        const QString file = path("fresh.xml");
        // A missing file reads as no records.
        QVERIFY(XmlUtils::readItems(file).isEmpty());
        QVERIFY(XmlUtils::appendItem(file, { record({ { "a", "1" } }) }));
        QCOMPARE(XmlUtils::readXml(file), QVariantList { record({ { "a", "1" } }) });
        // An empty file, as a crash could leave one, holds nothing to protect.
        QVERIFY(writeFile(file, ""));
        // The append starts a new list here instead of refusing, as it does for unreadable bytes.
        QVERIFY(XmlUtils::appendItem(file, { record({ { "a", "2" } }) }));
        QCOMPARE(XmlUtils::readXml(file), QVariantList { record({ { "a", "2" } }) });
    }

    void readXmlStringTakesEveryChildOfTheRoot()
    {
        const QVariantList records
            = XmlUtils::readXmlString("<list><row><b>2</b><a>1</a><a>3</a></row>\n  <other><c/></other></list>");
        // The repeated a keeps its last value, 3. The empty c gives the empty string, and the
        // whitespace between rows adds no entry.
        QCOMPARE(records, (QVariantList { record({ { "a", "3" }, { "b", "2" } }), record({ { "c", "" } }) }));
        // Malformed text gives no records.
        QVERIFY(XmlUtils::readXmlString("<unclosed>").isEmpty());
    }

    void readAnyXml()
    {
        // With false, the first argument is XML text.
        const QVariant mixed = XmlUtils::readAnyXml("<r v=\"1\"><a>x<b>y</b></a><c/></r>", false);
        // An element's value is all the text below it (x plus y), and its child elements go under
        // Children. Attributes become fields of the element's map, as v=1 on the root shows.
        const QVariantMap a = record({ { "a", "xy" }, { "Children", QVariantList { record({ { "b", "y" } }) } } });
        const QVariantMap c = record({ { "c", "" } });
        QCOMPARE(mixed, QVariant(record({ { "v", "1" }, { "Children", QVariantList { a, c } } })));

        // Text that does not parse gives the empty map.
        QCOMPARE(XmlUtils::readAnyXml("no xml", false), QVariant(QVariantMap()));
        // One argument: the text names a file.
        QCOMPARE(XmlUtils::readAnyXml("<r a=\"1\"/>"), QVariant(QVariantMap()));
        const QString file = path("any.xml");
        QVERIFY(writeFile(file, "<r a=\"1\"/>"));
        // Read from a file, the same text gives the attribute as a field.
        QCOMPARE(XmlUtils::readAnyXml(file), QVariant(record({ { "a", "1" } })));
    }
};

// Supplies main without a GUI application, which is enough for XML and file work.
QTEST_GUILESS_MAIN(TestXmlUtils)
#include "tst_xmlutils.moc"
