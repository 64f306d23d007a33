// vesk-test: xvfb
// The balloon that says why a typed value is refused lies wholly on the
// screen wherever the cell or field it points at lies: a grid's right-most
// column, a row at the bottom or at the top of the screen, a field with a
// long message. Escape gives the typing up and takes the balloon with it.
// Typed on the real keyboard, with no window manager and under openbox.
#include "containers/hintbox.h"
#include "controls/textedit.h"
#include "grid/datagrid.h"
#include "grid/datecolumn.h"
#include "grid/qdatagrid.h"
#include "grid/textcolumn.h"
#include "ui/uiutils.h"

#include "hintsseen.h"
#include "shownform.h"

#include <QApplication>
#include <QBitmap>
#include <QLabel>
#include <QScreen>
#include <QtTest>

#include "openbox.h"
#include "xwindows.h"

namespace {

const int kPatience = 10000;
const char *const kScreen = "1024x768x24";

// Where the form's window lies on the screen, and the cell the user types in.
enum Place { RightEdge, BottomRightCorner, TopOfTallGrid };

// The balloon's visible part on the screen: its window is larger than the
// shape it shows.
QRect balloonOnScreen(HintBox *hint)
{
    QWidget *window = hint->window();
    return window->mask().boundingRect().translated(window->geometry().topLeft());
}

QRect availableArea(const QWidget *widget)
{
    return widget->screen()->availableGeometry();
}

QString describe(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Moves a shown window, frame included, to a side or corner of the screen.
bool moveTo(QWidget *window, bool right, bool bottom)
{
    const QRect area = availableArea(window);
    const QRect frame = window->frameGeometry();
    const QPoint to(right ? area.right() + 1 - frame.width() : area.left(),
        bottom ? area.bottom() + 1 - frame.height() : area.top());
    window->move(to);
    return QTest::qWaitFor([&] { return window->frameGeometry().topLeft() == to; }, kPatience);
}

} // namespace

class TestHintOnScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void gridRefusalOnScreen_data();
    void gridRefusalOnScreen();
    void longMessageBesideAField_data();
    void longMessageBesideAField();
    void outlinedAtEveryPaint();

private:
    ScriptFixture m_fx;
};

void TestHintOnScreen::initTestCase()
{
    if (!XWindows::available() || !XWindows::display())
        QSKIP("needs xdotool and an X display");
    ScriptClasses::registerScriptClass<DataGrid>(&m_fx.engine, "DataGrid");
    ScriptClasses::registerScriptClass<TextColumn>(&m_fx.engine, "TextColumn");
    ScriptClasses::registerScriptClass<DateColumn>(&m_fx.engine, "DateColumn");
    ScriptClasses::registerScriptClass<TextEdit>(&m_fx.engine, "TextEdit");
    UIUtils::setHintBoxFactory(createHintBox);
}

void TestHintOnScreen::gridRefusalOnScreen_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("typed");
    const struct
    {
        const char *name;
        Place place;
        const char *typed;
    } cases[] = {
        { "the right-most column at the screen's right edge", RightEdge, "2023-02-29" },
        { "the last row in the screen's bottom right corner", BottomRightCorner, "2024-02-30" },
        { "the first row of a grid as tall as the screen", TopOfTallGrid, "2023-02-29" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << int(c.place) << QString::fromLatin1(c.typed);
        }
    }
}

// A wrong date typed into a grid's date cell and Enter: the balloon points
// at the cell from the side the screen has room on, and Escape takes it away
// with the typing, the cell showing its date again.
void TestHintOnScreen::gridRefusalOnScreen()
{
    QFETCH(bool, windowManager);
    QFETCH(int, place);
    QFETCH(QString, typed);
    RUN_UNDER_OPENBOX_ON_SCREEN_IF(windowManager, QString::fromLatin1(kScreen));
    UIUtils::hideHint();
    const bool tall = place == TopOfTallGrid;
    const int rows = 6;
    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QStringLiteral("form.Width = 700; form.Height = %1;"
                             "var g = new DataGrid(); g.Name = 'g'; g.IsReadOnly = false; g.EditMode = 2;"
                             "g.RowSelectionMode = 0;"
                             "var n = new TextColumn(); n.DataField = 'name'; n.Width = %2; g.addColumn(n);"
                             "var d = new DateColumn(); d.DataField = 'listed'; d.Width = 88; g.addColumn(d);"
                             "var rows = []; for (var i = 0; i < %3; ++i) rows.push({name: 'item' + i, listed: "
                             "'2025-01-15'});"
                             "g.DataSource = rows; form.addControl(g);")
                  .arg(tall ? 740 : 300)
                  .arg(tall ? 300 : 560)
                  .arg(rows));
    auto *grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    QVERIFY(grid);
    QVERIFY(ScriptFixture::showActive(form));
    QWidget *window = form->window();
    QVERIFY(moveTo(window, place != TopOfTallGrid, place == BottomRightCorner));
    QDataGrid *table = grid->tableWidget();
    const int row = place == BottomRightCorner ? rows - 1 : 0;
    table->setFocus();
    table->setCurrentCell(row, 1);
    QVERIFY(QTest::qWaitFor([&] { return XWindows::hasKeyboard(window) && table->hasFocus(); }, kPatience));
    const QRect cell(table->viewport()->mapToGlobal(table->visualRect(table->currentIndex()).topLeft()),
        table->visualRect(table->currentIndex()).size());
    const QRect area = availableArea(window);

    QVERIFY(XWindows::keys({ QStringLiteral("F2") }));
    QTRY_VERIFY(table->isEditing());
    QVERIFY(XWindows::type(typed));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QPointer<HintBox> hint;
    QVERIFY(QTest::qWaitFor(
        [&] { return (hint = qobject_cast<HintBox *>(UIUtils::currentHint())) && hint->window()->isVisible(); },
        kPatience));
    QVERIFY(hint->get_Text().contains(typed));
    const QRect balloon = balloonOnScreen(hint);
    const QString where
        = QStringLiteral("balloon %1, cell %2, screen %3").arg(describe(balloon), describe(cell), describe(area));
    QVERIFY2(area.contains(balloon), qPrintable(where));
    // It points at the cell: its pointer lies over the cell's left end.
    QVERIFY2(balloon.left() <= cell.left() + 12 && balloon.right() >= cell.left() + 12, qPrintable(where));
    QVERIFY2(balloon.bottom() < cell.top() + 5 || balloon.top() > cell.bottom() - 5, qPrintable(where));

    // Seen from here on: the balloon shown, and any shown after it.
    const QString refusal = hint->get_Text();
    HintsSeen seen;
    QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
    QTRY_VERIFY(!table->isEditing());
    QTRY_VERIFY(!hint);
    QCoreApplication::processEvents();
    QCOMPARE(seen.texts(), refusal);
    QVERIFY(!UIUtils::currentHint());
    QCOMPARE(table->item(row, 1)->text(), QStringLiteral("2025-01-15"));
    delete form;
}

void TestHintOnScreen::longMessageBesideAField_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// A message wider than the room on either side of a field at the screen's
// right edge still lies on the screen: its lines wrap, and the balloon
// grows to hold them.
void TestHintOnScreen::longMessageBesideAField()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_ON_SCREEN_IF(windowManager, QString::fromLatin1(kScreen));
    UIUtils::hideHint();
    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QStringLiteral("form.Width = 520; form.Height = 200;"
                             "var phone = new TextEdit(); phone.Name = 'phone'; form.addControl(phone);"));
    QVERIFY(ScriptFixture::showActive(form));
    QWidget *window = form->window();
    QVERIFY(moveTo(window, true, false));
    auto *field = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("phone")).toQObject());
    QVERIFY(field);
    const QString message = QString::fromUtf8("手机号码必须是以 1 开头的 11 位数字，不能有空格、横线或括号；"
                                              "会员卡号不能代替手机号码，请向顾客再问一遍并重新输入。"
                                              "没有手机号码的顾客请在备注里写明联系方式。");
    UIUtils::showHint(message, field);
    auto *hint = qobject_cast<HintBox *>(UIUtils::currentHint());
    QVERIFY(hint);
    QTRY_VERIFY(hint->window()->isVisible());
    const QRect area = availableArea(window);
    const QRect balloon = balloonOnScreen(hint);
    const QRect fieldRect = UIUtils::widgetGlobalRect(field->widget());
    const QString where
        = QStringLiteral("balloon %1, field %2, screen %3").arg(describe(balloon), describe(fieldRect), describe(area));
    QVERIFY2(area.contains(balloon), qPrintable(where));
    QVERIFY2(balloon.left() <= fieldRect.left() + 12 && balloon.right() >= fieldRect.left() + 12, qPrintable(where));
    // All of it is there to read.
    QCOMPARE(hint->get_Text(), message);
    auto *label = hint->window()->findChild<QLabel *>();
    QVERIFY(label);
    QVERIFY2(QRect(label->mapToGlobal(QPoint(0, 0)), label->size()).intersected(balloon)
            == QRect(label->mapToGlobal(QPoint(0, 0)), label->size()),
        qPrintable(where));
    UIUtils::hideHint();
    delete form;
}

// The balloon's outline is drawn at every paint, not at the first alone:
// painted again and again (as a window over it moving away repaints it),
// it keeps its edge.
void TestHintOnScreen::outlinedAtEveryPaint()
{
    UIUtils::hideHint();
    qApp->setStyleSheet(QString());
    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QStringLiteral("form.Width = 400; form.Height = 200;"
                             "var phone = new TextEdit(); phone.Name = 'phone'; form.addControl(phone);"));
    QVERIFY(ScriptFixture::showActive(form));
    auto *field = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("phone")).toQObject());
    QVERIFY(field);
    UIUtils::showHint(QString::fromUtf8("手机号码必须是 11 位数字"), field);
    auto *hint = qobject_cast<HintBox *>(UIUtils::currentHint());
    QVERIFY(hint);
    QWidget *balloon = hint->window();
    QTRY_VERIFY(balloon->isVisible());
    // Past the moment the balloon starts watching the whole application.
    QTest::qWait(100);
    auto *label = balloon->findChild<QLabel *>();
    QVERIFY(label);
    const QColor edge = balloon->palette().color(QPalette::WindowText);
    QList<int> edgePixels;
    for (int paint = 0; paint < 4; ++paint) {
        const QImage image = balloon->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (label->geometry().contains(x, y) || !balloon->mask().contains(QPoint(x, y)))
                    continue;
                const QColor colour = image.pixelColor(x, y);
                count += qAbs(colour.lightness() - edge.lightness()) < 60 ? 1 : 0;
            }
        }
        edgePixels << count;
    }
    QVERIFY2(edgePixels.first() > 50 && edgePixels.count(edgePixels.first()) == edgePixels.size(),
        qPrintable(QStringLiteral("edge pixels at each paint: %1")
                       .arg(QStringList { QString::number(edgePixels.at(0)), QString::number(edgePixels.at(1)),
                           QString::number(edgePixels.at(2)), QString::number(edgePixels.at(3)) }
                               .join(QLatin1Char(' ')))));
    UIUtils::hideHint();
    delete form;
}

QTEST_MAIN(TestHintOnScreen)
#include "tst_hintonscreen.moc"
