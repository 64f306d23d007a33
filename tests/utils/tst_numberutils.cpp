/*
 * Tests NumberUtils' rounding, number text and Chinese capital amounts with data-driven Qt Test
 * slots: each X_data slot fills a table of named rows, and Qt Test runs slot X once per row,
 * fetching the columns by name. round returns a double, round2 and format return text, and
 * numberToChinese turns a double or a text into capitals at fen, jiao or yuan level. The last slot
 * calls the same methods through a script engine, which only reaches a QObject's slots and
 * invokable methods.
 */
#include "utils/numberutils.h"

#include <QScriptEngine>
#include <QtTest>

#include <cmath>
#include <limits>

class TestNumberUtils : public QObject
{
    Q_OBJECT

private slots:
    void round_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<int>("digits");
        QTest::addColumn<double>("expected");

        // Halves go away from zero even where the stored double lies a little below the decimal
        // half, as the row names say: 2.675 must give 2.68, not 2.67.
        QTest::newRow("half up") << 2.345 << 2 << 2.35;
        QTest::newRow("negative half away from zero") << -2.345 << 2 << -2.35;
        QTest::newRow("stored below the half") << 2.675 << 2 << 2.68;
        QTest::newRow("negative stored below the half") << -2.675 << 2 << -2.68;
        QTest::newRow("1.005") << 1.005 << 2 << 1.01;
        // The expectation of 1.0 means the number is first taken at ten decimals, 0.9949999999|96
        // becoming 0.9950000000, and that half then rounds up.
        QTest::newRow("ten-decimal text already rounds up") << 0.994999999996 << 2 << 1.0;
        QTest::newRow("whole") << 1234.5 << 0 << 1235.0;
        // Negative digits round to powers of ten: -2 puts 1234.5 on 1200, and 1250 is a half, so
        // it goes to 1300, or -1300 when negative.
        QTest::newRow("hundreds") << 1234.5 << -2 << 1200.0;
        QTest::newRow("hundreds, half") << 1250.0 << -2 << 1300.0;
        QTest::newRow("negative hundreds, half") << -1250.0 << -2 << -1300.0;
        QTest::newRow("tens") << 1234.0 << -1 << 1230.0;
        // At -1 the unit is 10 and its half is 5: 4 falls to 0 and 5 rises to 10; at -3 the half
        // is 500, so 4 gives 0.
        QTest::newRow("tens of a single digit") << 4.0 << -1 << 0.0;
        QTest::newRow("tens, half") << 5.0 << -1 << 10.0;
        QTest::newRow("more places than the number") << 4.0 << -3 << 0.0;
    }

    void round()
    {
        QFETCH(double, number);
        QFETCH(int, digits);
        QFETCH(double, expected);
        QCOMPARE(NumberUtils::round(number, digits), expected);
    }

    void roundSpecialCases()
    {
        // -0.001 at two places gives a zero that keeps its minus sign; == cannot tell -0.0 from
        // 0.0, so signbit checks the sign.
        const double negativeZero = NumberUtils::round(-0.001, 2);
        QCOMPARE(negativeZero, 0.0);
        QVERIFY(std::signbit(negativeZero));
        // No half unit: Qt's own fixed-point text.
        QCOMPARE(NumberUtils::round2(1.005, 2), QStringLiteral("1.00"));
        // The inputs that round takes to 1.01 and 2.68 come out one hundredth lower here, and
        // -1.25 at three places is padded with a zero.
        QCOMPARE(NumberUtils::round2(2.675, 2), QStringLiteral("2.67"));
        QCOMPARE(NumberUtils::round2(-1.25, 3), QStringLiteral("-1.250"));
    }

    // Decimals beyond 1074 and places coarser than 10^308 change no double:
    // such counts are bounded there instead of spelling out billions of zeros
    // (or a unit that overflows to infinity).
    void hugeDigitCounts()
    {
        const int most = std::numeric_limits<int>::max();
        const int least = std::numeric_limits<int>::min();
        QCOMPARE(NumberUtils::round(1.5, most), 1.5);
        QCOMPARE(NumberUtils::round(-2.25, most), -2.25);
        // INT_MIN and -400 both pass the coarsest place, so 1.5 falls below any half and gives
        // zero, still signed for -1.5; 1e308 at -308 is already a whole unit and stays.
        QCOMPARE(NumberUtils::round(1.5, least), 0.0);
        QCOMPARE(NumberUtils::round(1.5, -400), 0.0);
        QVERIFY(std::signbit(NumberUtils::round(-1.5, -400)));
        QCOMPARE(NumberUtils::round(1e308, -308), 1e308);
        QVERIFY(std::isnan(NumberUtils::round(std::numeric_limits<double>::quiet_NaN(), least)));

        // INT_MAX decimals are cut to 1074, so the text is "1." followed by 1074 digits, 2 + 1074
        // characters in all.
        const QString fixed = NumberUtils::round2(1.5, most);
        QCOMPARE(fixed, NumberUtils::round2(1.5, 1074));
        QCOMPARE(fixed.size(), 2 + 1074);
        QVERIFY(fixed.startsWith(QStringLiteral("1.50")));
        // The smallest double keeps every one of its decimals.
        const QString tiny = NumberUtils::round2(std::numeric_limits<double>::denorm_min(), most);
        QCOMPARE(tiny.toDouble(), std::numeric_limits<double>::denorm_min());

        const QString formatted = NumberUtils::format(1.5, most, 0);
        QCOMPARE(formatted.size(), 2 + 1074);
        QVERIFY(formatted.startsWith(QStringLiteral("1.5000000000")));
        // With decimalDigits -1 the trailing zeros are trimmed, so even a huge scale still gives
        // "1.5".
        QCOMPARE(NumberUtils::format(1.5, -1, most), QStringLiteral("1.5"));
    }

    void format_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<int>("decimalDigits");
        QTest::addColumn<int>("decimalScale");
        QTest::addColumn<QString>("expected");

        // From the rows: decimalDigits 0 or more fixes that many decimals and ignores
        // decimalScale; -1 rounds to decimalScale places and then drops trailing zeros and a bare
        // point, and a scale of -1 stands for ten places.
        QTest::newRow("fixed, scale ignored") << 2.5 << 2 << 7 << "2.50";
        QTest::newRow("fixed whole") << 3.0 << 2 << 0 << "3.00";
        QTest::newRow("fixed rounded") << 2.345 << 2 << 0 << "2.35";
        QTest::newRow("fixed negative") << -2.345 << 2 << 0 << "-2.35";
        // Fixed text keeps the minus of a rounded-away negative, while trimmed text of 0.0001 at
        // two places reads "0".
        QTest::newRow("fixed negative zero") << -0.001 << 2 << 0 << "-0.00";
        QTest::newRow("fixed, no decimals") << 1234.5 << 0 << 0 << "1235";
        QTest::newRow("fixed three") << 2.5 << 3 << 0 << "2.500";
        QTest::newRow("trimmed") << 2.5 << -1 << 4 << "2.5";
        QTest::newRow("trimmed 3.10") << 3.10 << -1 << 3 << "3.1";
        QTest::newRow("trimmed to whole") << 2.0 << -1 << 4 << "2";
        QTest::newRow("trimmed zero") << 0.0 << -1 << 2 << "0";
        QTest::newRow("small number to zero") << 0.0001 << -1 << 2 << "0";
        // Trimming only touches zeros after a decimal point, so a whole number keeps its own.
        QTest::newRow("whole text keeps its zeros") << 1200.0 << -1 << 0 << "1200";
        QTest::newRow("nine decimals") << 1.23456789 << -1 << 9 << "1.23456789";
        // Ten or more decimals: Qt rounds the tenth, no half unit shows up.
        QTest::newRow("ten decimals") << 2.5 << 10 << 0 << "2.5000000000";
        QTest::newRow("twelve decimals") << 0.0 << 12 << 0 << "0.000000000000";
        QTest::newRow("default scale") << 2.5 << -1 << -1 << "2.5";
        QTest::newRow("default scale, zero") << 0.0 << -1 << -1 << "0";
        QTest::newRow("default scale cuts at ten") << 1.23456789012 << -1 << -1 << "1.2345678901";
        // Infinity and NaN come out as Qt's number text, "inf" and "nan".
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 2 << 0 << "inf";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << -1 << 2 << "nan";
    }

    void format()
    {
        QFETCH(double, number);
        QFETCH(int, decimalDigits);
        QFETCH(int, decimalScale);
        QTEST(NumberUtils::format(number, decimalDigits, decimalScale), "expected");
    }

    void numberToChinese_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("fen"); // digits 2
        QTest::addColumn<QString>("jiao"); // digits 1
        QTest::addColumn<QString>("yuan"); // digits 0

        // The amount is rounded to the fen first; the jiao and yuan levels then drop the lower
        // units rather than round them: 1234.56 reads 伍角整 at jiao, not 陆角, and 1.5 at yuan reads
        // 壹元整.
        QTest::newRow("1234.56") << 1234.56 << "壹仟贰佰叁拾肆元伍角陆分"
                                 << "壹仟贰佰叁拾肆元伍角整"
                                 << "壹仟贰佰叁拾肆元整";
        QTest::newRow("1.5") << 1.5 << "壹元伍角零分"
                             << "壹元伍角整"
                             << "壹元整";
        // When yuan are present, the fen level writes every unit down to the fen, zeros included,
        // as 零角零分.
        QTest::newRow("10") << 10.0 << "壹拾元零角零分"
                            << "壹拾元零角整"
                            << "壹拾元整";
        // A zero carries no unit and a run of zeros reads as one 零, so that
        // no amount reads as another: 壹仟零佰拾壹 would pass for 1,011.
        QTest::newRow("100") << 100.0 << "壹佰元零角零分"
                             << "壹佰元零角整"
                             << "壹佰元整";
        QTest::newRow("1001") << 1001.0 << "壹仟零壹元零角零分"
                              << "壹仟零壹元零角整"
                              << "壹仟零壹元整";
        QTest::newRow("1005.07") << 1005.07 << "壹仟零伍元零角柒分"
                                 << "壹仟零伍元零角整"
                                 << "壹仟零伍元整";
        QTest::newRow("100000") << 100000.0 << "壹拾万元零角零分"
                                << "壹拾万元零角整"
                                << "壹拾万元整";
        QTest::newRow("1000000") << 1000000.0 << "壹佰万元零角零分"
                                 << "壹佰万元零角整"
                                 << "壹佰万元整";
        // 10005000 splits into the four-digit groups 1000 and 5000: 壹仟万, then the zeros leading
        // the lower group read as one 零 before 伍仟, and its trailing zeros are dropped.
        QTest::newRow("zeros across the wan") << 10005000.0 << "壹仟万零伍仟元零角零分"
                                              << "壹仟万零伍仟元零角整"
                                              << "壹仟万零伍仟元整";
        QTest::newRow("zero ten-thousands") << 1050000.3 << "壹佰零伍万元叁角零分"
                                            << "壹佰零伍万元叁角整"
                                            << "壹佰零伍万元整";
        QTest::newRow("zero yuan digit") << 120.45 << "壹佰贰拾元肆角伍分"
                                         << "壹佰贰拾元肆角整"
                                         << "壹佰贰拾元整";
        // 2003|0400 reads 贰仟零叁万 and then 零肆佰, one 零 for each run of zeros.
        QTest::newRow("two runs of zeros") << 20030400.06 << "贰仟零叁万零肆佰元零角陆分"
                                           << "贰仟零叁万零肆佰元零角整"
                                           << "贰仟零叁万零肆佰元整";
        QTest::newRow("12345678.9") << 12345678.9 << "壹仟贰佰叁拾肆万伍仟陆佰柒拾捌元玖角零分"
                                    << "壹仟贰佰叁拾肆万伍仟陆佰柒拾捌元玖角整"
                                    << "壹仟贰佰叁拾肆万伍仟陆佰柒拾捌元整";
        QTest::newRow("-1.23") << -1.23 << "负壹元贰角叁分"
                               << "负壹元贰角整"
                               << "负壹元整";
        QTest::newRow("largest below the yi") << 99999999.99 << "玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"
                                              << "玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角整"
                                              << "玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元整";
        // Amounts below the kept unit read as zero yuan, not as a bare 整.
        QTest::newRow("0") << 0.0 << "零元整"
                           << "零元整"
                           << "零元整";
        // With no yuan, the leading zero units are left out: 0.5 reads 伍角零分 and 0.05 reads 伍分.
        QTest::newRow("0.5") << 0.5 << "伍角零分"
                             << "伍角整"
                             << "零元整";
        // At yuan level -0.5 keeps no jiao, and a zero amount reads 零元整 without its 负.
        QTest::newRow("-0.5") << -0.5 << "负伍角零分"
                              << "负伍角整"
                              << "零元整";
        QTest::newRow("0.05") << 0.05 << "伍分"
                              << "零元整"
                              << "零元整";
        // 0.004 rounds to no fen at all, yet the fen level writes 零分, not 零元整.
        QTest::newRow("rounds to no fen") << 0.004 << "零分"
                                          << "零元整"
                                          << "零元整";
        // Past the 亿 by the same rule: the 万 only where its four digits are.
        QTest::newRow("100000000") << 100000000.0 << "壹亿元零角零分"
                                   << "壹亿元零角整"
                                   << "壹亿元整";
        // Rounding to the fen turns 99999999.995 into 100000000.00, so the carry reaches the 亿 at
        // every level.
        QTest::newRow("rounds up into the yi") << 99999999.995 << "壹亿元零角零分"
                                               << "壹亿元零角整"
                                               << "壹亿元整";
        QTest::newRow("zeros across the yi") << 100010000.5 << "壹亿零壹万元伍角零分"
                                             << "壹亿零壹万元伍角整"
                                             << "壹亿零壹万元整";
        // The 万 group 0000 writes no 万; the zeros from it down to the 5 read as one 零.
        QTest::newRow("empty ten-thousands") << 1000000005.0 << "壹拾亿零伍元零角零分"
                                             << "壹拾亿零伍元零角整"
                                             << "壹拾亿零伍元整";
        QTest::newRow("largest in range")
            << 999999999999.99 << "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"
            << "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角整"
            << "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元整";
        // Beyond the capitals' range the amount stays in figures (and the
        // log says why); numbers that are no amount give no text.
        QTest::newRow("a million million") << 1e12 << "1000000000000.00"
                                           << "1000000000000.00"
                                           << "1000000000000.00";
        QTest::newRow("-1e15") << -1e15 << "-1000000000000000.00"
                               << "-1000000000000000.00"
                               << "-1000000000000000.00";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << ""
                                  << ""
                                  << "";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << ""
                                      << ""
                                      << "";
    }

    void numberToChinese()
    {
        QFETCH(double, number);
        QTEST(NumberUtils::numberToChinese(number, 2), "fen");
        QTEST(NumberUtils::numberToChinese(number, 1), "jiao");
        QTEST(NumberUtils::numberToChinese(number, 0), "yuan");
        // Any other digits keep the whole text.
        QTEST(NumberUtils::numberToChinese(number, 3), "fen");
    }

    void numberToChineseOfText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // From the rows: a text is converted only when it is an optional minus, digits and, after
        // a point, at least one decimal; any other text comes back unchanged, and blanks alone
        // give an empty string.
        QTest::newRow("decimal") << "12.5"
                                 << "壹拾贰元伍角零分";
        QTest::newRow("negative") << "-0.5"
                                  << "负伍角零分";
        QTest::newRow("whole") << "100"
                               << "壹佰元零角零分";
        QTest::newRow("comma") << "12,5"
                               << "12,5";
        QTest::newRow("leading blank") << " 12"
                                       << " 12";
        QTest::newRow("trailing line feed") << "12\n"
                                            << "12\n";
        QTest::newRow("plus sign") << "+12"
                                   << "+12";
        QTest::newRow("exponent") << "1e3"
                                  << "1e3";
        QTest::newRow("point without decimals") << "12."
                                                << "12.";
        QTest::newRow("full-width digits") << "１２"
                                           << "１２";
        QTest::newRow("blanks") << "   "
                                << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void numberToChineseOfText()
    {
        QFETCH(QString, text);
        QTEST(NumberUtils::numberToChinese(text, 2), "expected");
    }

    void fromScript()
    {
        QScriptEngine engine;
        // Under ScriptOwnership the engine deletes the NumberUtils object once the script no
        // longer holds it, so nothing is deleted here.
        engine.globalObject().setProperty(
            QStringLiteral("NumberUtils"), engine.newQObject(new NumberUtils(), QScriptEngine::ScriptOwnership));
        // The results are joined with '|' so that a single compare covers numbers, a
        // passed-through text and a capital amount read from a text.
        const QScriptValue result = engine.evaluate(QStringLiteral(
            "[NumberUtils.round(2.675, 2), NumberUtils.round2(1.005, 2), NumberUtils.format(3.10, -1, 3),"
            " NumberUtils.numberToChinese(1.5, 0), NumberUtils.numberToChinese('12,5', 2),"
            " NumberUtils.numberToChinese('0.5', 1)].join('|')"));
        // If the script throws, result holds the exception, so its text serves as the failure
        // message.
        QVERIFY2(!engine.hasUncaughtException(), qPrintable(result.toString()));
        QCOMPARE(result.toString(), QStringLiteral("2.68|1.00|3.1|壹元整|12,5|伍角整"));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestNumberUtils)
#include "tst_numberutils.moc"
