#include "platform/systemcodepage.h"

#include <QTextCodec>
#include <QtTest>

namespace {

QByteArray gbk(const char *text)
{
    return QTextCodec::codecForName("GBK")->fromUnicode(QString::fromUtf8(text));
}

QStringList told;

void collect(const QString &message)
{
    told.append(message);
}

} // namespace

class TestSystemCodePage : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        told.clear();
        SystemCodePage::setDoubtSink(collect);
    }
    void cleanup() { SystemCodePage::setDoubtSink(nullptr); }

    // Short GBK texts often are valid UTF-8 too; a UTF-8 text with one stray
    // byte is not. Each reads in the encoding its writer used, and a reading
    // that had to replace bytes says so.
    void eachTextReadsInItsWritersEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("doubt");
        QTest::addColumn<bool>("sure");
        const char *texts[] = { "石头\n肖战", "name,unit\n石头,瓶\n袁泉,元\n", "var s = \"石头\";\n",
            "[店铺]\n名称=清风茶馆\n", "元", "会员名单\n王芳,13800138000\n", "阿依古丽·买买提,喆,镕,堃\n" };
        for (const char *text : texts) {
            QTest::addRow("GBK %s", text) << gbk(text) << QString::fromUtf8(text) << false << true;
            QTest::addRow("UTF-8 %s", text) << QByteArray(text) << QString::fromUtf8(text) << false << true;
        }
        // Words of one alphabet in UTF-8, which GBK also reads as characters.
        for (const char *text : { "Café crème", "Привет, жена", "Ελληνικά", "Wáng Fāng, Lǚ", "25°C × 3" })
            QTest::addRow("UTF-8 %s", text) << QByteArray(text) << QString::fromUtf8(text) << false << true;
        QTest::newRow("UTF-8 with a Latin-1 byte")
            << QByteArray("姓名,城市\n张三,Caf\xE9\n李四,上海\n")
            << QString::fromUtf8("姓名,城市\n张三,Caf\xEF\xBF\xBD\n李四,上海\n") << true << true;
        QTest::newRow("UTF-8 with a Latin-1 byte before a letter")
            << QByteArray("姓名\nCaf\xE9s\n") << QString::fromUtf8("姓名\nCaf\xEF\xBF\xBDs\n") << true << true;
        // One word for each reading: read as the likelier, and said to be unsure.
        QTest::newRow("either") << QByteArray("\xC6\xBF caf\xC3\xA9") << QString::fromUtf8("\xC6\xBF caf\xC3\xA9")
                                << true << false;
        QTest::newRow("ASCII") << QByteArray("a,b\n") << QStringLiteral("a,b\n") << false << true;
        QTest::newRow("empty") << QByteArray() << QString() << false << true;
    }
    void eachTextReadsInItsWritersEncoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(bool, doubt);
        QFETCH(bool, sure);
        QCOMPARE(SystemCodePage::toUnicode(bytes, QStringLiteral("members.csv")), text);
        QCOMPARE(SystemCodePage::readingOf(bytes).sure, sure);
        QCOMPARE(told.size(), doubt ? 1 : 0);
        if (doubt)
            QVERIFY2(told.first().startsWith(QStringLiteral("members.csv")), qPrintable(told.first()));

        // Weighed a piece at a time, as a large sheet is read, the verdict is the same.
        SystemCodePage::Weighing weighing;
        for (int i = 0; i < bytes.size(); ++i)
            weighing.feed(bytes.constData() + i, 1);
        QCOMPARE(weighing.reading().codec, SystemCodePage::codecFor(bytes));
    }

    void markNamesTheEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QString::fromUtf8("第一行\r\n第二行");
        QTest::newRow("UTF-8") << "\xEF\xBB\xBF" + text.toUtf8();
        QByteArray le("\xFF\xFE");
        le += QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        QTest::newRow("UTF-16LE") << le;
        QTest::newRow("UTF-16BE") << QTextCodec::codecForName("UTF-16BE")->fromUnicode(QChar(0xFEFF) + text);
    }
    void markNamesTheEncoding()
    {
        QFETCH(QByteArray, bytes);
        const SystemCodePage::Reading reading = SystemCodePage::readingOf(bytes);
        QVERIFY(reading.marked);
        QCOMPARE(SystemCodePage::toUnicode(bytes), QString::fromUtf8("第一行\r\n第二行"));
        QVERIFY(told.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSystemCodePage)
#include "tst_systemcodepage.moc"
