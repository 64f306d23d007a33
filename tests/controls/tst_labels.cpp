/*
 * Tests the Label and LinkButton script controls: alignment codes, font settings, refitting, mouse
 * handling, plain-text data, and the hover markup of links. init makes a fresh Form through the
 * fixture for every test and clears the log, and cleanup destroys that form. Tests usually create
 * a control with new in script and fetch it back by casting the evaluated variable. Tests that
 * never add the control to the form delete its QLabel themselves, directly or through a
 * QScopedPointer. Checks compare script property read-back with the underlying QLabel's state and
 * with the script log.
 */
#include "controls/label.h"
#include "controls/linkbutton.h"

#include "shownform.h"

#include <QApplication>
#include <QLabel>
#include <QScopedPointer>
#include <QTest>

class TestLabels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void textAlign_data();
    void textAlign();
    void fontSettings();
    void refit_data();
    void refit();
    void mousePress_data();
    void mousePress();
    void dataShownAsPlainText();
    void linkHover_data();
    void linkHover();
    void linkReturnClicks();

private:
    ScriptFixture m_fx;
    QScopedPointer<Form> m_form;
};

void TestLabels::initTestCase()
{
    ScriptClasses::registerScriptClass<Label>(&m_fx.engine, "Label");
    ScriptClasses::registerScriptClass<LinkButton>(&m_fx.engine, "LinkButton");
}

void TestLabels::init()
{
    m_fx.clearLog();
    m_form.reset(m_fx.newForm());
}

void TestLabels::cleanup()
{
    m_form.reset();
}

void TestLabels::textAlign_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("alignment");

    // Any value the table does not map, 0 and 7 included, is expected to fall back to left and
    // vertically centred.
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    QTest::newRow("0") << 0 << left;
    QTest::newRow("10 left") << 10 << left;
    QTest::newRow("20 centre") << 20 << int(Qt::AlignHCenter | Qt::AlignVCenter);
    QTest::newRow("30 right") << 30 << int(Qt::AlignRight | Qt::AlignVCenter);
    // Justify is expected on its own, without a vertical flag.
    QTest::newRow("40 justified") << 40 << int(Qt::AlignJustify);
    QTest::newRow("unknown") << 7 << left;
}

void TestLabels::textAlign()
{
    QFETCH(int, value);
    QFETCH(int, alignment);

    // The first assignment of 30 makes every row also prove that a later value replaces an earlier
    // right alignment.
    m_fx.eval(QStringLiteral("var l = new Label(); l.TextAlign = 30; l.TextAlign = %1;").arg(value));
    auto *label = qobject_cast<Label *>(m_fx.eval(QStringLiteral("l")).toQObject());
    QVERIFY(label);
    QCOMPARE(int(label->label()->alignment()), alignment);
    // The script reads back the raw value it wrote, even the unmapped 7.
    QCOMPARE(m_fx.eval(QStringLiteral("l.TextAlign")).toInt32(), value);
    // The label was never added to a form, so the test deletes its QLabel here.
    delete label->label();
}

void TestLabels::fontSettings()
{
    m_fx.eval(QStringLiteral("var l = new Label();"));
    auto *label = qobject_cast<Label *>(m_fx.eval(QStringLiteral("l")).toQObject());
    QVERIFY(label);
    // Deletes the label's QLabel when the test returns.
    const QScopedPointer<QLabel> owner(label->label());

    m_fx.eval(QStringLiteral("l.BoldFont = true;"));
    // 75 and 50 are the Qt 5 weights of QFont::Bold and QFont::Normal.
    QCOMPARE(label->label()->font().weight(), 75);
    m_fx.eval(QStringLiteral("l.BoldFont = false; l.UnderlineFont = true; l.WordWrap = true;"
                             "l.FontSize = 17; l.Family = 'WenQuanYi Micro Hei';"));
    QCOMPARE(label->label()->font().weight(), 50);
    QCOMPARE(
        m_fx.eval(QStringLiteral("[l.BoldFont, l.UnderlineFont, l.WordWrap, l.FontSize, l.Family].join()")).toString(),
        QStringLiteral("false,true,true,17,WenQuanYi Micro Hei"));
    // FontSize is applied as a pixel size, not a point size.
    QCOMPARE(label->label()->font().pixelSize(), 17);
    QVERIFY(label->label()->font().underline());
    QVERIFY(label->label()->wordWrap());
}

void TestLabels::refit_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("keepsWidth");

    // Setup snippets run after the label is added; HAlign 10 should let the label grow to its
    // text, while HAlign 40 or a fixed width of 60 should hold the width it had.
    QTest::newRow("fits its text") << "l.HAlign = 10;" << false;
    QTest::newRow("stretched") << "l.HAlign = 40;" << true;
    QTest::newRow("fixed width") << "l.FixedWidth = true; l.Width = 60;" << true;
}

void TestLabels::refit()
{
    QFETCH(QString, setup);
    QFETCH(bool, keepsWidth);

    m_fx.eval(QStringLiteral("var l = new Label(); l.Text = 'ab'; form.addControl(l);") + setup);
    // The form must be shown and active so the measured widths are real geometry.
    QVERIFY(ScriptFixture::showActive(m_form.data()));
    auto *label = qobject_cast<Label *>(m_fx.eval(QStringLiteral("l")).toQObject());
    QVERIFY(label);
    const int before = label->label()->width();

    // Longer bold text needs more room, so a fitting label must end exactly at its size hint and
    // the others must not move.
    m_fx.eval(QStringLiteral("l.Text = 'a much longer caption than before'; l.BoldFont = true;"));
    if (keepsWidth) {
        QCOMPARE(label->label()->width(), before);
    } else {
        QVERIFY(label->label()->width() > before);
        QCOMPARE(label->label()->width(), label->label()->sizeHint().width());
    }
}

void TestLabels::mousePress_data()
{
    QTest::addColumn<bool>("acceptDrag");
    QTest::addColumn<QStringList>("expected");

    // With drags refused, the mousebuttonpress signal still fires but the MousePress handler does
    // not; accepting drags adds it right after the signal.
    QTest::newRow("press swallowed") << false << QStringList { "press", "release", "click" };
    QTest::newRow("accepts drags") << true << QStringList { "press", "OnMousePress", "release", "click" };
}

void TestLabels::mousePress()
{
    QFETCH(bool, acceptDrag);
    QFETCH(QStringList, expected);

    // The signal is connected directly while the other handlers go through add_ calls, so the log
    // shows which path each event took.
    m_fx.eval(QStringLiteral("var l = new Label(); l.Text = 'press me'; l.AcceptDrag = %1; form.addControl(l);"
                             "l.mousebuttonpress.connect(function() { log.push('press'); });"
                             "l.add_MousePress(l, function() { log.push('OnMousePress'); });"
                             "l.add_MouseRelease(l, function() { log.push('release'); });"
                             "l.add_Click(l, function() { log.push('click'); });")
                  .arg(acceptDrag ? "true" : "false"));
    QVERIFY(ScriptFixture::showActive(m_form.data()));
    auto *label = qobject_cast<Label *>(m_fx.eval(QStringLiteral("l")).toQObject());
    QVERIFY(label);
    // AcceptDrag is mirrored onto the QLabel as a dynamic property.
    QCOMPARE(label->label()->property("AcceptDrag").toBool(), acceptDrag);

    QTest::mouseClick(label->label(), Qt::LeftButton);
    // QTRY because later entries may need the event loop to run.
    QTRY_COMPARE(m_fx.log(), expected);
}

void TestLabels::dataShownAsPlainText()
{
    const QString markup = QStringLiteral("<a href=\"file:///tmp/x\">领奖</a>");
    // The bound value holds link markup, which must reach the screen as literal text.
    m_fx.eval(QStringLiteral("var l = new Label(); l.DataField = 'NOTE'; form.addControl(l);"
                             "form.DataSource = { NOTE: '<a href=\"file:///tmp/x\">领奖</a>' };"));
    QVERIFY(ScriptFixture::showActive(m_form.data()));
    auto *label = qobject_cast<Label *>(m_fx.eval(QStringLiteral("l")).toQObject());
    QVERIFY(label);
    // Text from a DataField is shown as plain text and comes back unchanged through Text and
    // saveData.
    QCOMPARE(label->label()->textFormat(), Qt::PlainText);
    QCOMPARE(label->label()->text(), markup);
    QCOMPARE(m_fx.eval(QStringLiteral("l.Text")).toString(), markup);
    QCOMPARE(m_form->saveData().value(QStringLiteral("NOTE")).toString(), markup);

    // A script's own caption may still be rich text.
    m_fx.eval(QStringLiteral("l.Text = '<b>合计</b>';"));
    // A caption set by script returns to AutoText, so Qt decides whether it is rich text.
    QCOMPARE(label->label()->textFormat(), Qt::AutoText);
    QCOMPARE(label->label()->text(), QStringLiteral("<b>合计</b>"));
}

void TestLabels::linkHover_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("hover");

    // plain is the text with the pointer outside; hover wraps it in an anchor and a font tag, with
    // an empty href when no Url is set and blue when no LinkColor is set.
    QTest::newRow("no address, default colour") << "k.Text = '查看';" << QString::fromUtf8("查看")
                                                << QString::fromUtf8("<a href><font color = blue>查看</font></a>");
    // The & in the address becomes &amp; inside the attribute, while %2 passes through untouched.
    QTest::newRow("address and colour")
        << "k.Text = '查看'; k.Url = 'http://shop.example/?a=1&b=%2'; k.LinkColor = 'red';" << QString::fromUtf8("查看")
        << QString::fromUtf8("<a href=\"http://shop.example/?a=1&amp;b=%2\"><font color = red>查看</font></a>");
    // A line feed becomes <br/> in both states.
    QTest::newRow("one line per line feed") << "k.Text = 'a\\nb';"
                                            << "a<br/>b"
                                            << "<a href><font color = blue>a<br/>b</font></a>";
    // Text, Url and LinkColor are each escaped: angle brackets turn into entities, and the quotes
    // in the Url become &quot; so they cannot end the href attribute.
    QTest::newRow("markup in the data stays text")
        << "k.Text = '<img src=x>'; k.Url = '\" onclick=\"x'; k.LinkColor = 'red><a href=y';"
        << "&lt;img src=x&gt;"
        << "<a href=\"&quot; onclick=&quot;x\"><font color = red&gt;&lt;a href=y>&lt;img src=x&gt;</font></a>";
}

void TestLabels::linkHover()
{
    QFETCH(QString, setup);
    QFETCH(QString, plain);
    QFETCH(QString, hover);

    m_fx.eval(QStringLiteral("var k = new LinkButton();") + setup);
    auto *link = qobject_cast<LinkButton *>(m_fx.eval(QStringLiteral("k")).toQObject());
    QVERIFY(link);
    const QScopedPointer<QLabel> owner(link->label());
    // The QLabel always uses RichText, which is why the escaping in the table matters.
    QCOMPARE(link->label()->textFormat(), Qt::RichText);
    QCOMPARE(link->label()->text(), plain);

    QEvent enter(QEvent::Enter);
    // Enter and Leave are sent directly, so no real pointer movement is needed.
    QApplication::sendEvent(link->label(), &enter);
    QCOMPARE(link->label()->text(), hover);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link->label(), &leave);
    QCOMPARE(link->label()->text(), plain);
}

void TestLabels::linkReturnClicks()
{
    m_fx.eval(QStringLiteral("var k = new LinkButton(); k.Text = 'go'; form.addControl(k);"
                             "k.add_EnterPress(k, function(s, e) { log.push('enter'); e.FocusNext = false; });"
                             "k.add_Click(k, function(s) { log.push('click:' + (s === k)); });"));
    QVERIFY(ScriptFixture::showActive(m_form.data()));
    auto *link = qobject_cast<LinkButton *>(m_fx.eval(QStringLiteral("k")).toQObject());
    QVERIFY(link);
    // The link takes no focus, yet keyClick delivers the key straight to the widget.
    QCOMPARE(link->label()->focusPolicy(), Qt::NoFocus);
    QTest::keyClick(link->label(), Qt::Key_Return);
    // The EnterPress handler has already run when keyClick returns; the click follows later,
    // reporting k as its sender.
    QCOMPARE(m_fx.log(), QStringList { "enter" });
    QTRY_COMPARE(m_fx.log(), (QStringList { "enter", "click:true" }));
}

QTEST_MAIN(TestLabels)
#include "tst_labels.moc"
