#include "utils/iniconfig.h"

#include "programcopy.h"
#include "testfiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Run by the copy: opens a bare file name, then writes one key when asked.
int runScenario(const QString &name, const QStringList &args)
{
    if (name != QLatin1String("open"))
        return 2;
    IniConfig ini;
    if (!ini.createSetting(args.value(0)))
        return 3;
    if (args.size() > 1 && !ini.setValue(args.value(1), args.value(2)))
        return 4;
    return 0;
}

class TestIniConfig : public QObject
{
    Q_OBJECT
private slots:
    void withoutAFileNothingIsRead()
    {
        IniConfig ini;
        QCOMPARE(ini.setValue("S/k", "v"), false);
        const QVariant value = ini.getValue("S/k");
        QCOMPARE(value.userType(), int(QMetaType::Int));
        QCOMPARE(value.toInt(), 0);
        QCOMPARE(ini.childGroups(), QStringList());
    }

    void roundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("shop.ini");
        IniConfig ini;
        QVERIFY(ini.createSetting(path));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(QFileInfo(path).size(), 0);

        QVERIFY(ini.setValue("Printer/Name", QString::fromUtf8("前台打印机")));
        QVERIFY(ini.setValue("Printer/Copies", 2));
        QVERIFY(ini.setValue("a", "top"));
        QVERIFY(ini.setValue("Lists/pair", QStringList { "x", "y" }));
        // Read back at once, numbers and flags come as the text the file holds.
        QCOMPARE(ini.getValue("Printer/Copies"), QVariant(QStringLiteral("2")));
        QVERIFY(ini.setValue("Printer/Duplex", true));
        QCOMPARE(ini.getValue("Printer/Duplex"), QVariant(QStringLiteral("true")));

        // Written at once, "a" in the section General, text in the locale codec.
        const QString text = QString::fromUtf8(readFile(path));
        QVERIFY2(text.contains("[General]\na=top\n"), qPrintable(text));
        QVERIFY2(
            text.contains(QString::fromUtf8("[Printer]\nCopies=2\nDuplex=true\nName=前台打印机\n")), qPrintable(text));

        IniConfig reader;
        QVERIFY(reader.createSetting(path));
        QCOMPARE(reader.getValue("Printer/Name"), QVariant(QString::fromUtf8("前台打印机")));
        QCOMPARE(reader.getValue("Printer/Copies"), QVariant(QStringLiteral("2")));
        QCOMPARE(reader.getValue("a"), QVariant(QStringLiteral("top")));
        QCOMPARE(reader.getValue("Lists/pair"), QVariant(QStringList { "x", "y" }));
        QCOMPARE(reader.childGroups(), (QStringList { "Lists", "Printer" }));
    }

    void valuesReadAsStringLists_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("two items") << QByteArray("k=one, two") << QVariant(QStringList { "one", "two" });
        QTest::newRow("one item") << QByteArray("k=one") << QVariant(QStringLiteral("one"));
        QTest::newRow("empty value") << QByteArray("k=") << QVariant(QString());
        QTest::newRow("missing key") << QByteArray("other=1") << QVariant(QString());
        QTest::newRow("quoted comma is one item") << QByteArray("k=\"a, b\"") << QVariant(QStringLiteral("a, b"));
        // Qt's reader would allocate for 1.7e9 values here and end the engine.
        QTest::newRow("stream image naming more than it holds")
            << QByteArray("k=@Variant(\\0\\0\\0\\teArray\\0)")
            << QVariant(QStringLiteral("@Variant(") + QString(3, QChar(0)) + QStringLiteral("\teArray") + QChar(0)
                   + QStringLiteral(")"));
    }
    void valuesReadAsStringLists()
    {
        QFETCH(QByteArray, line);
        QFETCH(QVariant, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("values.ini");
        QVERIFY(writeFile(path, "[S]\n" + line + "\n"));
        IniConfig ini;
        QVERIFY(ini.createSetting(path));
        QCOMPARE(ini.getValue("S/k"), expected);
        QCOMPARE(readFile(path), "[S]\n" + line + "\n"); // opening kept the content
    }

    void createSettingSwitchesFiles()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("first.ini"), "[S]\nk=first\n"));
        IniConfig ini;
        QVERIFY(ini.createSetting(dir.filePath("first.ini")));
        QCOMPARE(ini.getValue("S/k"), QVariant(QStringLiteral("first")));
        QVERIFY(ini.createSetting(dir.filePath("second.ini")));
        QCOMPARE(ini.getValue("S/k"), QVariant(QString()));
        QVERIFY(ini.setValue("S/k", "second"));
        QCOMPARE(readFile(dir.filePath("first.ini")), QByteArray("[S]\nk=first\n"));
        QVERIFY(readFile(dir.filePath("second.ini")).contains("k=second"));
    }

    // A bare name lies in the program folder, whatever the current directory.
    void bareNameOpensInTheProgramFolder()
    {
        ProgramCopy copy;
        QVERIFY(copy.isValid());
        QVERIFY(QDir(copy.folder()).mkdir("elsewhere"));
        QCOMPARE(copy.run("open", { "missing.ini" }, nullptr, copy.filePath("elsewhere")), 0);
        QVERIFY(QFileInfo::exists(copy.filePath("missing.ini")));
        QCOMPARE(QFileInfo(copy.filePath("missing.ini")).size(), 0);
        QVERIFY(QDir(copy.filePath("elsewhere")).isEmpty());

        QCOMPARE(copy.run("open", { "missing.ini", "S/k", "v" }, nullptr, copy.filePath("elsewhere")), 0);
        QCOMPARE(readFile(copy.filePath("missing.ini")), QByteArray("[S]\nk=v\n"));
    }
};

VESK_TEST_MAIN_WITH_SCENARIOS(TestIniConfig)
#include "tst_iniconfig.moc"
