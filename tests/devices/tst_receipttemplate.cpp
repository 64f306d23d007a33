/*
 * Exercises Device::pos_preview, which fills a receipt template from three calls: type 1 with
 * master rows, type 2 with detail rows, and type 3 with extra rows, the last returning the
 * receipt. Each test writes its template under the application folder and sets the number of
 * decimals through the settings file before making a Device. The expected receipts show the marker
 * rules: @ for master, # for a line repeated per detail row, ^ for a sum over detail rows, & for
 * extra fields, and a ~ that writes an amount in Chinese capitals. Log results are checked by
 * counting lines in data/vesk.elf before and after a preview.
 */
#include "devices/device.h"
#include "utils/fileutils.h"
#include "utils/iniconfig.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTextCodec>
#include <QtTest>

namespace {

// Returns the name rather than the full path, because pos_preview takes names relative to the
// application folder. A failed open writes nothing, and no error is reported.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = FileUtils::appFilePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return name;
}

// Through the settings layer, which knows of the change at once even when the
// file keeps its size and time stamp.
void writeDigits(int digits)
{
    // The settings file lives in the device folder, so the folder must exist before the value is
    // written.
    QDir().mkpath(FileUtils::appFilePath(QStringLiteral("device")));
    IniConfig settings;
    settings.createSetting(QStringLiteral("device//posini.ini"));
    // Sets the number of decimals: with 2, the value 2 prints as 2.00, and with 0 numbers keep
    // their text.
    settings.setValue(QStringLiteral("POS_PRINT/nDigits"), digits);
}

// Turns "name=茶;qty=2" into {name: 茶, qty: 2}, with every value kept as a string. A pair without
// '=' gives indexOf -1, so the whole pair becomes both the key and the value.
QVariantMap row(const QString &pairs)
{
    QVariantMap map;
    for (const QString &pair : pairs.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf(QLatin1Char('='));
        map.insert(pair.left(eq), pair.mid(eq + 1));
    }
    return map;
}

QVariantList rows(const QStringList &list)
{
    QVariantList result;
    for (const QString &pairs : list)
        result << row(pairs);
    return result;
}

// The three calls of a preview: master rows, detail rows, then the extra
// rows with the template.
QString preview(Device &device, const QString &templateName, const QStringList &master, const QStringList &detail,
    const QStringList &extra)
{
    // The type-1 call also resets what earlier previews accumulated (see
    // sectionsAccumulateUntilTypeOne).
    device.pos_preview(templateName, rows(master), 1);
    device.pos_preview(templateName, rows(detail), 2);
    return device.pos_preview(templateName, rows(extra), 3);
}

QString logText()
{
    QFile file(FileUtils::appFilePath(QStringLiteral("data/vesk.elf")));
    // A missing log reads as empty text, so a count taken before any logging is 0.
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

QStringList g_messages;

// Collects every Qt message while installed, so a test can check that nothing reached the
// terminal.
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages.append(message);
}

} // namespace

class TestReceiptTemplate : public QObject
{
    Q_OBJECT

private slots:
    void expansion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QStringList>("master");
        QTest::addColumn<QStringList>("detail");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("receipt");

        // With 2 decimals, each detail row repeats the # lines. ^price! sums 3.5 + 4 to 7.50, and
        // &paid! prints 10.00 from the extra row.
        QTest::newRow("header, detail per row, footer with totals")
            << "店 @shop!\n#name! x#qty!\n#price!\n合计 ^price! 实收 &paid!\n"
            << 2 << QStringList { "shop=一号店" } << QStringList { "name=茶;qty=2;price=3.5", "name=糖;qty=1;price=4" }
            << QStringList { "paid=10" } << "店 一号店\n茶 x2.00\n3.50\n糖 x1.00\n4.00\n合计 7.50 实收 10.00\n";
        // ~ writes both the field and the total in capitals; the total is 12.5 + 0.5 = 13.
        QTest::newRow("Chinese amounts for field and total")
            << "#price~!\n^price~!\n"
            << 2 << QStringList {} << QStringList { "price=12.5", "price=0.5" } << QStringList {}
            << "壹拾贰元伍角零分\n伍角零分\n壹拾叁元零角零分\n";
        // A zero in an amount in capitals carries no unit: the amounts read
        // as written, from a field and from a total alike.
        QTest::newRow("Chinese amounts with zeros")
            << "#price~!\n^price~!\n"
            << 2 << QStringList {} << QStringList { "price=1005.07", "price=100000", "price=1001" } << QStringList {}
            << "壹仟零伍元零角柒分\n壹拾万元零角零分\n壹仟零壹元零角零分\n壹拾万零贰仟零陆元零角柒分\n";
        // With 0 decimals, the capitals end in the whole-yuan form instead of jiao and fen.
        QTest::newRow("Chinese amounts in whole yuan")
            << "#price~!\n^price~!\n"
            << 0 << QStringList {} << QStringList { "price=10005000", "price=100" } << QStringList {}
            << "壹仟万零伍仟元整\n壹佰元整\n壹仟万零伍仟壹佰元整\n";
        QTest::newRow("Chinese amounts past the yi")
            << "大写 #price~!\n大写 ^price~!\n"
            << 0 << QStringList {} << QStringList { "price=100000000", "price=20000" } << QStringList {}
            << "大写 壹亿元整\n大写 贰万元整\n大写 壹亿零贰万元整\n";
        // No # line makes every line part of the header, yet ^amount! still sums the detail rows:
        // 2 + 3 = 5.
        QTest::newRow("no # makes everything header; totals still summed")
            << "总计 ^amount!\n"
            << 0 << QStringList {} << QStringList { "amount=2", "amount=3" } << QStringList {} << "总计 5\n";
        // Only plain decimal numbers are formatted: 3 becomes 3.00, while 1e5 and abc, even with
        // ~, stay as written.
        QTest::newRow("text and exponent numbers unchanged")
            << "#a! #b! #c~!\n"
            << 2 << QStringList {} << QStringList { "a=3;b=1e5;c=abc" } << QStringList {} << "3.00 1e5 abc\n";
        // A master field does not take the ~ form, so @price~! is left as text while @price!
        // becomes 5.
        QTest::newRow("master key keeps its tilde")
            << "@price~! @price!\n"
            << 0 << QStringList { "price=5" } << QStringList {} << QStringList {} << "@price~! 5\n";
        QTest::newRow("missing rows and fields leave markers")
            << "@a! &b! ^c! #d!\n"
            << 0 << QStringList {} << QStringList { "x=1" } << QStringList {} << "@a! &b! ^c! #d!\n";
        // The @ in the address starts a marker that runs to the next '!', giving the key "b.cn
        // @shop". That key has no value, so the line stays as text.
        QTest::newRow("an @ before a marker swallows it")
            << "mail a@b.cn @shop!\n"
            << 0 << QStringList { "shop=店" } << QStringList {} << QStringList {} << "mail a@b.cn @shop!\n";
        QTest::newRow("^打印日期! is a total, not the date")
            << "^打印日期!\n"
            << 0 << QStringList {} << QStringList {} << QStringList {} << "^打印日期!\n";
        // A master value for the date marker's name takes priority over the printed date.
        QTest::newRow("a master field named like the date marker wins")
            << "@打印日期!\n"
            << 0 << QStringList { "打印日期=昨天" } << QStringList {} << QStringList {} << "昨天\n";
    }
    void expansion()
    {
        QFETCH(QString, text);
        QFETCH(int, digits);
        QFETCH(QStringList, master);
        QFETCH(QStringList, detail);
        QFETCH(QStringList, extra);
        QFETCH(QString, receipt);
        // The decimals are written before the Device is made.
        writeDigits(digits);
        Device device;
        QCOMPARE(preview(device, writeFile(QStringLiteral("t.txt"), text.toUtf8()), master, detail, extra), receipt);
    }

    void dateAndTime()
    {
        writeDigits(0);
        Device device;
        // &打印日期! and @打印时间! become the date and the time, so the line matches "yyyy-MM-dd
        // hh:mm:ss".
        const QString text = preview(device, writeFile(QStringLiteral("t.txt"), "&打印日期! @打印时间!\n"), {}, {}, {});
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n$")).match(text).hasMatch(),
            qPrintable(text));
        QVERIFY(text.startsWith(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    }

    // Windows line ends and GBK text from a till elsewhere read the same.
    void gbkTemplateWithCrLf()
    {
        writeDigits(0);
        Device device;
        // The template is encoded in GBK with CRLF line ends, and the receipt comes back with LF
        // line ends only.
        const QByteArray gbk = QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("小店\r\n#品名!\r\n"));
        QCOMPARE(preview(device, writeFile(QStringLiteral("gbk.txt"), gbk), {}, { "品名=茶" }, {}),
            QStringLiteral("小店\n茶\n"));
    }

    // Without a type-1 call in between, sections and receipt accumulate.
    void sectionsAccumulateUntilTypeOne()
    {
        writeDigits(0);
        Device device;
        const QString name = writeFile(QStringLiteral("t.txt"), "头\n#n!\n尾\n");
        QCOMPARE(preview(device, name, {}, { "n=1" }, {}), QStringLiteral("头\n1\n尾\n"));
        // A second type-3 call appends to the receipt again. Each section now holds two copies, so
        // every template line appears twice after the earlier receipt.
        QCOMPARE(device.pos_preview(name, {}, 3), QStringLiteral("头\n1\n尾\n头\n头\n1\n1\n尾\n尾\n"));
        // A type-1 call starts over.
        QCOMPARE(preview(device, name, {}, { "n=2" }, {}), QStringLiteral("头\n2\n尾\n"));
    }

    void missingTemplateAddsNothing()
    {
        writeDigits(0);
        Device device;
        // Counts earlier failures so the check sees exactly one new line from this preview.
        const int logged = logText().count(QStringLiteral("Open file failure!"));
        QCOMPARE(preview(device, QStringLiteral("no-such-template.txt"), {}, { "n=1" }, {}), QString());
        QCOMPARE(logText().count(QStringLiteral("Open file failure!")), logged + 1);
    }

    // A till prints a receipt per sale: what loading its template says goes to
    // the program's log, and nothing to the terminal the till was started from.
    void loadingIsLoggedNotPrinted()
    {
        writeDigits(0);
        Device device;
        const QString name = writeFile(QStringLiteral("t.txt"), "#n!\n");
        const int logged = logText().count(QStringLiteral("DEBUG  - readFile success~"));
        g_messages.clear();
        // The previous handler is restored right after the preview, so messages from QTest itself
        // are not swallowed.
        const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
        const QString receipt = preview(device, name, {}, { "n=1" }, {});
        qInstallMessageHandler(previous);
        QCOMPARE(receipt, QStringLiteral("1\n"));
        QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join(QLatin1Char('\n'))));
        QCOMPARE(logText().count(QStringLiteral("DEBUG  - readFile success~")), logged + 1);
    }

    // A folder of the template's name is no template: the same failure as a
    // missing file, never "readFile success~".
    void folderIsNoTemplate()
    {
        writeDigits(0);
        // A directory stands where the template file would be, and it must fail like a missing
        // file.
        QVERIFY(QDir().mkpath(FileUtils::appFilePath(QStringLiteral("folder-template.txt"))));
        Device device;
        const int logged = logText().count(QStringLiteral("readFile success~"));
        QCOMPARE(preview(device, QStringLiteral("folder-template.txt"), {}, { "n=1" }, {}), QString());
        QCOMPARE(logText().count(QStringLiteral("readFile success~")), logged);
    }

    // Storms of marker prefixes with no "!" after them, 300 KB each: the
    // expansion finishes (it once took minutes, growing with the square of
    // the length) and leaves them as text, while a real marker before the
    // storm is still filled in.
    void prefixStorms_data()
    {
        QTest::addColumn<QString>("storm");
        // 300,000 characters per storm. The mixed rows repeat 5- and 7-character units size/5 and
        // size/7 times.
        const int size = 300 * 1000;
        QTest::newRow("@") << QString(size, QLatin1Char('@'));
        QTest::newRow("#") << QString(size, QLatin1Char('#'));
        QTest::newRow("^") << QString(size, QLatin1Char('^'));
        QTest::newRow("&") << QString(size, QLatin1Char('&'));
        QTest::newRow("mixed") << QStringLiteral("@#&^~").repeated(size / 5);
        QTest::newRow("mixed over lines") << QStringLiteral("@#\n&^~ ").repeated(size / 7);
    }
    void prefixStorms()
    {
        QFETCH(QString, storm);
        writeDigits(0);
        Device device;
        const QString name
            = writeFile(QStringLiteral("storm.txt"), (QStringLiteral("@shop!\n") + storm + '\n').toUtf8());
        const QString receipt = preview(device, name, { "shop=店" }, { "n=1" }, {});
        // Three characters on top of the storm: "店" and its newline from the filled master line,
        // plus the newline after the storm.
        QCOMPARE(receipt.size(), storm.size() + 3);
        QVERIFY(receipt == QStringLiteral("店\n") + storm + '\n');
    }
};

QTEST_MAIN(TestReceiptTemplate)
#include "tst_receipttemplate.moc"
