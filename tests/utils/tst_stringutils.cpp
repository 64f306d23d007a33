/*
 * Checks the string helpers that scripts call: MD5 digests, Base64, conversions between text and
 * GB2312 or UTF-8 byte lists, GUIDs, a reversible salted hex scramble, and pinyin initials or full
 * pinyin for Chinese text. Most checks are data-driven: a *_data slot fills a table, and its test
 * slot reads one row at a time through QFETCH and QTEST. The last two slots call the same helpers
 * from script. One uses a bare QScriptEngine and one uses the globals a Host publishes, so the
 * script-visible results are held to the same values as the C++ ones.
 */
#include "script/host.h"
#include "script/scriptclasses.h"
#include "utils/stringutils.h"

#include <QScriptEngine>
#include <QSet>
#include <QtTest>

namespace {

// Builds the list of int QVariants that the byte-list conversions are compared against. Each byte
// is held as a signed int, so UTF-8 byte E4 (228) appears as -28 (228 - 256).
QVariantList list(std::initializer_list<int> values)
{
    QVariantList result;
    for (int v : values)
        result.append(v);
    return result;
}

} // namespace

class TestStringUtils : public QObject
{
    Q_OBJECT

private slots:
    void md5_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digest");

        // RFC 1321, appendix A.5.
        QTest::newRow("empty") << ""
                               << "d41d8cd98f00b204e9800998ecf8427e";
        QTest::newRow("a") << "a"
                           << "0cc175b9c0f1b6a831c399e269772661";
        QTest::newRow("abc") << "abc"
                             << "900150983cd24fb0d6963f7d28e17f72";
        QTest::newRow("message digest") << "message digest"
                                        << "f96b697d7cb7938d525a2f31aaf161d0";
        QTest::newRow("alphabet") << "abcdefghijklmnopqrstuvwxyz"
                                  << "c3fcd3d76192e4007dfb496cca67e13b";
        QTest::newRow("alphanumeric") << "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                      << "d174ab98d277d9f5a5611c2c9f419d9f";
        QTest::newRow("digits") << QString("1234567890").repeated(8) << "57edf4a22be3c955ac49da2e2107b67a";
        // The UTF-8 bytes, not the GBK ones (cf0832de...).
        QTest::newRow("chinese") << "中国"
                                 << "c13dceabcb143acd6c9298265d618a9f";
    }

    void md5()
    {
        QFETCH(QString, text);
        // QTEST compares with the digest column of the current row, so each row checks the
        // lowercase hex MD5 of the text's UTF-8 bytes.
        QTEST(StringUtils::md5(text), "digest");
    }

    void encodings()
    {
        QCOMPARE(StringUtils::strToBase64(QStringLiteral("中国")), QStringLiteral("5Lit5Zu9"));
        // RFC 4648, section 10.
        QCOMPARE(StringUtils::strToBase64(QString()), QString());
        QCOMPARE(StringUtils::strToBase64(QStringLiteral("f")), QStringLiteral("Zg=="));
        QCOMPARE(StringUtils::strToBase64(QStringLiteral("fo")), QStringLiteral("Zm8="));
        QCOMPARE(StringUtils::strToBase64(QStringLiteral("foobar")), QStringLiteral("Zm9vYmFy"));

        // A GB2312 list holds one signed value per byte: 中 takes two bytes, -42 and -48, and an
        // ASCII character keeps its single byte, 65.
        QCOMPARE(StringUtils::strToGB2312(QStringLiteral("中")), list({ -42, -48 }));
        QCOMPARE(StringUtils::strToGB2312(QStringLiteral("A中")), list({ 65, -42, -48 }));
        // Decoding stops at the first zero, so the 65 after it is dropped.
        QCOMPARE(StringUtils::strFromGB2312(list({ -42, -48, 0, 65 })), QStringLiteral("中"));
        // Only the low eight bits of each value count.
        QCOMPARE(StringUtils::strFromGB2312(list({ 214, 208, 256 + 65 })), QStringLiteral("中A"));
        QCOMPARE(StringUtils::strToUTF8(QStringLiteral("中a")), list({ -28, -72, -83, 97 }));
        // The same zero rule holds for UTF-8: decoding ends at the 0 and the 65 is lost.
        QCOMPARE(StringUtils::strFromUTF8(list({ -28, -72, -83, 0, 65 })), QStringLiteral("中"));
        // An empty byte list gives the empty string.
        QCOMPARE(StringUtils::strFromUTF8(QVariantList()), QString());
        // The byte-array form carries the same three bytes as the signed list above, read
        // unsigned.
        QCOMPARE(StringUtils::strToUTF8ByteArray(QStringLiteral("中")), QByteArray("\xE4\xB8\xAD"));
    }

    void newGuid()
    {
        // The \A and \z anchors make the whole string, not just a part of it, match the lowercase
        // 8-4-4-4-12 hex form.
        const QRegularExpression form(
            QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\z"));
        const QString a = StringUtils::newGuid(), b = StringUtils::newGuid();
        QVERIFY2(form.match(a).hasMatch(), qPrintable(a));
        QVERIFY2(form.match(b).hasMatch(), qPrintable(b));
        // Two calls in a row must not return the same value.
        QVERIFY(a != b);
    }

    void scrambleRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("ascii") << "password=secret; user=admin";
        QTest::newRow("chinese") << "收银员 张三";
        // Characters with no GBK form must round-trip too. The size check below counts UTF-8
        // bytes.
        QTest::newRow("outside GBK") << "café 😀 €";
        QTest::newRow("long") << QString("0123456789abcdef").repeated(40);
    }

    void scrambleRoundTrips()
    {
        QFETCH(QString, text);
        const QRegularExpression hex(QStringLiteral("\\A[0-9a-f]*\\z"));
        QSet<int> salts;
        for (int i = 0; i < 40; ++i) {
            const QString scrambled = StringUtils::simpleEncrypt(text);
            QVERIFY(hex.match(scrambled).hasMatch());
            // The output is hex: two digits for the salt byte, then two for each UTF-8 byte of the
            // text. The 27-byte ascii row gives 2 × 28 = 56 digits, and the empty row gives 2.
            QCOMPARE(scrambled.size(), 2 * (text.toUtf8().size() + 1));
            // The first two hex digits read back as the salt, which must stay below 100.
            const int salt = scrambled.left(2).toInt(nullptr, 16);
            QVERIFY(salt < 100);
            salts.insert(salt);
            if (!text.isEmpty())
                QVERIFY(!scrambled.contains(QString::fromLatin1(text.toUtf8().toHex())));
            QCOMPARE(StringUtils::simpleDecrypt(scrambled), text);
        }
        // Forty calls that all drew the same salt would mean a stuck generator.
        QVERIFY(salts.size() > 1);
    }

    void scrambleRejects()
    {
        // An empty input, an odd-length input or a bare salt all decode to the empty string.
        QCOMPARE(StringUtils::simpleDecrypt(QString()), QString());
        QCOMPARE(StringUtils::simpleDecrypt(QStringLiteral("4")), QString());
        QCOMPARE(StringUtils::simpleDecrypt(QStringLiteral("4f")), QString());
        QCOMPARE(StringUtils::simpleDecrypt(QStringLiteral("4f1")), QString());
        // Not a scramble: some text, no failure.
        StringUtils::simpleDecrypt(QStringLiteral("zz 中 not hex at all"));
        StringUtils::simpleDecrypt(QStringLiteral("63ffffffff"));
    }

    void initials_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("expected");

        // A maxLength of 0 means no limit. Letters are lowercased, digits are kept, and
        // punctuation and blanks are dropped, as the next rows show.
        QTest::newRow("two characters") << "中国" << 0 << "zg";
        QTest::newRow("letters and digits") << "ABC-12" << 0 << "abc12";
        QTest::newRow("mixed") << "Hello, 世界!" << 0 << "hellosj";
        QTest::newRow("exception before boundary, x") << "厦" << 0 << "s";
        QTest::newRow("exception before boundary, k") << "咖" << 0 << "g";
        QTest::newRow("last level-1 stretch") << "左" << 0 << "z";
        QTest::newRow("first level-1 character") << "啊" << 0 << "a";
        QTest::newRow("o stretch") << "欧" << 0 << "o";
        QTest::newRow("level 2") << "亍" << 0 << "c";
        // Some characters give a blank and some give nothing, so the result can be shorter than
        // the text.
        QTest::newRow("level-2 blank") << "饣" << 0 << " ";
        QTest::newRow("lead byte F8") << "鳣" << 0 << "";
        QTest::newRow("GBK below level 1") << "們" << 0 << "";
        QTest::newRow("outside GBK") << "😀é" << 0 << "";
        // Full-width Latin letters are not taken as letters and give nothing.
        QTest::newRow("full-width letters") << "ＡＢ" << 0 << "";
        QTest::newRow("limited") << "中华人民" << 2 << "zh";
        QTest::newRow("limit 0") << "中华人民" << 0 << "zhrm";
        // A negative limit behaves like 0.
        QTest::newRow("limit -1") << "中华人民" << -1 << "zhrm";
        // Only characters that give an initial count toward the limit, so the hyphens do not use
        // it up.
        QTest::newRow("limit counts skipped characters out") << "-中-华-人" << 2 << "zh";
        // A limit longer than the text returns every initial.
        QTest::newRow("limit over the text") << "Ab" << 5 << "ab";
    }

    void initials()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLength);
        QTEST(StringUtils::getPinyinCode(text, maxLength), "expected");
        // With no limit, the one-argument call and a false second argument must both agree with
        // the limit-0 result.
        if (maxLength == 0) {
            QTEST(StringUtils::getPinyinCode(text), "expected");
            QTEST(StringUtils::getPinyinCode(text, false), "expected");
        }
    }

    void fullPinyin_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("two characters") << "中国"
                                        << "zhongguo";
        // ü is written as v.
        QTest::newRow("v for ü") << "绿"
                                 << "lv";
        // Non-Chinese characters keep their case and place; only Chinese characters are replaced.
        QTest::newRow("ascii kept") << "A中 b"
                                    << "Azhong b";
        QTest::newRow("last stretch") << "左作座"
                                      << "zuozuozuo";
        QTest::newRow("first character") << "啊"
                                         << "a";
        // A level-2 character gives an initial (c above) but is kept unchanged in full pinyin.
        QTest::newRow("level 2 kept") << "亍"
                                      << "亍";
        QTest::newRow("outside GBK kept") << "😀€"
                                          << "😀€";
        QTest::newRow("name") << "张三丰"
                              << "zhangsanfeng";
    }

    void fullPinyin()
    {
        QFETCH(QString, text);
        QTEST(StringUtils::getPinyinCode(text, true), "expected");
    }

    void fromScript()
    {
        QScriptEngine engine;
        engine.globalObject().setProperty(
            QStringLiteral("StringUtils"), engine.newQObject(new StringUtils(), QScriptEngine::ScriptOwnership));
        // The results are joined with '|' so that one comparison checks every call. The GB2312
        // array is first joined with ',', and the 0 in the decoded list ends the text at 中, as it
        // does in C++.
        const QScriptValue result = engine.evaluate(
            QStringLiteral("[StringUtils.getPinyinCode('中国'), StringUtils.getPinyinCode('中国', true),"
                           " StringUtils.getPinyinCode('中国', false), StringUtils.getPinyinCode('中华人民', 2),"
                           " StringUtils.strToGB2312('中').join(','), StringUtils.strFromGB2312([-42, -48, 0, 65]),"
                           " StringUtils.simpleDecrypt(StringUtils.simpleEncrypt('收银'))].join('|')"));
        // If the script throws, its message becomes the failure text.
        QVERIFY2(!engine.hasUncaughtException(), qPrintable(result.toString()));
        QCOMPARE(result.toString(), QStringLiteral("zg|zhongguo|zg|zh|-42,-48|中|收银"));
    }

    void publishedByTheHost()
    {
        Host host;
        // publishGlobals installs the helper objects on the host's own engine. The script needs
        // StringUtils, NumberUtils and DateUtils reachable under those global names.
        ScriptClasses::publishGlobals(&host, host.engine());
        const QScriptValue result
            = host.engine()->evaluate(QStringLiteral("[StringUtils.md5('abc'), NumberUtils.numberToChinese(10, 0),"
                                                     " DateUtils.dateToLunar('2025-04-28').lunarMonth].join('|')"));
        QVERIFY2(!host.engine()->hasUncaughtException(), qPrintable(result.toString()));
        QCOMPARE(result.toString(), QStringLiteral("900150983cd24fb0d6963f7d28e17f72|壹拾元整|四月"));
    }
};

// Supplies main, which creates the application object and runs every private slot in turn.
QTEST_MAIN(TestStringUtils)
#include "tst_stringutils.moc"
