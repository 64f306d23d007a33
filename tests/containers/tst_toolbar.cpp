/*
 * Checks how a tool bar lays out, styles and fades the buttons added to it, and how it cleans them
 * up. The buttons join the bar's row when ensureInitialized runs. The tests then read that row,
 * each button's style sheet and its opacity effect. The first test installs a message handler that
 * stays in place for the later tests, so the rest run with it installed.
 */
#include "containers/toolbar.h"
#include "controls/button.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <QtTest>

namespace {

// Makes a button with a text and a horizontal alignment code. The rows below use 10 for left, 30
// for right, 40 for stretch and 0 for unset.
Button *button(const QString &text, int hAlign)
{
    auto *control = new Button;
    control->set_Text(text);
    control->set_HAlign(hAlign);
    return control;
}

// The bar's row as button texts, a stretch as "|".
QString rowText(ToolBar *bar)
{
    // Items that are neither a push button nor a spacer are skipped, so the string shows only the
    // order of buttons and stretches.
    QStringList items;
    for (int i = 0; i < bar->barLayout()->count(); ++i) {
        QLayoutItem *item = bar->barLayout()->itemAt(i);
        if (auto *push = qobject_cast<QPushButton *>(item->widget()))
            items.append(push->text());
        else if (item->spacerItem())
            items.append(QStringLiteral("|"));
    }
    return items.join(QLatin1Char(','));
}

qreal opacityOf(Button *control)
{
    // Relies on ensureInitialized having given each button an opacity effect; the cast is
    // unchecked.
    return static_cast<QGraphicsOpacityEffect *>(control->widget()->graphicsEffect())->opacity();
}

} // namespace

class TestToolBar : public QObject
{
    Q_OBJECT

private slots:
    // First, so that the capture below is in place before any tool bar exists.
    void onlyTheRgbAlphaNoticeIsDropped()
    {
        // These are static because a lambda that captures nothing is needed to convert to the
        // plain function pointer that qInstallMessageHandler takes.
        static QStringList captured;
        static QtMessageHandler testHandler = nullptr;
        testHandler
            = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                  captured.append(text);
                  // Passing each message on to the handler in place before keeps normal output
                  // while recording it.
                  testHandler(type, context, text);
              });
        {
            ToolBar bar;
            Button *control = button(QStringLiteral("x"), 10);
            bar.addControl(control);
            bar.ensureInitialized();
            bar.widget()->show();
            QVERIFY(QTest::qWaitForWindowExposed(bar.widget()));
            // A warning that is not the alpha notice must still reach the handler, which shows
            // that the filter drops only that notice.
            qWarning("an unrelated warning");
        }
        QVERIFY(captured.contains(QStringLiteral("an unrelated warning")));
        for (const QString &text : captured)
            QVERIFY2(!text.contains(QLatin1String("alpha given")), qPrintable(text));
    }

    void groups_data()
    {
        QTest::addColumn<QList<int>>("aligns");
        QTest::addColumn<QString>("row");
        // Left-aligned buttons keep their order before the stretch and right-aligned ones follow
        // it, so b2 comes before the stretch and b1 after it.
        QTest::newRow("left and right") << QList<int> { 10, 30, 10 } << QStringLiteral("b0,b2,|,b1");
        QTest::newRow("unset goes left") << QList<int> { 30, 0 } << QStringLiteral("b1,|,b0");
        // A stretch-aligned button takes the free space itself, so no spacer is added.
        QTest::newRow("stretch button drops the stretch") << QList<int> { 40, 30 } << QStringLiteral("b0,b1");
    }
    void groups()
    {
        QFETCH(QList<int>, aligns);
        ToolBar bar;
        QList<Button *> buttons;
        for (int i = 0; i < aligns.size(); ++i) {
            buttons.append(button(QStringLiteral("b%1").arg(i), aligns.at(i)));
            bar.addControl(buttons.last());
            // Each button is added twice, and the size check below expects the duplicate to be
            // ignored.
            bar.addControl(buttons.last());
        }
        QCOMPARE(bar.controls()->size(), aligns.size());
        bar.ensureInitialized();
        QTEST(rowText(&bar), "row");
        QCOMPARE(bar.widget()->objectName(), QStringLiteral("toolBarWidget"));
        QCOMPARE(bar.widget()->height(), 30);
        QCOMPARE(bar.barLayout()->spacing(), 10);
        for (int i = 0; i < aligns.size(); ++i) {
            QCOMPARE(buttons.at(i)->widget()->objectName(), QStringLiteral("toolbarBtn"));
            // A stretch button keeps its own width, the others get 80.
            QCOMPARE(buttons.at(i)->widget()->maximumWidth() == 80, aligns.at(i) != 40);
        }
    }

    void styleText_data()
    {
        // The column name matches the bar's set_Opcity property.
        QTest::addColumn<qreal>("opcity");
        QTest::addColumn<QString>("backColor");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("style");
        // At opacity 0.5 the normal state has a 1px border and 2px bottom padding, while at 1.0
        // both are 0px. An empty object name selects by "toolbarBtn", and a set name is used as
        // the selector instead.
        QTest::newRow("translucent") << 0.5 << QString() << QString()
                                     << QStringLiteral(
                                            ".QPushButton#toolbarBtn{border:1px outset beige;border-radius:5px;"
                                            "padding-bottom:2px;background-color: rgb(255,255,255,60)}"
                                            ".QPushButton#toolbarBtn:!focus:!hover{border-width:0px;padding-"
                                            "bottom:0px;;background-color: rgb(0,0,0,0)}:pressed{padding-bottom:0px}");
        QTest::newRow("opaque, named")
            << 1.0 << QString() << QStringLiteral("save")
            << QStringLiteral(".QPushButton#save{border:0px outset beige;border-radius:5px;"
                              "padding-bottom:0px;background-color: rgb(255,255,255,60)}"
                              ".QPushButton#save:!focus:!hover{border-width:0px;padding-"
                              "bottom:0px;;background-color: rgb(0,0,0,0)}:pressed{padding-bottom:0px}");
        // A back colour replaces the white and transparent backgrounds: #FF0000 becomes
        // rgb(255,0,0,50) in both the normal and the unfocused state, and the border stays 1px
        // there too.
        QTest::newRow("coloured") << 0.5 << QStringLiteral("#FF0000") << QStringLiteral("red")
                                  << QStringLiteral(
                                         ".QPushButton#red{border-style:outset;border-radius:5px;border-"
                                         "width:1px;border-color:beige;padding-bottom:2px;background-color: "
                                         "rgb(255,0,0,50)}.QPushButton#red:!focus:!hover{border-width:1px;"
                                         "padding-bottom:0px;;background-color: rgb(255,0,0,50)}:pressed{padding-"
                                         "bottom:0px}");
    }
    void styleText()
    {
        QFETCH(qreal, opcity);
        QFETCH(QString, backColor);
        QFETCH(QString, objectName);
        ToolBar bar;
        bar.set_Opcity(opcity);
        Button *control = button(QStringLiteral("x"), 10);
        if (!backColor.isEmpty())
            control->set_BackColor(backColor);
        control->widget()->setObjectName(objectName);
        bar.addControl(control);
        bar.ensureInitialized();
        QTEST(control->widget()->styleSheet(), "style");
        // The bar's opacity is also applied through each button's opacity effect.
        QCOMPARE(opacityOf(control), opcity);
    }

    void colourShowsWithItsAlpha()
    {
        QWidget host;
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, Qt::blue);
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&host);
        ToolBar bar;
        bar.set_Opcity(1.0);
        Button *control = button(QString(), 10);
        control->set_BackColor(QStringLiteral("#FF0000"));
        bar.addControl(control);
        bar.ensureInitialized();
        layout->addWidget(bar.widget());
        host.resize(200, 60);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage image = host.grab().toImage();
        const QPoint centre = control->widget()->mapTo(&host, control->widget()->rect().center());
        const QColor shown = image.pixelColor(centre);
        // Alpha 50 of 255 over blue: mostly blue with some red.
        QVERIFY2(shown.red() > 20 && shown.red() < 100 && shown.blue() > 150, qPrintable(shown.name()));
        // The host is a Qt parent of the tool bar's widget and would delete it as a child, so the
        // widget is detached first.
        bar.widget()->setParent(nullptr);
    }

    void fading()
    {
        ToolBar bar;
        Button *enabled = button(QStringLiteral("on"), 10);
        Button *disabled = button(QStringLiteral("off"), 10);
        bar.addControl(enabled);
        bar.addControl(disabled);
        bar.ensureInitialized();
        disabled->widget()->setEnabled(false);
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(enabled->widget(), &enter);
        QCoreApplication::sendEvent(disabled->widget(), &enter);
        // The fade may be animated, so the value is polled until it reaches 1.0. A disabled button
        // ignores Enter and stays at 0.5.
        QTRY_COMPARE(opacityOf(enabled), 1.0);
        QCOMPARE(opacityOf(disabled), 0.5);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(enabled->widget(), &leave);
        QTRY_COMPARE(opacityOf(enabled), 0.5);
    }

    void freedButtonsAreNotFreedTwice()
    {
        auto *bar = new ToolBar;
        Button *early = button(QStringLiteral("early"), 10);
        Button *late = button(QStringLiteral("late"), 30);
        Button *kept = button(QStringLiteral("kept"), 10);
        bar->addControl(early);
        bar->addControl(late);
        bar->addControl(kept);
        // A button whose widget is deleted before initialization is left out of the row, as the
        // expected "kept,|,late" shows.
        delete early->widget();
        bar->ensureInitialized();
        QCOMPARE(rowText(bar), QStringLiteral("kept,|,late"));
        delete late->widget();
        QPointer<Button> keptGuard(kept);
        // After late's widget is gone too, deleting the bar's widget must delete the kept button
        // with it, which the guard sees as null, without touching either freed widget again.
        delete bar->widget();
        QVERIFY(!keptGuard);
    }
};

QTEST_MAIN(TestToolBar)
#include "tst_toolbar.moc"
