// vesk-test: xvfb
// The balloon that says why a typed value is refused lies wholly on the
// screen wherever the cell or field it points at lies: a grid's right-most
// column, a row at the bottom or at the top of the screen, a field with a
// long message. Escape gives the typing up and takes the balloon with it.
// A click on the balloon closes it and reaches nothing under it, and its
// text can be read off the screen. Typed and clicked with the real keyboard
// and pointer, with no window manager and under openbox.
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
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QtEndian>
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

// The screen as xwd dumps it: window by window, each read in its own
// colormap, as screen recorders and remote viewers of X read it too. Null
// when xwd is not there or fails.
QImage screenAsDumped()
{
    const QString xwd = QStandardPaths::findExecutable(QStringLiteral("xwd"));
    if (xwd.isEmpty())
        return QImage();
    QProcess dump;
    dump.start(xwd, { QStringLiteral("-root"), QStringLiteral("-silent") });
    if (!dump.waitForFinished(20000) || dump.exitCode() != 0)
        return QImage();
    const QByteArray bytes = dump.readAllStandardOutput();
    if (bytes.size() < 100)
        return QImage();
    const auto field = [&](int i) { return qFromBigEndian<quint32>(bytes.constData() + 4 * i); };
    const int width = int(field(4));
    const int height = int(field(5));
    const bool mostFirst = field(7) == 1;
    const int bytesPerPixel = int(field(11)) / 8;
    const int bytesPerLine = int(field(12));
    const qint64 start = qint64(field(0)) + qint64(field(19)) * 12;
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || start + qint64(bytesPerLine) * height > bytes.size())
        return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto *pixel = reinterpret_cast<const uchar *>(bytes.constData() + start + qint64(y) * bytesPerLine)
                + x * bytesPerPixel;
            const int last = bytesPerPixel - 1;
            const uchar blue = mostFirst ? pixel[last] : pixel[0];
            const uchar green = mostFirst ? pixel[last - 1] : pixel[1];
            const uchar red = mostFirst ? pixel[last - 2] : pixel[2];
            image.setPixel(x, y, qRgb(red, green, blue));
        }
    }
    return image;
}

// Of the balloon's shape on the screen image, the share of pixels that are
// light (its body) and dark (its text and outline), in percent.
QPair<int, int> lightAndDark(const QImage &screen, HintBox *hint)
{
    QWidget *window = hint->window();
    const QRegion shape = window->mask().translated(window->geometry().topLeft());
    int light = 0;
    int dark = 0;
    int all = 0;
    for (const QRect &rect : shape) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if (!screen.rect().contains(x, y))
                    continue;
                const int grey = qGray(screen.pixel(x, y));
                ++all;
                light += grey > 170 ? 1 : 0;
                dark += grey < 90 ? 1 : 0;
            }
        }
    }
    return all ? qMakePair(light * 100 / all, dark * 100 / all) : qMakePair(0, 100);
}

// The text of the first row's open look-up cell; null when it is closed.
QString cellEditor(QDataGrid *table)
{
    QWidget *editor = table->indexWidget(table->model()->index(0, 0));
    auto *line = editor ? editor->findChild<QLineEdit *>() : nullptr;
    return line ? line->text() : QString();
}

bool showsBalloon(QPointer<HintBox> *hint)
{
    return QTest::qWaitFor(
        [&] { return (*hint = qobject_cast<HintBox *>(UIUtils::currentHint())) && (*hint)->window()->isVisible(); },
        kPatience);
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
    void clickOnTheBalloon_data();
    void clickOnTheBalloon();
    void balloonOpenedByThePress_data();
    void balloonOpenedByThePress();
    void readableOnTheScreen_data();
    void readableOnTheScreen();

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
    // The look-up cell's panel is made of a script's panel and grid.
    ScriptClasses::registerClasses(&m_fx.engine);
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

void TestHintOnScreen::clickOnTheBalloon_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<bool>("overACell");
    for (bool windowManager : { false, true }) {
        const char *manager = windowManager ? "openbox" : "no window manager";
        QTest::addRow("%s, over a button", manager) << windowManager << false;
        QTest::addRow("%s, over a look-up cell", manager) << windowManager << true;
    }
}

// The balloon lies over what is beside the control it points at: a click on
// it closes it and is taken by nothing under it. Over a button the button is
// not pressed; over the next row of a grid whose look-up cell refused `z`,
// the cell stays open with `z` and the row keeps its pick.
void TestHintOnScreen::clickOnTheBalloon()
{
    QFETCH(bool, windowManager);
    QFETCH(bool, overACell);
    RUN_UNDER_OPENBOX_ON_SCREEN_IF(windowManager, QString::fromLatin1(kScreen));
    UIUtils::hideHint();
    QPointer<Form> form = m_fx.newForm();
    QPointer<HintBox> hint;
    QWidget *under = nullptr;
    DataGrid *grid = nullptr;
    if (overACell) {
        m_fx.eval(QStringLiteral(
            "form.Width = 500; form.Height = 300;"
            "var g = new DataGrid(); g.Height = 250; g.IsReadOnly = false; g.EditMode = 2; g.RowSelectionMode = 0;"
            "var supplier = new DropDownPanelColumn(); supplier.DataField = 'sid'; supplier.DisplayField = 'sname';"
            "supplier.Width = 200; g.addColumn(supplier);"
            "var suppliers = [{ sid: 1, sname: 'north' }, { sid: 2, sname: 'south' }];"
            "supplier.PanelSource = {"
            "  set_OwningColumn: function (c) {}, set_OwningEdit: function (e) { this.edit = e; },"
            "  createPanel: function () { var panel = new VPanel(); this.grid = new DataGrid();"
            "    var name = new TextColumn(); name.DataField = 'sname'; this.grid.addColumn(name);"
            "    panel.addControl(this.grid); return panel; },"
            "  initialize: function () { this.grid.DataSource = suppliers; },"
            "  search: function (t) {"
            "    this.grid.DataSource = suppliers.filter(function (s) { return s.sname.indexOf(t) == 0; }); } };"
            "g.DataSource = [{ sid: 1, sname: 'north' }, { sid: 2, sname: 'south' }, { sid: 1, sname: 'north' }];"
            "form.addControl(g);"));
        grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
        QVERIFY(grid);
        QVERIFY(ScriptFixture::showActive(form));
        QDataGrid *table = grid->tableWidget();
        table->setFocus();
        table->setCurrentCell(0, 0);
        QVERIFY(QTest::qWaitFor([&] { return XWindows::hasKeyboard(form->window()) && table->hasFocus(); }, kPatience));
        QVERIFY(XWindows::keys({ QStringLiteral("F2"), QStringLiteral("ctrl+a") }));
        QTRY_VERIFY(table->indexWidget(table->currentIndex()));
        QVERIFY(XWindows::type(QStringLiteral("z")));
        QTRY_COMPARE(cellEditor(table), QStringLiteral("z"));
        // What a save the user asked for says of the search.
        UIUtils::showHint(QString::fromUtf8("“z”还没有选定：请从列表中选定一项"), grid);
        QVERIFY(showsBalloon(&hint));
        QVERIFY2(hint->get_Text().contains(QString::fromUtf8("“z”还没有选定")), qPrintable(hint->get_Text()));
        under = table->viewport();
    } else {
        m_fx.eval(QStringLiteral("form.Width = 400; form.Height = 200;"
                                 "var phone = new TextEdit(); phone.Name = 'phone'; phone.Left = 10; phone.Top = 10;"
                                 "phone.Width = 200; form.addControl(phone);"
                                 "var remove = new Button(); remove.Text = '删除'; remove.Left = 10; remove.Top = 45;"
                                 "remove.Width = 200; remove.Height = 40; form.addControl(remove);"
                                 "var pressed = 0; remove.add_Click(remove, function () { ++pressed; });"));
        QVERIFY(ScriptFixture::showActive(form));
        auto *phone = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("phone")).toQObject());
        QVERIFY(phone);
        UIUtils::showHint(QString::fromUtf8("手机号码必须是 11 位数字"), phone);
        QVERIFY(showsBalloon(&hint));
        under = qobject_cast<Widget *>(m_fx.eval(QStringLiteral("remove")).toQObject())->widget();
    }
    // Past the moment the balloon starts watching the whole application.
    QTest::qWait(100);
    QWidget *window = hint->window();
    const QRect body = window->mask().boundingRect().translated(window->geometry().topLeft());
    const QPoint aim(body.center().x(), body.bottom() - 8);
    QVERIFY(window->mask().contains(window->mapFromGlobal(aim)));
    const QRect target(under->mapToGlobal(QPoint(0, 0)), under->size());
    QVERIFY2(target.contains(aim),
        qPrintable(QStringLiteral("balloon %1, beneath it %2").arg(describe(body), describe(target))));

    QVERIFY(XWindows::movePointer(aim.x(), aim.y()));
    QVERIFY(XWindows::xdotool({ QStringLiteral("click"), QStringLiteral("1") }));
    QTRY_VERIFY(!hint);
    // Time for a click that went through to be handled.
    QTest::qWait(300);
    if (overACell) {
        QDataGrid *table = grid->tableWidget();
        QCOMPARE(cellEditor(table), QStringLiteral("z"));
        QCOMPARE(table->currentRow(), 0);
        QCOMPARE(m_fx.eval(QStringLiteral("g.getRowData(0).sname + ' ' + g.getRowData(0).sid")).toString(),
            QStringLiteral("north 1"));
        QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
        QTRY_VERIFY(!table->indexWidget(table->model()->index(0, 0)));
    } else {
        QCOMPARE(m_fx.eval(QStringLiteral("pressed")).toInt32(), 0);
        // The button itself still takes a click.
        QVERIFY(XWindows::click(under, QPoint(under->width() / 2, under->height() / 2)));
        QTRY_COMPARE(m_fx.eval(QStringLiteral("pressed")).toInt32(), 1);
    }
    UIUtils::hideHint();
    delete form;
}

void TestHintOnScreen::readableOnTheScreen_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// The balloon that refuses `1.` in a whole-number cell, with no style sheet,
// read off the screen as a dump of it shows it: a light body with its text,
// not one dark block.
void TestHintOnScreen::readableOnTheScreen()
{
    QFETCH(bool, windowManager);
    if (QStandardPaths::findExecutable(QStringLiteral("xwd")).isEmpty())
        QSKIP("needs xwd (x11-apps)");
    RUN_UNDER_OPENBOX_ON_SCREEN_IF(windowManager, QString::fromLatin1(kScreen));
    UIUtils::hideHint();
    qApp->setStyleSheet(QString());
    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(
        QStringLiteral("form.Width = 700; form.Height = 400;"
                       "var g = new DataGrid(); g.IsReadOnly = false; g.EditMode = 2; g.Width = 680; g.Height = 300;"
                       "var qty = new NumberColumn(); qty.DataField = 'qty'; qty.NumberType = 2;"
                       "qty.Width = 120; g.addColumn(qty);"
                       "g.DataSource = [{ qty: 5 }, { qty: 7 }, { qty: 9 }]; form.addControl(g);"));
    auto *grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    QVERIFY(grid);
    QVERIFY(ScriptFixture::showActive(form));
    QDataGrid *table = grid->tableWidget();
    table->setFocus();
    table->setCurrentCell(1, 0);
    QVERIFY(QTest::qWaitFor([&] { return XWindows::hasKeyboard(form->window()) && table->hasFocus(); }, kPatience));
    QVERIFY(XWindows::keys({ QStringLiteral("F2"), QStringLiteral("ctrl+a") }));
    QTRY_VERIFY(table->indexWidget(table->currentIndex()));
    QVERIFY(XWindows::type(QStringLiteral("1.")));
    QPointer<HintBox> hint;
    QVERIFY(showsBalloon(&hint));
    QCOMPARE(hint->get_Text(), QString::fromUtf8("只能输入整数"));
    // Painted and on the screen.
    QTest::qWait(300);
    QVERIFY(hint);
    const QImage screen = screenAsDumped();
    QVERIFY(!screen.isNull());
    const QPair<int, int> shares = lightAndDark(screen, hint);
    QVERIFY2(shares.first > 60 && shares.second < 30,
        qPrintable(QStringLiteral("light %1%, dark %2%").arg(shares.first).arg(shares.second)));
    UIUtils::hideHint();
    delete form;
}

void TestHintOnScreen::balloonOpenedByThePress_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// The press on a row brings up a balloon (the application's word on the row
// chosen) right under the pointer: the release that ends the click lies on
// the balloon and finishes no click on the grid beneath (the grid took it as
// a click on the row), and the balloon stays to be read; the next click on
// it closes it and reaches nothing either.
void TestHintOnScreen::balloonOpenedByThePress()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_ON_SCREEN_IF(windowManager, QString::fromLatin1(kScreen));
    UIUtils::hideHint();
    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QStringLiteral("form.Width = 700; form.Height = 300;"
                             "var phone = new TextEdit(); phone.Left = 10; phone.Top = 10; phone.Width = 200;"
                             "form.addControl(phone);"
                             "var g = new DataGrid(); g.Top = 40; g.Width = 650; g.Height = 250;"
                             "g.RowSelectionMode = 0;"
                             "var n = new TextColumn(); n.DataField = 'name'; n.Width = 300; g.addColumn(n);"
                             "var rows = []; for (var i = 0; i < 6; ++i) rows.push({ name: 'item' + i });"
                             "g.DataSource = rows; form.addControl(g);"
                             "var clicks = 0; g.add_RowClick(this, function () { ++clicks; });"
                             "var armed = false;"
                             "g.add_SelectionChanged(this, function () { if (armed) { armed = false; say(); } });"));
    auto *grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    auto *phone = qobject_cast<TextEdit *>(m_fx.eval(QStringLiteral("phone")).toQObject());
    QVERIFY(grid && phone);
    const auto say = [](QScriptContext *context, QScriptEngine *) -> QScriptValue {
        auto *target = qobject_cast<Widget *>(context->engine()->globalObject().property("phone").toQObject());
        UIUtils::showHint(QString::fromUtf8("手机号码必须是 11 位数字"), target);
        return QScriptValue();
    };
    m_fx.engine.globalObject().setProperty(QStringLiteral("say"), m_fx.engine.newFunction(say));
    QVERIFY(ScriptFixture::showActive(form));
    QDataGrid *table = grid->tableWidget();
    // Where the balloon lies, over a row of the grid other than the current one.
    m_fx.eval(QStringLiteral("say()"));
    QPointer<HintBox> hint;
    QVERIFY(showsBalloon(&hint));
    QWidget *window = hint->window();
    const QRect body = window->mask().boundingRect().translated(window->geometry().topLeft());
    const QPoint aim(body.center().x(), body.bottom() - 8);
    const QModelIndex under = table->indexAt(table->viewport()->mapFromGlobal(aim));
    QVERIFY2(under.isValid() && under.row() < 5, qPrintable(describe(body)));
    UIUtils::hideHint();
    QTRY_VERIFY(!hint);
    table->setCurrentCell(5, 0);
    QVERIFY(XWindows::movePointer(aim.x(), aim.y()));
    QTest::qWait(300);

    m_fx.eval(QStringLiteral("armed = true;"));
    QVERIFY(XWindows::xdotool({ QStringLiteral("click"), QStringLiteral("1") }));
    QTRY_VERIFY(!m_fx.eval(QStringLiteral("armed")).toBool());
    QVERIFY(showsBalloon(&hint));
    // Time for a click the grid took to be told.
    QTest::qWait(400);
    QCOMPARE(table->currentRow(), under.row());
    QCOMPARE(m_fx.eval(QStringLiteral("clicks")).toInt32(), 0);
    QVERIFY(hint && hint->window()->isVisible());
    QVERIFY(XWindows::xdotool({ QStringLiteral("click"), QStringLiteral("1") }));
    QTRY_VERIFY(!hint);
    QTest::qWait(400);
    QCOMPARE(m_fx.eval(QStringLiteral("clicks")).toInt32(), 0);
    // The grid itself still takes a click.
    QVERIFY(XWindows::xdotool({ QStringLiteral("click"), QStringLiteral("1") }));
    QTRY_COMPARE(m_fx.eval(QStringLiteral("clicks")).toInt32(), 1);
    delete form;
}

QTEST_MAIN(TestHintOnScreen)
#include "tst_hintonscreen.moc"
