// The calculator button clicked with the real X pointer: the press reaches
// the form's window before the button, which synthetic clicks never show.
// vesk-test: xvfb

#include "controls/calculator.h"
#include "controls/qcalculator.h"
#include "ui/form.h"
#include "ui/qdropdownpanel.h"

#include "shownform.h"
#include "xpointer.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScopedPointer>
#include <QTest>

class TestCalculatorClicks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!XPointer::available())
            QSKIP("xdotool is not installed");
    }

    void buttonClicksToggleThePad()
    {
        QScopedPointer<Form> form(m_fx.newForm());
        auto *calculator = m_fx.publish(new Calculator, QStringLiteral("calc"));
        form->addControl(calculator);
        QVERIFY(ScriptFixture::showActive(form.data()));
        QPushButton *button = calculator->calculatorButton();
        const QPoint middle = button->rect().center();
        XPointer::click(button, middle);
        QTRY_VERIFY(pad(calculator));
        QPointer<QCalculator> first = pad(calculator);
        XPointer::click(button, middle);
        QTRY_VERIFY(!first);
        QVERIFY(!pad(calculator));
        XPointer::click(button, middle);
        QTRY_VERIFY(pad(calculator));
        // A click in the edit keeps the pad; one elsewhere on the form closes it.
        XPointer::click(calculator->lineEdit(), QPoint(4, calculator->lineEdit()->height() / 2));
        QVERIFY(pad(calculator));
        XPointer::click(form->window(), QPoint(form->window()->width() - 5, form->window()->height() - 5));
        QTRY_VERIFY(!pad(calculator));
    }

private:
    static QCalculator *pad(Calculator *calculator)
    {
        QDropDownPanel *panel = calculator->panel();
        return panel && panel->isVisible() ? panel->findChild<QCalculator *>() : nullptr;
    }

    ScriptFixture m_fx;
};

QTEST_MAIN(TestCalculatorClicks)
#include "tst_calculatorclicks.moc"
