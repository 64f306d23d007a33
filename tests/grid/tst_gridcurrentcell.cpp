// vesk-test: xvfb
// The cell that the keys act on, seen on the screen: a grid that selects
// whole rows still frames its current cell, and the frame follows Left and
// Right, read from the X server's pixels, with no window manager and under
// openbox.
#include "grid/datagrid.h"
#include "grid/qdatagrid.h"
#include "grid/textcolumn.h"
#include "shownform.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QtTest>

#include "openbox.h"
#include "xwindows.h"

namespace {

const int kPatience = 10000;
// A frame stands out from the row's own colour by far more than the style's
// faint shading.
const int kVisibleDifference = 120;

int difference(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

// The screen's pixels of the table's viewport, as X shows them.
QImage screenOf(QWidget *viewport)
{
    const QPoint at = viewport->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), viewport->width(), viewport->height())
        .toImage();
}

// How far the edges of a cell differ from the same places in a cell of the
// same row that is not current: the least of the four edges' middles.
int frameContrast(const QImage &shot, const QRect &cell, const QRect &other)
{
    const QPoint offsets[] = { QPoint(1, cell.height() / 2), QPoint(cell.width() - 2, cell.height() / 2),
        QPoint(cell.width() / 2, 1), QPoint(cell.width() / 2, cell.height() - 2) };
    int least = INT_MAX;
    for (const QPoint &offset : offsets)
        least = qMin(least, difference(shot.pixel(cell.topLeft() + offset), shot.pixel(other.topLeft() + offset)));
    return least;
}

} // namespace

class TestGridCurrentCell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void currentCellFramedOnASelectedRow_data();
    void currentCellFramedOnASelectedRow();

private:
    ScriptFixture m_fx;
};

void TestGridCurrentCell::initTestCase()
{
    if (!XWindows::available() || !XWindows::display())
        QSKIP("needs xdotool and an X display");
    ScriptClasses::registerScriptClass<DataGrid>(&m_fx.engine, "DataGrid");
    ScriptClasses::registerScriptClass<TextColumn>(&m_fx.engine, "TextColumn");
}

void TestGridCurrentCell::currentCellFramedOnASelectedRow_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

void TestGridCurrentCell::currentCellFramedOnASelectedRow()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);

    // The till's sale lines: an editable grid (a double click or typing
    // opens a cell) that selects whole rows.
    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QStringLiteral(
        "form.Width = 560; form.Height = 300;"
        "var g = new DataGrid(); g.Name = 'g'; g.IsReadOnly = false; g.EditMode = 2; g.RowSelectionMode = 0;"
        "['name', 'qty', 'price', 'memo'].forEach(function (f) {"
        "  var c = new TextColumn(); c.DataField = f; c.Caption = f; c.Width = 120; g.addColumn(c); });"
        "g.DataSource = [{ name: 'a', qty: '1', price: '2', memo: '' }, { name: 'b', qty: '3', price: '4', memo: '' }];"
        "form.addControl(g);"));
    auto *grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    QVERIFY(grid);
    QVERIFY(ScriptFixture::showActive(form));
    QWidget *window = form->window();
    QDataGrid *table = grid->tableWidget();
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);

    const auto cell = [&](int column) { return table->visualRect(table->model()->index(0, column)); };
    QVERIFY(QTest::qWaitFor([&] { return XWindows::hasKeyboard(window); }, kPatience));
    // A click on the first line selects it.
    QVERIFY(XWindows::click(table->viewport(), cell(0).center()));
    QTRY_VERIFY(table->hasFocus());
    QCOMPARE(table->currentRow(), 0);
    QVERIFY(XWindows::keys({ QStringLiteral("Right") }));
    QTRY_COMPARE(table->currentColumn(), 1);
    // The whole row shows selected, the current cell among the rest.
    for (int column = 0; column < 4; ++column)
        QTRY_VERIFY(table->selectionModel()->isSelected(table->model()->index(0, column)));

    // The current cell's edges stand out from the rest of its selected row.
    QImage shot;
    QVERIFY(QTest::qWaitFor(
        [&] {
            shot = screenOf(table->viewport());
            return frameContrast(shot, cell(1), cell(2)) >= kVisibleDifference;
        },
        kPatience));
    QVERIFY2(frameContrast(shot, cell(3), cell(2)) < kVisibleDifference / 4, "only the current cell is framed");

    // The frame follows the keys.
    QVERIFY(XWindows::keys({ QStringLiteral("Right") }));
    QTRY_COMPARE(table->currentColumn(), 2);
    QVERIFY(QTest::qWaitFor(
        [&] {
            shot = screenOf(table->viewport());
            return frameContrast(shot, cell(2), cell(3)) >= kVisibleDifference
                && frameContrast(shot, cell(1), cell(3)) < kVisibleDifference / 4;
        },
        kPatience));
    delete form;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestGridCurrentCell test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gridcurrentcell.moc"
