/*
 * Compares the engine's INI handling, reached through SharedSettings::openIni and
 * IniFileFormat::setValueIn, with the IniFormat of QSettings. Each case writes its bytes to new
 * numbered files in one temporary directory. It reads or writes them once with Qt and once with
 * the engine, then compares either the key-to-value maps or the resulting bytes. The helpers build
 * @Variant lines from crafted QDataStream images and flatten a settings object into a QVariantMap.
 * main creates a QApplication first, so stream images of GUI types can be loaded.
 */
#include "core/inifileformat.h"
#include "core/sharedsettings.h"

#include "testfiles.h"

#include <QApplication>
#include <QDataStream>
#include <QDateTime>
#include <QPolygon>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A QDataStream image as Qt's INI writer would put it in a value, every byte
// escaped so that no escape runs into the next character.
QByteArray variantLine(const QByteArray &key, const QByteArray &image)
{
    // Each byte becomes a backslash, x and two lowercase hex digits. Byte 10 gives \x0a and byte
    // 255 gives \xff; rightJustified supplies the leading zero for values below 16.
    QByteArray line = key + "=@Variant(";
    for (const char byte : image)
        line += "\\x" + QByteArray::number(uchar(byte), 16).rightJustified(2, '0');
    return line + ")\n";
}

QByteArray streamImage(const std::function<void(QDataStream &)> &write)
{
    QByteArray image;
    QDataStream stream(&image, QIODevice::WriteOnly);
    // Pins the stream format, so the image does not depend on the Qt version running the test.
    stream.setVersion(QDataStream::Qt_4_0);
    write(stream);
    return image;
}

// Every key and value as Qt's own INI reader sees the file.
QVariantMap readByQt(const QString &path)
{
    QSettings settings(path, QSettings::IniFormat);
    // The locale codec is set here and on every QSettings writer in this file, so Qt's reads and
    // writes decode text the same way.
    settings.setIniCodec(QTextCodec::codecForLocale());
    QVariantMap values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

QVariantMap readByEngine(const QString &path)
{
    // openIni returns a heap object that the caller owns.
    const std::unique_ptr<QSettings> settings(SharedSettings::openIni(path));
    QVariantMap values;
    for (const QString &key : settings->allKeys())
        values.insert(key, settings->value(key));
    return values;
}

// The value's text, or the last item's of a list.
QString lastText(const QVariant &value)
{
    // A list yields its last item. For example, the row in a list reads as a followed by the
    // @Variant text, and the check needs that second item. An empty list falls back to toString.
    return value.canConvert<QStringList>() && !value.toStringList().isEmpty() ? value.toStringList().last()
                                                                              : value.toString();
}

} // namespace

class TestIniFileFormat : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the files f1.ini, f2.ini and so on.
    int m_files = 0;

    // Qt keeps what it read of a file per path: each reader gets a file of its own.
    QString newFile(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("f%1.ini").arg(++m_files));
        // If writing fails the path is empty, so the reads for that case find no keys and the
        // checks fail.
        return writeFile(path, content) ? path : QString();
    }

private slots:
    // Files read as Qt reads them: comments, quotes, escapes, lists, sections
    // and escaped keys.
    void readsAsQtReads_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("plain") << QByteArray("[System]\nHomePage=nimbo/start.js\nServerAddress=\n");
        // Mixes keys before any header with several spellings of General, leaving the grouping to
        // whatever Qt does.
        QTest::newRow("general and top") << QByteArray("top=1\n[General]\na=2\n[%General]\nb=3\n[general]\nc=4\n");
        QTest::newRow("comments") << QByteArray("; note\n[S]\n;k=hidden\nk=v ; trailing\nj=\"q;uoted\"\n");
        QTest::newRow("lists") << QByteArray("[L]\na=one, two ,three\nb=\"x, y\"\nc=\"p\" , q\nd=,\ne=a,\n");
        QTest::newRow("escapes") << QByteArray(
            "[E]\na=tab\\there\\nline\nb=\\x41\\x4e\\x4Ez\nc=\\101\\102x\nd=\\q\\\\\ne=end\\\nf=\\x\ng=  sp  \\  \n");
        QTest::newRow("quotes") << QByteArray("[Q]\na=\"  padded  \"\nb=\"a\"b\"c\"\nc=\"unclosed\nd=x\n");
        QTest::newRow("continued line") << QByteArray("[C]\na=first\\\nsecond\nb=x\\\r\ny\n");
        QTest::newRow("crlf and blanks") << QByteArray("\r\n[W]\r\n\r\n  a = 1 \r\n\tb\t=\t2\t\r\n");
        QTest::newRow("key escapes") << QByteArray("[Sec%20one]\nkey%20a=1\nsub\\key=2\n%U4E2D=3\n%zz=4\nq%=5\n");
        QTest::newRow("section repeated") << QByteArray("[R]\na=1\n[T]\nb=2\n[R]\na=3\nc=4\n");
        // Malformed lines: no equals sign, an empty key, a second equals sign, and unclosed and
        // empty section headers.
        QTest::newRow("odd lines") << QByteArray("[O]\nnoequals\n=novalue\nk==v\n[unclosed\nz=1\n[]\ny=2\n");
        // @ prefixes of known and unknown types, standing alone and inside lists.
        QTest::newRow("special values") << QByteArray(
            "[V]\na=@@at\nb=@ByteArray(raw)\nc=@String(s)\nd=@Invalid()\ne=@Rect(1 2 3 4)\nf=@Size(5 6)\n"
            "g=@Point(7 8)\nh=@Other(x)\ni=@@a, b\nj=@ByteArray(x), y\n");
        QTest::newRow("chinese values") << QString::fromUtf8("[Print]\nname=前台打印机\nk=收银, 一号\n").toUtf8();
    }
    void readsAsQtReads()
    {
        QFETCH(QByteArray, content);
        const QVariantMap expected = readByQt(newFile(content));
        // Guards against a row that proves nothing because Qt read no keys, including the case
        // where newFile failed.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(readByEngine(newFile(content)), expected);
    }

    // Where Qt 5 reads the bytes of a name as Latin-1, a name a person wrote
    // in UTF-8 reads as its text, beside the escapes Qt writes.
    void namesInUtf8ReadAsText()
    {
        // A byte that is no UTF-8 still reads as Latin-1.
        const QVariantMap read = readByEngine(
            newFile(QStringLiteral("[打印]\n名称=前台打印机\nk=收银, 一号\n[%U6253%U5370]\n%U578B%U53F7=T1\n").toUtf8()
                + QByteArray("[caf\xE9]\nx=1\n")));
        // Raw UTF-8 names and %U escapes of the same characters merge into one group, so 型号 lands
        // under 打印 too.
        const QVariantMap expected {
            { QStringLiteral("打印/名称"), QStringLiteral("前台打印机") },
            { QStringLiteral("打印/k"), QStringList { QStringLiteral("收银"), QStringLiteral("一号") } },
            { QStringLiteral("打印/型号"), QStringLiteral("T1") },
            { QStringLiteral("café/x"), QStringLiteral("1") },
        };
        QCOMPARE(read, expected);
    }

    // What Qt's writer makes of every kind of value reads back as that value,
    // and what the engine writes reads in Qt as it was written.
    void valuesRoundTripWithQt()
    {
        // Covers text with quotes, commas and @, lists of one and of several items, nested maps
        // and hashes, local and UTC date-times, a plain date, raw bytes, a number, text that
        // begins like a variant, and a top-level key.
        const QVariantMap values {
            { "S/text", QString::fromUtf8("前台 \"1\", @x") },
            { "S/list", QStringList { "a", "b c" } },
            { "S/single", QVariantList { "only" } },
            { "S/map", QVariantMap { { "n", 1 }, { "s", "x" }, { "l", QVariantList { 1.5, true } } } },
            { "S/hash", QVariantHash { { "k", QStringList { "v" } } } },
            { "S/when", QDateTime(QDate(1990, 5, 1), QTime(8, 30)) },
            { "S/utc", QDateTime(QDate(2020, 1, 2), QTime(3, 4), Qt::UTC) },
            { "S/date", QDate(2021, 2, 3) },
            { "S/bytes", QByteArray("\x01raw\xff", 5) },
            { "S/number", 42 },
            { "S/at", QStringLiteral("@Variant(not a value)") },
            { "top", true },
        };
        // Leaving the inner scope destroys the QSettings, which writes the file before it is read
        // below.
        const QString byQt = newFile(QByteArray());
        {
            QSettings settings(byQt, QSettings::IniFormat);
            settings.setIniCodec(QTextCodec::codecForLocale());
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                settings.setValue(it.key(), it.value());
        }
        // Copies of Qt's bytes go to fresh files, one for each reader.
        const QVariantMap read = readByEngine(newFile(readFile(byQt)));
        QCOMPARE(read, readByQt(newFile(readFile(byQt))));
        // Besides matching Qt, these three must equal the original values: the nested map, the
        // local date-time and the variant-looking text.
        QCOMPARE(read.value("S/map"), values.value("S/map"));
        QCOMPARE(read.value("S/when"), values.value("S/when"));
        QCOMPARE(read.value("S/at"), values.value("S/at"));

        const QString byEngine = newFile(QByteArray());
        {
            const std::unique_ptr<QSettings> settings(SharedSettings::openIni(byEngine));
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                settings->setValue(it.key(), it.value());
            // sync writes at once, and status shows whether the write succeeded before the bytes
            // are compared.
            settings->sync();
            QCOMPARE(settings->status(), QSettings::NoError);
        }
        // The engine must produce exactly the bytes Qt produced from the same values.
        QCOMPARE(readFile(byEngine), readFile(byQt));
    }

    // Setting keys in a file written by hand gives the file Qt would write.
    void writesAsQtWrites_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("sections and keys out of name order")
            << QByteArray("[Zeta]\nb=1\na=2\n[Alpha]\nx=1\n[Mid]\nq=1\np=2\n");
        QTest::newRow("general last, section repeated")
            << QByteArray("[S]\nk=1\n[T]\nj=1\n[S]\nc=1\n[General]\nz=1\ny=2\n");
        QTest::newRow("comments and escapes") << QByteArray(
            "; settings\n[System]\nServerAddress=http://127.0.0.1\nHomePage=nimbo/start.js\n[Sec%20one]\nk\\sub=1\n");
    }
    void writesAsQtWrites()
    {
        QFETCH(QByteArray, content);
        // Updates an existing key and a key in a repeated section, adds keys to existing and new
        // sections, and sets a top-level key.
        const QVariantMap changes { { "Alpha/new", 1 }, { "Zeta/b", 3 }, { "New/k", "v" }, { "top", "t" },
            { "System/HomePage", "other.js" }, { "S/c", 2 } };
        const QString byQt = newFile(content);
        {
            QSettings settings(byQt, QSettings::IniFormat);
            settings.setIniCodec(QTextCodec::codecForLocale());
            for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                settings.setValue(it.key(), it.value());
        }
        const QString byEngine = newFile(content);
        {
            const std::unique_ptr<QSettings> settings(SharedSettings::openIni(byEngine));
            for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                settings->setValue(it.key(), it.value());
        }
        // Compared as text, so a mismatch prints readably.
        QCOMPARE(QString::fromUtf8(readFile(byEngine)), QString::fromUtf8(readFile(byQt)));
    }

    // One key set in a file's bytes: every other byte stays, the key's line
    // takes Qt's form of the value, a new key or section goes where Qt's
    // order puts it.
    void setValueInKeepsEveryOtherByte_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("expected");
        // The old value and the space before the semicolon are replaced, so k=old ; note becomes
        // k=new; note, and everything else stays.
        QTest::newRow("value in place, comments and order kept")
            << QByteArray("; till 2\n[Z]\nb=1\n[A]\nk=old ; note\nc=3\n") << "A/k" << QVariant("new")
            << QByteArray("; till 2\n[Z]\nb=1\n[A]\nk=new; note\nc=3\n");
        // The reader takes k from the second [S], so that line changes and the first k=1 stays.
        QTest::newRow("the last line of a repeated key, as the reader takes it") << QByteArray(
            "[S]\nk=1\n[T]\nj=1\n[S]\nk=2\n") << "S/k" << QVariant(3) << QByteArray("[S]\nk=1\n[T]\nj=1\n[S]\nk=3\n");
        // The continuation line b is removed together with the old value.
        QTest::newRow("a value continued on the next line")
            << QByteArray("[S]\nk=a\\\nb\nz=1\n") << "S/k" << QVariant("c") << QByteArray("[S]\nk=c\nz=1\n");
        // b goes between a and c, following name order.
        QTest::newRow("new key among the section's keys")
            << QByteArray("[S]\na=1\nc=3\n") << "S/b" << QVariant(2) << QByteArray("[S]\na=1\nb=2\nc=3\n");
        // z goes after a, before the blank line that ends the section.
        QTest::newRow("new key after the section's last") << QByteArray("[S]\na=1\n\n[T]\nx=1\n") << "S/z"
                                                          << QVariant(9) << QByteArray("[S]\na=1\nz=9\n\n[T]\nx=1\n");
        QTest::newRow("new key in a section with none")
            << QByteArray("[S]\n[T]\nx=1\n") << "S/k" << QVariant("v") << QByteArray("[S]\nk=v\n[T]\nx=1\n");
        QTest::newRow("new section between two") << QByteArray("[A]\nx=1\n\n[C]\ny=1\n") << "B/k" << QVariant("v")
                                                 << QByteArray("[A]\nx=1\n\n[B]\nk=v\n\n[C]\ny=1\n");
        // A line break is added after x=1, before the blank line and the new section.
        QTest::newRow("new section at the end, no line break there")
            << QByteArray("[A]\nx=1") << "B/k" << QVariant("v") << QByteArray("[A]\nx=1\n\n[B]\nk=v\n");
        // A [General] section is created after the leading comment and above the first section,
        // followed by a blank line.
        QTest::newRow("General before the first section") << QByteArray("; top\n[A]\nx=1\n") << "top" << QVariant("t")
                                                          << QByteArray("; top\n[General]\ntop=t\n\n[A]\nx=1\n");
        // With keys already above any header, the new key joins them without a [General] header.
        QTest::newRow("General keys above any section")
            << QByteArray("a=1\n[A]\nx=1\n") << "b" << QVariant("2") << QByteArray("a=1\nb=2\n[A]\nx=1\n");
        QTest::newRow("empty file") << QByteArray() << "S/k" << QVariant("v") << QByteArray("[S]\nk=v\n");
        // The new line gets the CRLF ending the file already uses, and the existing @Variant line
        // stays byte for byte.
        QTest::newRow("Windows line ends, a value only Qt's GUI loads")
            << QByteArray("\xEF\xBB\xBF[S]\r\nc=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff)\r\n") << "S/n" << QVariant(1)
            << QByteArray("\xEF\xBB\xBF[S]\r\nc=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff)\r\nn=1\r\n");
        // The key's second slash is written as a backslash, giving sub\x, and the comma value is
        // quoted so it is not read as a list.
        QTest::newRow("text in another codec kept, key escaped in the file")
            << QByteArray("[S]\nname=caf\\xe9\nsub\\x=1\n") << "S/sub/x" << QVariant("a, b")
            << QByteArray("[S]\nname=caf\\xe9\nsub\\x=\"a, b\"\n");
    }
    void setValueInKeepsEveryOtherByte()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, expected);
        QByteArray data = content;
        // setValueIn edits the bytes in memory and returns whether it succeeded.
        QVERIFY(IniFileFormat::setValueIn(data, key, value));
        QCOMPARE(data, expected);
        // Qt's reader takes the value from the changed file.
        QCOMPARE(readByQt(newFile(data)).value(key).toString(), value.toString());
    }

    // A value whose stream image names more than it holds, nests without end
    // or holds no plain data is not loaded: it reads as the text the file
    // holds, the rest of the file reads as before, and a write keeps it as text.
    void hostileValuesReadAsText_data()
    {
        QTest::addColumn<QByteArray>("line");
        // A literal crafted image, checked only by what the reader makes of it.
        QTest::newRow("list of 1.7e9 values") << QByteArray("x=@Variant(\\0\\0\\0\\teArray\\0)\n");
        // The image holds only a type id and a huge count, with no items after it.
        QTest::newRow("string list of 2^31 texts") << variantLine(
            "x", streamImage([](QDataStream &s) { s << quint32(QMetaType::QStringList) << quint32(0x7FFFFFFF); }));
        QTest::newRow("polygon of 2^31 points") << variantLine(
            "x", streamImage([](QDataStream &s) { s << quint32(QMetaType::QPolygon) << quint32(0x7FFFFFFF); }));
        // 100,000 nested one-item list headers ending in a single Int; the check is that such
        // depth is not loaded.
        QTest::newRow("lists nested 100,000 deep") << variantLine("x", streamImage([](QDataStream &s) {
            for (int i = 0; i < 100000; ++i)
                s << quint32(QMetaType::QVariantList) << quint32(1);
            s << quint32(QMetaType::Int) << qint32(1);
        }));
        // The crafted variant appears as the second item of a list.
        QTest::newRow("in a list") << QByteArray("x=a, @Variant(\\0\\0\\0\\teArray\\0)\n");
    }
    void hostileValuesReadAsText()
    {
        QFETCH(QByteArray, line);
        // y follows x, so reading y shows that the bad value did not derail the rest of the parse.
        const QString path = newFile("[a]\n" + line + "y=kept\n");
        const QVariantMap read = readByEngine(path);
        QCOMPARE(read.value("a/y"), QVariant(QStringLiteral("kept")));
        const QString text = lastText(read.value("a/x"));
        // The value stays as its raw text rather than being decoded.
        QVERIFY2(text.startsWith(QLatin1String("@Variant(")), qPrintable(text));

        {
            const std::unique_ptr<QSettings> settings(SharedSettings::openIni(path));
            // Setting another key makes the engine rewrite the file, and that rewrite must keep
            // x's text unchanged.
            settings->setValue(QStringLiteral("a/z"), 1);
            settings->sync();
        }
        const QVariantMap again = readByEngine(newFile(readFile(path)));
        QCOMPARE(lastText(again.value("a/x")), text);
        // Written as 1 and read back as the string 1, since values come back from the file as
        // text.
        QCOMPARE(again.value("a/z"), QVariant(QStringLiteral("1")));
    }
};

int main(int argc, char **argv)
{
    // The picture types of Qt's GUI module can be loaded from a stream too.
    QApplication app(argc, argv);
    TestIniFileFormat test;
    // qExec runs the test object under the application created above.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_inifileformat.moc"
