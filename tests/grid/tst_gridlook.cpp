// What a grid shows, pixel for pixel, with and without the demo's skin: its
// text cells, row numbers, header and selected row as a table drew them when
// a style sheet gave the cells their 4-pixel inset (the table beside it is
// drawn that way), and what that inset laid out: a number shows whole only
// in the room left after it, and an editor and a link stand 4 pixels inside
// their cell. Run offscreen by CTest; the same suite passes under Xvfb
// (QT_QPA_PLATFORM=xcb).

#include "grid/column.h"
#include "grid/datagrid.h"
#include "grid/linkcolumn.h"
#include "grid/numbercolumn.h"
#include "grid/qdatagrid.h"
#include "grid/textcolumn.h"

#include "paintedtexts.h"
#include "shownform.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>
#include <QtTest>

namespace {

const int kInset = 4;
// Widths of the number columns around the one whose room just takes the
// number: the first ones too narrow by a few pixels, the last ones wide enough.
const int kNumberColumns = 8;
const char *const kNumber = "12345.67";

QString skinSheet()
{
    QFile file(QStringLiteral(VESK_SOURCE_DIR "/apps/skin/nimbo.qss"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The pixels that differ between two pictures of one size, outside the given columns of x.
int differingPixels(const QImage &a, const QImage &b, const QVector<QPair<int, int>> &skipped, QPoint *first)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            bool skip = false;
            for (const auto &range : skipped)
                skip = skip || (x >= range.first && x < range.second);
            if (skip || a.pixel(x, y) == b.pixel(x, y))
                continue;
            if (count++ == 0)
                *first = QPoint(x, y);
        }
    }
    return count;
}

} // namespace

class TestGridLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cellsLookAsTheyDid_data();
    void cellsLookAsTheyDid();

private:
    ScriptFixture m_fx;
    QPointer<Form> m_form;
    QPalette m_palette;
};

void TestGridLook::initTestCase()
{
    ScriptClasses::registerScriptClass<DataGrid>(&m_fx.engine, "DataGrid");
    ScriptClasses::registerScriptClass<Column>(&m_fx.engine, "Column");
    ScriptClasses::registerScriptClass<TextColumn>(&m_fx.engine, "TextColumn");
    ScriptClasses::registerScriptClass<NumberColumn>(&m_fx.engine, "NumberColumn");
    ScriptClasses::registerScriptClass<LinkColumn>(&m_fx.engine, "LinkColumn");
    QVERIFY(!skinSheet().isEmpty());
    m_palette = QApplication::palette();
}

void TestGridLook::cleanup()
{
    delete m_form;
    qApp->setStyleSheet(QString());
    QApplication::setPalette(m_palette);
}

void TestGridLook::cellsLookAsTheyDid_data()
{
    QTest::addColumn<QString>("skin");
    QTest::addColumn<QColor>("base");
    QTest::newRow("plain") << QString() << QColor();
    QTest::newRow("the demo's skin") << skinSheet() << QColor();
    // The columns' white cells stand out on it.
    QTest::newRow("a grey table") << QStringLiteral("QDataGrid { background-color: #d0d0d0; }") << QColor();
    QTest::newRow("a grey base") << QString() << QColor(0xd0, 0xd0, 0xd0);
}

void TestGridLook::cellsLookAsTheyDid()
{
    QFETCH(QString, skin);
    QFETCH(QColor, base);
    qApp->setStyleSheet(skin);
    if (base.isValid()) {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Base, base);
        QApplication::setPalette(palette);
    }
    // The number columns' widths straddle the room the number needs, inset included.
    QFont cellFont = QApplication::font();
    cellFont.setPointSize(11);
    const int margin = QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
    const int snug = QFontMetrics(cellFont).horizontalAdvance(QLatin1String(kNumber)) + 2 * margin + kInset;
    m_form = m_fx.newForm();
    m_fx.eval(
        QStringLiteral("form.Width = 900; form.Height = 480;"
                       "function col(kind, field, width) { var c = new kind(); c.DataField = field; c.Caption = field;"
                       "  c.Width = width; g.addColumn(c); return c; }"
                       // The skin colours the selected row of the till's goods grid.
                       "var g = new DataGrid(); g.Name = 'goodsGrid'; g.IsReadOnly = false; g.RowSelectionMode = 0;"
                       "col(TextColumn, 'code', 60); col(TextColumn, 'name', 80); col(Column, 'memo', 90);"
                       "col(LinkColumn, 'link', 60);"
                       "for (var i = 0; i < %1; ++i) col(NumberColumn, 'price', %2 + i);"
                       "form.addControl(g); g.Left = 0; g.Top = 0; g.Width = 880; g.Height = 200;")
            .arg(kNumberColumns)
            .arg(snug - kNumberColumns / 2));
    QVERIFY(ScriptFixture::showActive(m_form));
    m_fx.eval(QStringLiteral("g.DataSource = [{code: 'G1', name: '面粉一袋二十五公斤', memo: 'a memo', link: 'L1',"
                             "  price: %1}, {code: 'G2', name: 'b', memo: 'WWWWWWWWWWWWWWW', link: 'L2', price: -%1},"
                             "  {code: 'G3', name: '糖', memo: '', link: 'L3', price: 1}];")
                  .arg(QLatin1String(kNumber)));
    auto *grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    QDataGrid *table = grid->tableWidget();
    QTRY_VERIFY(table->item(2, 0));
    const int numbers = 4;

    // The same rows in a table drawn the old way: Qt's own delegate, the
    // cells' inset by a style sheet.
    auto *old = new QDataGrid(table->parentWidget());
    old->setObjectName(QStringLiteral("goodsGrid"));
    old->setSelectionBehavior(QAbstractItemView::SelectRows);
    old->setWordWrap(false);
    QFont oldFont = old->font();
    oldFont.setPointSize(11);
    old->setFont(oldFont);
    old->setMouseTracking(true);
    old->setColumnCount(table->columnCount());
    old->setRowCount(table->rowCount());
    old->horizontalHeader()->setFixedHeight(table->horizontalHeader()->height());
    for (int c = 0; c < table->columnCount(); ++c) {
        old->setColumnWidth(c, table->columnWidth(c));
        old->setHorizontalHeaderItem(c, table->horizontalHeaderItem(c)->clone());
        for (int r = 0; r < table->rowCount(); ++r) {
            old->setRowHeight(r, table->rowHeight(r));
            if (c < numbers - 1 && table->item(r, c))
                old->setItem(r, c, table->item(r, c)->clone());
        }
    }
    old->setStyleSheet(QStringLiteral("QTableWidget#goodsGrid::item{padding-left:4px;}"));
    old->setGeometry(table->geometry().translated(0, table->height() + 10));
    old->show();

    // Row 2 chosen by a click on each; the keys then go elsewhere, so that
    // neither frames its current cell.
    for (QDataGrid *view : { table, old }) {
        QTest::mouseClick(
            view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(view->model()->index(1, 0)).center());
        view->clearFocus();
    }
    QTest::qWait(50);
    QTRY_COMPARE(table->currentRow(), 1);
    QCOMPARE(old->currentRow(), 1);
    const QImage shown = table->grab().toImage();
    const QImage drawnTheOldWay = old->grab().toImage();
    QCOMPARE(shown.size(), drawnTheOldWay.size());
    // The link and number cells are the grid's own; they are checked below.
    const int cellsLeft = table->viewport()->geometry().left();
    const QVector<QPair<int, int>> grids = { { cellsLeft + table->columnViewportPosition(numbers - 1),
        cellsLeft + table->columnViewportPosition(table->columnCount() - 1)
            + table->columnWidth(table->columnCount() - 1) } };
    QPoint first;
    const int differing = differingPixels(shown, drawnTheOldWay, grids, &first);
    QVERIFY2(differing == 0,
        qPrintable(
            QStringLiteral("%1 pixels differ, the first at (%2, %3)").arg(differing).arg(first.x()).arg(first.y())));
    // What the comparison skipped still has the same header and row numbers.
    QCOMPARE(table->verticalHeader()->font(), old->verticalHeader()->font());
    QCOMPARE(table->horizontalHeader()->font(), old->horizontalHeader()->font());

    // A number shows whole where its text takes no more than the cell's
    // width less the inset and the style's margins, and as ### otherwise.
    PaintedTexts texts(table->viewport()->size());
    table->viewport()->render(&texts);
    const QFontMetrics metrics = table->fontMetrics();
    int whole = 0;
    int marked = 0;
    for (int c = numbers; c < table->columnCount(); ++c) {
        for (int r = 0; r < 2; ++r) {
            const QRect cell = table->visualRect(table->model()->index(r, c));
            const QString number = table->item(r, c)->text();
            const bool fits = metrics.horizontalAdvance(number) <= cell.width() - kInset - 2 * margin;
            const QString drawn = texts.stringsIn(cell).join(QLatin1Char('|'));
            if (fits) {
                QCOMPARE(drawn, number);
                ++whole;
            } else {
                QVERIFY2(!drawn.isEmpty() && drawn.count(QLatin1Char('#')) == drawn.size(),
                    qPrintable(QStringLiteral("\"%1\" drawn for %2 in %3 px").arg(drawn, number).arg(cell.width())));
                ++marked;
            }
        }
    }
    QVERIFY(whole > 0 && marked > 0);

    // A link stands in the cell's inset.
    const QRect linkCell = table->visualRect(table->model()->index(0, numbers - 1));
    QWidget *link = table->indexWidget(table->model()->index(0, numbers - 1));
    QVERIFY(link);
    QCOMPARE(link->geometry().left(), linkCell.left() + kInset);

    // So does the editor of a plain column, opened by F2.
    const QModelIndex memo = table->model()->index(0, 2);
    // A click sent to a widget gives it no focus as the window system's would.
    table->setFocus();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(memo).center());
    QTRY_COMPARE(table->currentIndex(), memo);
    QTest::keyClick(table, Qt::Key_F2);
    QTRY_VERIFY(qobject_cast<QLineEdit *>(table->indexWidget(memo)));
    const QRect editor = table->indexWidget(memo)->geometry();
    const QRect memoCell = table->visualRect(memo);
    QCOMPARE(editor.left(), memoCell.left() + kInset);
    QCOMPARE(editor.right(), memoCell.right());
}

QTEST_MAIN(TestGridLook)
#include "tst_gridlook.moc"
