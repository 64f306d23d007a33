// The drop-down calculator of a number edit: key sequences on the pad, what
// reaches the edit, errors kept on the pad, and opening and closing the pad.
#include "controls/calculator.h"
#include "controls/qcalculator.h"
#include "ui/form.h"
#include "ui/qdropdownpanel.h"

#include "shownform.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScopedPointer>
#include <QTest>

// Each test opens the calculator pad of a number edit published to script as calc, presses pad
// keys by label, and checks both the pad's display and the edit.
class TestCalculator : public QObject
{
    Q_OBJECT
private slots:
    void keySequences_data();
    void keySequences();
    void userResultCommitsOnceWhenPadCloses();
    void buttonTogglesFreshPad();

private:
    Calculator *newCalculator(Form *form);
    QCalculator *pad(Calculator *calculator);
    void press(QCalculator *calculator, const QString &keys);
    ScriptFixture m_fx;
};

Calculator *TestCalculator::newCalculator(Form *form)
{
    // Publishing the control as calc lets setup strings and handlers set properties such as
    // MaxValue and DecimalScale.
    auto *calculator = m_fx.publish(new Calculator, QStringLiteral("calc"));
    form->addControl(calculator);
    return calculator;
}

QCalculator *TestCalculator::pad(Calculator *calculator)
{
    // The pad is a QDropDownPanel named calc_Popup under the line edit. It counts as absent while
    // hidden, so QTRY_VERIFY(!pad(...)) waits for it to close.
    auto *panel = calculator->lineEdit()->findChild<QDropDownPanel *>(QStringLiteral("calc_Popup"));
    return panel && panel->isVisible() ? panel->findChild<QCalculator *>() : nullptr;
}

// Clicks the keys named by their labels, separated by blanks.
void TestCalculator::press(QCalculator *calculator, const QString &keys)
{
    const QList<QPushButton *> buttons = calculator->findChildren<QPushButton *>();
    for (const QString &key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QPushButton *found = nullptr;
        for (QPushButton *button : buttons) {
            // Labels are compared trimmed. If several buttons share a label, the last one found is
            // clicked.
            if (button->text().trimmed() == key)
                found = button;
        }
        // A label with no matching button fails here, naming the label. This only stops press, so
        // the caller goes on.
        QVERIFY2(found, qPrintable(key));
        found->click();
    }
}

void TestCalculator::keySequences_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("edit");
    QTest::newRow("digits follow at each key") << ""
                                               << "1 2"
                                               << "12"
                                               << "12.00";
    QTest::newRow("division") << "" << QString::fromUtf8("7 ÷ 2 =") << "3.5"
                              << "3.50";
    QTest::newRow("edit rounds, display set back") << "" << QString::fromUtf8("1 ÷ 3 =") << "0.33"
                                                   << "0.33";
    // × binds tighter than +: 3 × 4 = 12 is worked out first, then 2 + 12 = 14.
    QTest::newRow("multiplication first") << "" << QString::fromUtf8("2 + 3 × 4 =") << "14"
                                          << "14.00";
    // Pressing − after 2 + 3 completes the sum, so the display shows 5 and the edit takes 5.00.
    QTest::newRow("chain shows running sum") << "" << QString::fromUtf8("2 + 3 -") << "5"
                                             << "5.00";
    // MS stores 6. Then 1 + MR = gives 1 + 6 = 7.
    QTest::newRow("memory") << "" << QString::fromUtf8("6 MS 1 + MR =") << "7"
                            << "7.00";
    // With DecimalScale 4 the edit shows 0.125 as is, not padded to 0.1250.
    QTest::newRow("scale keeps decimals") << "calc.DecimalScale = 4;" << QString::fromUtf8("1 ÷ 8 =") << "0.125"
                                          << "0.125";
    // 198 is above MaxValue: the edit keeps the last operand it took.
    QTest::newRow("above MaxValue taken back") << "calc.MaxValue = 100;" << QString::fromUtf8("9 9 × 2 =") << "2.00"
                                               << "2.00";
    // Errors stay on the pad: the edit keeps the number it had before the key.
    QTest::newRow("sqrt of negative") << "" << QString::fromUtf8("4 ± Sqrt") << "####"
                                      << "-4.00";
    // The edit had no number before 1/x, so it stays empty.
    QTest::newRow("inverse of zero") << ""
                                     << "1/x"
                                     << "####"
                                     << "";
    QTest::newRow("division by zero") << "" << QString::fromUtf8("8 ÷ 0 =") << "####"
                                      << "0.00";
    // After an error, a digit starts a fresh entry: 5 replaces #### on the display.
    QTest::newRow("after an error") << "" << QString::fromUtf8("4 ± Sqrt 5") << "5"
                                    << "5.00";
}

void TestCalculator::keySequences()
{
    QFETCH(QString, setup);
    QFETCH(QString, keys);
    QScopedPointer<Form> form(m_fx.newForm());
    Calculator *calculator = newCalculator(form.data());
    m_fx.eval(setup);
    QVERIFY(ScriptFixture::showActive(form.data()));
    // These handlers are added after the form is shown and setup has run. The check below then
    // sees only text the pad sent, and none of it may contain '#'.
    m_fx.eval(QStringLiteral("log = []; calc.add_TextChanged(null, function () { log.push(calc.Text); });"
                             "calc.add_Change(null, function () { log.push('change'); });"));
    calculator->calculatorButton()->click();
    QCalculator *calc = pad(calculator);
    QVERIFY(calc);
    QCOMPARE(calc->display()->text(), QStringLiteral("0"));
    press(calc, keys);
    QTEST(calc->display()->text(), "display");
    QTEST(calculator->lineEdit()->text(), "edit");
    // The edit only ever received numbers, never the error text.
    for (const QString &entry : m_fx.log())
        QVERIFY2(!entry.contains(QLatin1Char('#')), qPrintable(entry));
}

void TestCalculator::userResultCommitsOnceWhenPadCloses()
{
    QScopedPointer<Form> form(m_fx.newForm());
    Calculator *calculator = newCalculator(form.data());
    // The edit starts at 5, so the pad opens showing 5.00 rather than 0.
    m_fx.eval(QStringLiteral("calc.Text = '5';"));
    QVERIFY(ScriptFixture::showActive(form.data()));
    m_fx.eval(QStringLiteral("log = []; calc.add_Change(null, function () { log.push('change:' + calc.Text); });"
                             "form.add_Change(null, function () { log.push('form'); });"));
    calculator->calculatorButton()->click();
    QCalculator *calc = pad(calculator);
    QVERIFY(calc);
    QCOMPARE(calc->display()->text(), QStringLiteral("5.00"));
    press(calc, QString::fromUtf8("× 3 ="));
    QCOMPARE(calculator->lineEdit()->text(), QStringLiteral("15.00"));
    // The edit already shows 15.00, but no Change has fired while the pad is open.
    QVERIFY(m_fx.log().isEmpty());
    // A press anywhere else closes the pad and commits the result once.
    QTest::mousePress(form->window(), Qt::LeftButton, {}, QPoint(2, 2));
    QTRY_VERIFY(!pad(calculator));
    // Closing commits once: the edit's Change, seeing 15.00, comes before the form's Change.
    QCOMPARE(m_fx.log(), (QStringList { QStringLiteral("change:15.00"), QStringLiteral("form") }));
    QCOMPARE(m_fx.eval(QStringLiteral("calc.Value")).toNumber(), 15.0);
}

void TestCalculator::buttonTogglesFreshPad()
{
    QScopedPointer<Form> form(m_fx.newForm());
    Calculator *calculator = newCalculator(form.data());
    QVERIFY(ScriptFixture::showActive(form.data()));
    QPushButton *button = calculator->calculatorButton();
    // The button is 20 px wide, and the edit keeps a 20 px right margin for it.
    QCOMPARE(button->width(), 20);
    QCOMPARE(calculator->lineEdit()->textMargins().right(), 20);
    QTest::mouseClick(button, Qt::LeftButton);
    QCalculator *first = pad(calculator);
    QVERIFY(first);
    QCOMPARE(first->window()->width(), 250);
    QCOMPARE(first->window()->property("calculator").toBool(), true);
    press(first, QString::fromUtf8("3 +"));
    // A second click on the same button closes the open pad.
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(!pad(calculator));
    // The next pad starts clean: the pending "+" is gone.
    QTest::mouseClick(button, Qt::LeftButton);
    QCalculator *second = pad(calculator);
    QVERIFY(second);
    press(second, QString::fromUtf8("4 ="));
    QCOMPARE(second->display()->text(), QStringLiteral("4"));
    QCOMPARE(calculator->lineEdit()->text(), QStringLiteral("4.00"));
}

QTEST_MAIN(TestCalculator)
#include "tst_calculator.moc"
