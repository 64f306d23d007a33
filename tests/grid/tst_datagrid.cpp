/*
 * Qt Test suite that drives DataGrid the way a script does: each test evaluates script text in a
 * shared script fixture, then checks the resulting table items, footer texts, painted strings and
 * pixels, tooltips and the XML file of saved column widths. newGrid runs a script that creates the
 * global `g`, keeps it in m_grid and returns it. show then sizes, initializes and exposes the
 * widget, so layout and painting have happened before any assertion. init clears the fixture log
 * and deletes the widths file before every test function and data row. cleanup frees whatever grid
 * m_grid still points at, so each test starts without a grid left over from the one before.
 */
#include "grid/checkboxcolumn.h"
#include "grid/column.h"
#include "grid/datagrid.h"
#include "grid/datecolumn.h"
#include "grid/datetimecolumn.h"
#include "grid/myheaderview.h"
#include "grid/numbercolumn.h"
#include "grid/qdatagrid.h"
#include "grid/textcolumn.h"
#include "utils/fileutils.h"
#include "utils/xmlutils.h"

#include "paintedtexts.h"
#include "shownform.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QStandardItemModel>
#include <QTableWidgetItem>
#include <QTest>
#include <QToolTip>
#include <QWindow>

namespace {

// Every message text received while keepMessage is the installed handler; only
// gridWithoutNameStylesItsRows installs it, and it clears the list first so earlier tests leave
// nothing behind.
QStringList g_messages;

// Message handler that ignores the type and context and keeps only the text, so a test can search
// the collected messages for a word.
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages.append(message);
}

// Script text that defines a global `rows` of `count` objects, each with a = its index and b = 1,
// ready for `g.DataSource = rows`.
QString rowsScript(int count)
{
    // %0 takes the count, so rowsScript(4) gives a values 0..3, whose sum 6 is the footer expected
    // in autoHeightLeavesRoomForTheFooter, and rowsScript(40) gives 0..39, summing to 780.
    return QStringLiteral("var rows = []; for (var i = 0; i < %0; ++i) rows.push({a: i, b: 1});").arg(count);
}

// A grid with a two-row header: A over A1 and A2, beside B; one data row.
const char kTwoLevelHeaderScript[] = "g.IsHeaderViews = true;"
                                     "var a = new Column(); a.Caption = 'A';"
                                     "var a1 = new Column(); a1.Caption = 'A1'; a1.DataField = 'a1';"
                                     "var a2 = new Column(); a2.Caption = 'A2'; a2.DataField = 'a2';"
                                     "a.addChild(a1); a.addChild(a2);"
                                     "var b = new Column(); b.Caption = 'B'; b.DataField = 'b';"
                                     "g.addColumn(a); g.addColumn(b);"
                                     "g.DataSource = [{a1: 1, a2: 2, b: 3}];";

} // namespace

// QTest runs these private slots in declaration order: initTestCase once, then init and cleanup
// around every test function and around every row of a data-driven one.
class TestDataGrid : public QObject
{
    Q_OBJECT

private slots:
    // Registers the script classes once for the shared engine and makes sure the data folder
    // exists.
    void initTestCase();
    // Runs before each test and each data row, resetting the script log and the widths file.
    void init();
    // Runs after each test and each data row, deleting the grid the test made, if any.
    void cleanup();

    // Each `_data` slot fills a table whose rows QTest feeds one at a time to the test of the same
    // name, read there with QFETCH.
    void numberFormatting_data();
    void numberFormatting();
    void otherColumnsShowValues_data();
    void otherColumnsShowValues();
    void footerSums();
    void paintedColours();
    void numbersNeverLoseDigits_data();
    void numbersNeverLoseDigits();
    void numbersRefitWhenTheirCellChanges_data();
    void numbersRefitWhenTheirCellChanges();
    void twoSumColumnsOfOneField();
    void sortsByHeaderClicks();
    void arrowModeInHandlerStopsSort();
    void equalKeysKeepOrder();
    void textSortsOppositeToNumbers();
    void lazyFilling();
    void rowSelectedRightAfterTheRowsComeIsInView();
    void columnLookupErrors();
    void rowLookup();
    void handlerCountsOnRemove();
    void multiRowHeader();
    void freedColumnLeavesTheGrid_data();
    void freedColumnLeavesTheGrid();
    void freedChildColumnsLeaveTheHeader();
    void savedWidths_data();
    void savedWidths();
    void savedWidthsMergeDuplicatesAndWriteOnClose();
    void savedWidthsKeptWhenTheWindowCloses_data();
    void savedWidthsKeptWhenTheWindowCloses();
    void rowNumbersFitTheirColumn_data();
    void rowNumbersFitTheirColumn();
    void footerLeavesTheLastRowInView_data();
    void footerLeavesTheLastRowInView();
    void autoHeightLeavesRoomForTheFooter();
    void footerFollowsAGridResizedWhileScrolledSideways();
    void gridWithoutNameStylesItsRows();
    void columnChooser();
    void currentCellKeepsToShownColumns_data();
    void currentCellKeepsToShownColumns();
    void modelsPassTester();

private:
    // Evaluates grid-building script and returns the grid it made, also keeping it for cleanup.
    DataGrid *newGrid(const QString &script);
    // Sizes, initializes and shows a grid and waits until it is exposed; height controls how many
    // rows fit.
    void show(DataGrid *grid, int height = 300);
    QString cell(int row, int column) const;
    // Path of the XML file where grids with a GuidName keep their column widths; init deletes it
    // so no test reads another's widths.
    QString widthsFile() const { return FileUtils::appFilePath(QStringLiteral("data//datagrid.xml")); }

    // Script engine, log and form helper shared by every test, so classes registered in
    // initTestCase stay available throughout.
    ScriptFixture m_fx;
    // A QPointer, so it reads null once the grid is destroyed by any route, and cleanup never
    // deletes it twice.
    QPointer<DataGrid> m_grid;
};

void TestDataGrid::initTestCase()
{
    // Registered under the names the test scripts use with `new`; they must exist before any
    // script constructs a grid or a column.
    ScriptClasses::registerScriptClass<DataGrid>(&m_fx.engine, "DataGrid");
    ScriptClasses::registerScriptClass<Column>(&m_fx.engine, "Column");
    ScriptClasses::registerScriptClass<TextColumn>(&m_fx.engine, "TextColumn");
    ScriptClasses::registerScriptClass<NumberColumn>(&m_fx.engine, "NumberColumn");
    ScriptClasses::registerScriptClass<DateColumn>(&m_fx.engine, "DateColumn");
    ScriptClasses::registerScriptClass<DateTimeColumn>(&m_fx.engine, "DateTimeColumn");
    ScriptClasses::registerScriptClass<CheckBoxColumn>(&m_fx.engine, "CheckBoxColumn");
    // mkpath creates the folder of widthsFile, so XmlUtils::writeItems in the saved-widths tests
    // has somewhere to write.
    QDir().mkpath(FileUtils::appFilePath(QStringLiteral("data")));
}

void TestDataGrid::init()
{
    // Keeps m_fx.log() comparisons limited to what this test's script handlers push.
    m_fx.clearLog();
    // Saved-widths tests write their own file or assert that none exists yet; a file left by an
    // earlier test would break both.
    QFile::remove(widthsFile());
}

void TestDataGrid::cleanup()
{
    // The widget goes first; if deleting it also destroys the grid, the QPointer turns null and
    // the next delete is a no-op. With no grid, both deletes are skipped or harmless.
    if (m_grid)
        delete m_grid->widget();
    delete m_grid;
}

DataGrid *TestDataGrid::newGrid(const QString &script)
{
    // The prefix creates the grid as script global `g` named 'g', so the appended script and later
    // m_fx.eval calls in the test can all refer to `g`.
    m_fx.eval(QStringLiteral("var g = new DataGrid(); g.Name = 'g';") + script);
    // Reads `g` back as a QObject and narrows it to DataGrid, storing it where cleanup will find
    // it.
    m_grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    return m_grid;
}

void TestDataGrid::show(DataGrid *grid, int height)
{
    // The width is fixed at 500 for every test; only the height varies, choosing how many rows fit
    // in view.
    grid->widget()->resize(500, height);
    // Initialization is forced before showing, so columns and the table exist when the widget
    // first lays out.
    grid->ensureInitialized();
    grid->widget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid->widget()));
    // Lets queued layout and paint events run, so assertions see a settled widget.
    QCoreApplication::processEvents();
}

QString TestDataGrid::cell(int row, int column) const
{
    const QTableWidgetItem *item = m_grid->tableWidget()->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

void TestDataGrid::numberFormatting_data()
{
    // setup is script appended after `var c = new NumberColumn();`, value is passed to createItem,
    // and text and color are the expected cell text and column TextColor.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("color");

    // With no setup a value shows two decimals: 3.14159 rounds to "3.14" and 2.5 pads to "2.50".
    QTest::newRow("rounded") << "" << QVariant(3.14159) << "3.14"
                             << "#000000";
    QTest::newRow("padded") << "" << QVariant(2.5) << "2.50"
                            << "#000000";
    // A negative value turns the text colour to #FF0000 unless RedOnNegative is set to 0, which
    // keeps it black.
    QTest::newRow("negative red") << "" << QVariant(-1) << "-1.00"
                                  << "#FF0000";
    QTest::newRow("negative not red") << "c.RedOnNegative = 0;" << QVariant(-1) << "-1.00"
                                      << "#000000";
    // By default zero, a missing value, text and NaN all show an empty cell.
    QTest::newRow("zero empty") << "" << QVariant(0) << ""
                                << "#000000";
    QTest::newRow("missing empty") << "" << QVariant() << ""
                                   << "#000000";
    QTest::newRow("text empty") << "" << QVariant(QStringLiteral("abc")) << ""
                                << "#000000";
    // With DisplayEmptyForZero = 0, zero shows "0.00", and non-numeric text and infinity are shown
    // as zero too, while an empty string still shows nothing.
    QTest::newRow("zero shown") << "c.DisplayEmptyForZero = 0;" << QVariant(0) << "0.00"
                                << "#000000";
    QTest::newRow("text as zero") << "c.DisplayEmptyForZero = 0;" << QVariant(QStringLiteral("abc")) << "0.00"
                                  << "#000000";
    QTest::newRow("empty stays empty") << "c.DisplayEmptyForZero = 0;" << QVariant(QString()) << ""
                                       << "#000000";
    // DecimalScale 4 rounds to at most four places and drops trailing zeros: 2.5 gives "2.5",
    // 3.14159 gives "3.1416" and 3 gives "3".
    QTest::newRow("scale trims") << "c.DecimalScale = 4;" << QVariant(2.5) << "2.5"
                                 << "#000000";
    QTest::newRow("scale rounds") << "c.DecimalScale = 4;" << QVariant(3.14159) << "3.1416"
                                  << "#000000";
    QTest::newRow("scale whole") << "c.DecimalScale = 4;" << QVariant(3) << "3"
                                 << "#000000";
    // NumberType 2 shows 12 as "12" with no decimals; text becomes "" or, with zero shown, "0".
    QTest::newRow("integer") << "c.NumberType = 2;" << QVariant(12) << "12"
                             << "#000000";
    QTest::newRow("integer text") << "c.NumberType = 2;" << QVariant(QStringLiteral("x")) << ""
                                  << "#000000";
    QTest::newRow("integer text zero") << "c.NumberType = 2; c.DisplayEmptyForZero = 0;"
                                       << QVariant(QStringLiteral("x")) << "0"
                                       << "#000000";
    // DecimalDigits 0 overrides a DecimalScale of 3, so 2.4 shows "2".
    QTest::newRow("digits 0") << "c.DecimalScale = 3; c.DecimalDigits = 0;" << QVariant(2.4) << "2"
                              << "#000000";
    QTest::newRow("zero fraction shown") << "c.DisplayEmptyForZero = 0;" << QVariant(0.0) << "0.00"
                                         << "#000000";
    // Negative zero shows as "0.00" in black, not as "-0.00" in red.
    QTest::newRow("negative zero") << "c.DisplayEmptyForZero = 0;" << QVariant(-0.0) << "0.00"
                                   << "#000000";
    QTest::newRow("infinity as zero") << "c.DisplayEmptyForZero = 0;" << QVariant(qInf()) << "0.00"
                                      << "#000000";
    QTest::newRow("not a number empty") << "" << QVariant(qQNaN()) << ""
                                        << "#000000";
    // A large magnitude is written out in full with its decimals, never in exponent form, and is
    // red because it is negative.
    QTest::newRow("large") << "" << QVariant(-1.5e17) << "-150000000000000000.00"
                           << "#FF0000";
    // 1e-7 rounds to nothing at four places and shows as "0", without a sign or decimals.
    QTest::newRow("tiny") << "c.DecimalScale = 4; c.DisplayEmptyForZero = 0;" << QVariant(1e-7) << "0"
                          << "#000000";
}

void TestDataGrid::numberFormatting()
{
    QFETCH(QString, setup);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QFETCH(QString, color);

    // The setup script runs after the column is created, so its property changes are in place
    // before createItem.
    m_fx.eval(QStringLiteral("var c = new NumberColumn();") + setup);
    auto *column = qobject_cast<NumberColumn *>(m_fx.eval(QStringLiteral("c")).toQObject());
    QVERIFY(column);
    // QScopedPointer frees the item whatever the comparisons do.
    QScopedPointer<QTableWidgetItem> item(column->createItem(value));
    QCOMPARE(item->text(), text);
    // TextColor is read from the column after createItem, so it reflects the value just formatted:
    // -1 and -1.5e17 give #FF0000 unless RedOnNegative is 0.
    QCOMPARE(column->get_TextColor(), color);
    // Every NumberColumn row expects TextAlign 30, whatever the setup.
    QCOMPARE(column->get_TextAlign(), 30);
    delete column;
}

void TestDataGrid::otherColumnsShowValues_data()
{
    // type names the script class to construct; check is the expected Qt::CheckState, or -1 when
    // the item's check state is not compared.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("check");

    const int none = -1;
    // A TextColumn removes the line break, so "a\nb" shows "ab"; a plain Column shows 12 as "12"
    // without number formatting.
    QTest::newRow("text joins lines") << "TextColumn" << QVariant(QStringLiteral("a\nb")) << "ab" << none;
    QTest::newRow("plain column") << "Column" << QVariant(12) << "12" << none;
    // Dates show as yyyy-MM-dd whether given as a QDate or as ISO text; empty or unreadable text
    // shows nothing.
    QTest::newRow("date") << "DateColumn" << QVariant(QDate(2024, 3, 9)) << "2024-03-09" << none;
    QTest::newRow("date text") << "DateColumn" << QVariant(QStringLiteral("2024-03-09")) << "2024-03-09" << none;
    QTest::newRow("date empty") << "DateColumn" << QVariant(QString()) << "" << none;
    QTest::newRow("date unreadable") << "DateColumn" << QVariant(QStringLiteral("soon")) << "" << none;
    // Date-times add the time as HH:mm:ss.
    QTest::newRow("date-time") << "DateTimeColumn" << QVariant(QDateTime(QDate(2024, 3, 9), QTime(14, 5, 6)))
                               << "2024-03-09 14:05:06" << none;
    QTest::newRow("date-time empty") << "DateTimeColumn" << QVariant() << "" << none;
    // A CheckBoxColumn shows no text; 1 and the text "yes" tick the box, while 0, "FALSE" and a
    // missing value leave it clear.
    QTest::newRow("check 1") << "CheckBoxColumn" << QVariant(1) << "" << int(Qt::Checked);
    QTest::newRow("check 0") << "CheckBoxColumn" << QVariant(0) << "" << int(Qt::Unchecked);
    QTest::newRow("check FALSE") << "CheckBoxColumn" << QVariant(QStringLiteral("FALSE")) << "" << int(Qt::Unchecked);
    QTest::newRow("check text") << "CheckBoxColumn" << QVariant(QStringLiteral("yes")) << "" << int(Qt::Checked);
    QTest::newRow("check missing") << "CheckBoxColumn" << QVariant() << "" << int(Qt::Unchecked);
}

void TestDataGrid::otherColumnsShowValues()
{
    QFETCH(QString, type);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QFETCH(int, check);

    // The type name is spliced into `new %1()`; every type in the table is expected to cast to
    // Column, and QVERIFY stops the row otherwise.
    auto *column = qobject_cast<Column *>(m_fx.eval(QStringLiteral("new %1()").arg(type)).toQObject());
    QVERIFY(column);
    QScopedPointer<QTableWidgetItem> item(column->createItem(value));
    QCOMPARE(item->text(), text);
    if (check >= 0)
        QCOMPARE(int(item->checkState()), check);
    // Both DateColumn and DateTimeColumn start with "Date" and are expected to report TextAlign
    // 10.
    if (type.startsWith(QLatin1String("Date")))
        QCOMPARE(column->get_TextAlign(), 10);
    delete column;
}

// The cells as painted: text colours that take turns between red and black
// down a column or stay the same, and a palette given to the table after
// the first paint.
void TestDataGrid::paintedColours()
{
    // A NumberColumn over field a, and a TextColumn over b whose text colour comes from each row's
    // 'ink' field.
    DataGrid *grid = newGrid(QStringLiteral("g.RowSelectionMode = 0;"
                                            "var c = new NumberColumn(); c.DataField = 'a'; g.addColumn(c);"
                                            "var t = new TextColumn(); t.DataField = 'b'; t.TextColorField = 'ink';"
                                            "g.addColumn(t);"));
    // Shown before data arrives, so the rows are added to a table that is already on screen.
    show(grid);
    // Row 0 and row 2 carry red ink, row 1 has none and row 3 has black, so a colour left over
    // from the previous row would show in row 1.
    m_fx.eval(QStringLiteral("g.DataSource = [{a: 1, b: 'xx', ink: '#ff0000'}, {a: 2, b: 'xx'},"
                             "{a: -3, b: 'xx', ink: '#ff0000'}, {a: 4, b: 'xx', ink: '#000000'}];"));
    QCoreApplication::processEvents();
    QDataGrid *table = grid->tableWidget();
    // Collects the kinds of ink found in one cell of a grabbed image, clipping the cell to the
    // image so partly visible cells are safe to scan.
    const auto inks = [table](const QImage &picture, int row, int column) {
        const QRect cell = table->visualRect(table->model()->index(row, column)) & picture.rect();
        QSet<QString> found;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                // Thresholds catch strongly red and near-black pixels, including anti-aliased
                // text; light background pixels match neither and are ignored.
                if (pixel.red() > 150 && pixel.green() < 100 && pixel.blue() < 100)
                    found.insert(QStringLiteral("red"));
                else if (pixel.red() < 100 && pixel.green() < 100 && pixel.blue() < 100)
                    found.insert(QStringLiteral("dark"));
                else if (pixel == QColor(0, 160, 0))
                    found.insert(QStringLiteral("green"));
            }
        }
        // Sorting makes the joined result independent of QSet order, e.g. "dark+green" for a
        // selected cell with black text.
        QStringList names = found.values();
        names.sort();
        return names.join(QLatin1Char('+'));
    };
    QImage picture = table->viewport()->grab().toImage();
    const QStringList shown = { inks(picture, 0, 0), inks(picture, 1, 0), inks(picture, 2, 0), inks(picture, 3, 0),
        inks(picture, 0, 1), inks(picture, 1, 1), inks(picture, 2, 1), inks(picture, 3, 1) };
    // Column 0 is red only for -3; column 1 is red only where a row gives '#ff0000', and row 1
    // without ink is back to dark.
    QCOMPARE(shown, QStringList({ "dark", "dark", "red", "dark", "red", "dark", "red", "dark" }));

    // The palette is changed after the first paint; a selected row must then use the new highlight
    // green with black HighlightedText, which counts as "dark".
    QPalette palette = table->palette();
    palette.setColor(QPalette::Highlight, QColor(0, 160, 0));
    palette.setColor(QPalette::HighlightedText, QColor(0, 0, 0));
    table->setPalette(palette);
    table->selectRow(1);
    QCoreApplication::processEvents();
    picture = table->viewport()->grab().toImage();
    // Row 0 is not selected and keeps its red ink, while both cells of row 1 show the green
    // background and dark text.
    QCOMPARE(inks(picture, 0, 1), QStringLiteral("red"));
    QCOMPARE(inks(picture, 1, 0), QStringLiteral("dark+green"));
    QCOMPARE(inks(picture, 1, 1), QStringLiteral("dark+green"));
}

void TestDataGrid::footerSums()
{
    // Column 1 totals 'amount' in the footer; column 2 has no total and shows its SummaryText
    // there instead.
    DataGrid *grid = newGrid(QStringLiteral("g.ShowFooter = true;"
                                            "var c = new NumberColumn(); c.DataField = 'amount'; c.SummaryKind = 1;"
                                            "g.addColumn(c);"
                                            "var t = new Column(); t.DataField = 'name'; t.SummaryText = '合计';"
                                            "g.addColumn(t);"));
    show(grid);
    // Rows carry text, a missing field and an empty object; those show empty and add nothing, so
    // the total is 3.5 + 10 - 1 = 12.5.
    m_fx.eval(QStringLiteral("g.DataSource = [{amount: 3.5, name: 'a'}, {amount: 10}, {amount: 'abc'}, {},"
                             "{amount: -1}];"));
    QCoreApplication::processEvents();
    const QStringList shown = { cell(0, 0), cell(1, 0), cell(2, 0), cell(3, 0), cell(4, 0) };
    QCOMPARE(shown, QStringList({ "3.50", "10.00", "", "", "-1.00" }));
    // The -1 cell is painted red and number cells align right and vertically centred.
    QCOMPARE(grid->tableWidget()->item(4, 0)->foreground().color(), QColor("#ff0000"));
    QCOMPARE(grid->tableWidget()->item(0, 0)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    // footerText takes section numbers where 0 belongs to the row-number column, so the first data
    // column is section 1.
    QCOMPARE(grid->tableWidget()->footerText(1), QStringLiteral("12.50"));
    QCOMPARE(grid->tableWidget()->footerText(2), QStringLiteral("合计"));
    // SummaryValue gives the total as a number to script, and is null for a column that only shows
    // text.
    QCOMPARE(m_fx.eval(QStringLiteral("c.SummaryValue")).toNumber(), 12.5);
    QVERIFY(m_fx.eval(QStringLiteral("t.SummaryValue")).isNull());

    // After clear the total reads "0.00" even though zero cells show empty, and the table keeps a
    // single row.
    m_fx.eval(QStringLiteral("g.clear();"));
    QCOMPARE(grid->tableWidget()->footerText(1), QStringLiteral("0.00"));
    QCOMPARE(grid->tableWidget()->rowCount(), 1);
}

namespace {

// True only for a non-empty string made entirely of '#'; an empty string fails, so a cell where
// nothing was drawn never passes as marks.
bool onlyMarks(const QString &text)
{
    return !text.isEmpty() && text.count(QLatin1Char('#')) == text.size();
}

// What a user reads in one cell or footer section: the whole number, drawn
// inside it, or a row of '#' that says it does not fit, never digits cut
// off ("99999…" reads as a number ten thousand times smaller).
QString judgeDrawn(const QStringList &drawn, const QString &whole, const QFontMetrics &metrics, int width)
{
    // Exactly one string must be drawn in the area; none, or text split into several draws, is
    // reported with all pieces joined by '|'.
    if (drawn.size() != 1)
        return QStringLiteral("drawn %1 for %2").arg(drawn.join(QLatin1Char('|')), whole);
    const QString text = drawn.first();
    // Marks are acceptable at any width, which is why they are checked before the width test.
    if (onlyMarks(text))
        return QString();
    // Any other text must be the whole value, so a shortened or elided number is a fault.
    if (text != whole)
        return QStringLiteral("\"%1\" drawn for %2").arg(text, whole);
    // The whole value must also fit: text wider than the area would be clipped by the paint.
    if (metrics.horizontalAdvance(text) > width)
        return QStringLiteral("%1 runs past its %2 px").arg(whole).arg(width);
    return QString();
}

} // namespace

// A sum or a number too wide for its column shows that it does not fit, and
// its whole value on hover; where it fits it is shown whole.
void TestDataGrid::numbersNeverLoseDigits_data()
{
    // The NumberColumn width in pixels, and whether 999999999.00 and the sum are expected to fit
    // at that width.
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("fits");
    QTest::newRow("a column too narrow") << 60 << false;
    QTest::newRow("a column wide enough") << 160 << true;
    // At 12 pixels even "7.00" does not fit, which the test allows for below.
    QTest::newRow("the narrowest column") << 12 << false;
}

void TestDataGrid::numbersNeverLoseDigits()
{
    QFETCH(int, width);
    QFETCH(bool, fits);
    // %1 sets the number column's Width; a 200 px text column beside it gives the table room to
    // scroll sideways.
    DataGrid *grid
        = newGrid(QStringLiteral("g.ShowFooter = true;"
                                 "var c = new NumberColumn(); c.DataField = 'stock'; c.SummaryKind = 1;"
                                 "c.Width = %1; g.addColumn(c);"
                                 "var t = new Column(); t.DataField = 'name'; t.Width = 200; g.addColumn(t);")
                      .arg(width));
    show(grid);
    m_fx.eval(QStringLiteral("g.DataSource = [{stock: 999999999, name: 'a'}, {stock: 7, name: 'b'}];"));
    QCoreApplication::processEvents();
    QDataGrid *table = grid->tableWidget();
    // 999999999 + 7 = 1000000006, shown with two decimals.
    const QString sum = QStringLiteral("1000000006.00");
    QCOMPARE(table->footerText(1), sum);

    QHeaderView *footer = table->footer();
    // PaintedTexts records the strings drawn into it, so rendering the footer's viewport into it
    // shows exactly what a user would read.
    PaintedTexts footerTexts(footer->viewport()->size());
    footer->viewport()->render(&footerTexts);
    // Section 1 in the footer viewport's coordinates, spanning its full height.
    const QRect section(footer->sectionViewportPosition(1), 0, footer->sectionSize(1), footer->height());
    const QString footerFault = judgeDrawn(footerTexts.stringsIn(section), sum, footer->fontMetrics(), section.width());
    QVERIFY2(footerFault.isEmpty(), qPrintable(footerFault));
    // The whole sum is drawn exactly when the column is wide enough; otherwise judgeDrawn has
    // already required marks.
    QCOMPARE(footerTexts.stringsIn(section).value(0) == sum, fits);
    // A hover tooltip carries the whole value only when the cell shows marks; a fitting value gets
    // no tip.
    QCOMPARE(toolTipAt(footer->viewport(), section.center()), fits ? QString() : sum);

    PaintedTexts cellTexts(table->viewport()->size());
    table->viewport()->render(&cellTexts);
    // The same checks for the cell holding 999999999, measured with the table's own font.
    const QRect big = table->visualItemRect(table->item(0, 0));
    const QString stock = QStringLiteral("999999999.00");
    const QString cellFault = judgeDrawn(cellTexts.stringsIn(big), stock, table->fontMetrics(), big.width());
    QVERIFY2(cellFault.isEmpty(), qPrintable(cellFault));
    QCOMPARE(cellTexts.stringsIn(big).value(0) == stock, fits);
    QCOMPARE(toolTipAt(table->viewport(), big.center()), fits ? QString() : stock);
    // A number that fits its cell is shown as it is, with no tip.
    const QRect small = table->visualItemRect(table->item(1, 0));
    // Only from 60 px up is "7.00" expected to fit; at 12 px it may show marks as well.
    if (width >= 60) {
        QCOMPARE(cellTexts.stringsIn(small), QStringList { QStringLiteral("7.00") });
        QCOMPARE(toolTipAt(table->viewport(), small.center()), QString());
    }
}

// What a number cell shows is measured once and kept; every change that
// moves a number in or out of its cell's room shows at the next paint, and
// undoing the change brings the whole number back.
void TestDataGrid::numbersRefitWhenTheirCellChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("the column narrowed") << "narrow";
    QTest::newRow("a larger font") << "font";
    QTest::newRow("a longer value") << "value";
    QTest::newRow("padding from a style sheet") << "sheet";
    QTest::newRow("padding on a selected cell alone") << "selected";
}

void TestDataGrid::numbersRefitWhenTheirCellChanges()
{
    QFETCH(QString, change);
    // At width 110, 123456.5 fits and shows "123456.50"; each data row then moves it in or out of
    // the room it has.
    DataGrid *grid = newGrid(QStringLiteral("g.RowSelectionMode = 0;"
                                            "var c = new NumberColumn(); c.DataField = 'n'; c.Width = 110;"
                                            "g.addColumn(c);"
                                            "var t = new Column(); t.DataField = 'name'; t.Width = 200; g.addColumn(t);"
                                            "g.DataSource = [{n: 123456.5, name: 'a'}, {n: 123456.5, name: 'b'}];"));
    show(grid);
    QDataGrid *table = grid->tableWidget();
    const QString whole = QStringLiteral("123456.50");
    const QString longer = QStringLiteral("123456789012.50");
    // Processes events first so a pending relayout or repaint lands, then renders and joins the
    // strings in the row's column-0 cell with '|', making two draws visible as one mismatching
    // string.
    const auto drawn = [table](int row) {
        QCoreApplication::processEvents();
        PaintedTexts texts(table->viewport()->size());
        table->viewport()->render(&texts);
        return texts.stringsIn(table->visualItemRect(table->item(row, 0))).join(QLatin1Char('|'));
    };
    // Tooltip shown when hovering the centre of the row's number cell.
    const auto tipAt = [table](int row) {
        return toolTipAt(table->viewport(), table->visualItemRect(table->item(row, 0)).center());
    };
    // A style sheet that changes leaves the table with the style it had.
    if (change == QLatin1String("sheet"))
        grid->widget()->setStyleSheet(QStringLiteral("QTableWidget::item { padding-right: 2px; }"));
    QCOMPARE(drawn(0), whole);
    QCOMPARE(tipAt(0), QString());

    const QFont font = table->font();
    QString shownWhole = whole;
    if (change == QLatin1String("narrow")) {
        // At 50 px the nine-character number no longer fits.
        table->horizontalHeader()->resizeSection(0, 50);
    } else if (change == QLatin1String("font")) {
        QFont larger = font;
        // Doubling the point size widens the text past the 110 px cell.
        larger.setPointSize(font.pointSize() * 2);
        table->setFont(larger);
    } else if (change == QLatin1String("value")) {
        // modifyRowData replaces row 0's data; the longer twelve-digit value no longer fits, and
        // the tooltip then carries it.
        m_fx.eval(QStringLiteral("g.modifyRowData(0, {n: 123456789012.5, name: 'a'});"));
        shownWhole = longer;
    } else if (change == QLatin1String("sheet")) {
        // 80 px of right padding leaves too little room in the 110 px column.
        grid->widget()->setStyleSheet(QStringLiteral("QTableWidget::item { padding-right: 80px; }"));
    } else {
        // Padding applies only to selected items; clicking selects row 0's number cell, and the
        // QVERIFYs confirm row 1's stays unselected.
        grid->widget()->setStyleSheet(QStringLiteral("QTableWidget::item:selected { padding-right: 80px; }"));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0, 0)).center());
        QVERIFY(table->item(0, 0)->isSelected());
        QVERIFY(!table->item(1, 0)->isSelected());
    }
    // After any change the cell must show marks, proving the kept measurement was refreshed.
    QVERIFY2(onlyMarks(drawn(0)), qPrintable(drawn(0)));
    // A view asks for a tip without the cell's selection: only a change that
    // reaches every state of the cell shows in it.
    if (change != QLatin1String("selected"))
        QCOMPARE(tipAt(0), shownWhole);
    // The same number in a cell the change did not reach is still shown whole.
    if (change == QLatin1String("selected") || change == QLatin1String("value"))
        QCOMPARE(drawn(1), whole);

    // Each change is undone: the width back to 110, the original font, the original value, or no
    // style sheet for both style-sheet cases.
    if (change == QLatin1String("narrow"))
        table->horizontalHeader()->resizeSection(0, 110);
    else if (change == QLatin1String("font"))
        table->setFont(font);
    else if (change == QLatin1String("value"))
        m_fx.eval(QStringLiteral("g.modifyRowData(0, {n: 123456.5, name: 'a'});"));
    else
        grid->widget()->setStyleSheet(QString());
    // The whole number must return with no tip, so a measurement that said "too wide" is not kept
    // after the room comes back.
    QCOMPARE(drawn(0), whole);
    QCOMPARE(tipAt(0), QString());
}

void TestDataGrid::twoSumColumnsOfOneField()
{
    // Two columns total the same field, and a third keeps its data in 'id' but displays 'qty'.
    DataGrid *grid = newGrid(QStringLiteral("g.ShowFooter = true;"
                                            "var a = new NumberColumn(); a.DataField = 'qty'; a.SummaryKind = 1;"
                                            "var b = new NumberColumn(); b.DataField = 'qty'; b.SummaryKind = 1;"
                                            "var d = new NumberColumn(); d.DataField = 'id'; d.DisplayField = 'qty';"
                                            "d.SummaryKind = 1;"
                                            "g.addColumn(a); g.addColumn(b); g.addColumn(d);"
                                            "g.DataSource = [{qty: 2, id: 100}, {qty: 3, id: 200}];"));
    show(grid);
    // All three footers show 2 + 3 = 5, so two totals over one field are both kept and the
    // displayed field is summed rather than the id values 100 and 200.
    for (int section : { 1, 2, 3 })
        QCOMPARE(grid->tableWidget()->footerText(section), QStringLiteral("5.00"));
}

void TestDataGrid::sortsByHeaderClicks()
{
    DataGrid *grid = newGrid(QStringLiteral("g.AllowSort = true;"
                                            "var n = new NumberColumn(); n.DataField = 'n'; g.addColumn(n);"
                                            "var d = new DateColumn(); d.DataField = 'd'; g.addColumn(d);"
                                            "g.DataSource = [{n: 2, d: '2024-02-01'}, {n: 10, d: '2023-12-31'},"
                                            "{n: 1, d: '2024-01-15'}];"));
    show(grid);
    QHeaderView *header = grid->tableWidget()->horizontalHeader();
    // Clicks 5 px inside a section's left edge, away from the neighbouring section, and waits for
    // the sort indicator before reading cells.
    auto click = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
        QTRY_VERIFY(header->isSortIndicatorShown());
        QCoreApplication::processEvents();
    };
    click(0);
    // The first click sorts numbers ascending by value: 1, 2, 10, not text order where "10" comes
    // before "2".
    QCOMPARE(QStringList({ cell(0, 0), cell(1, 0), cell(2, 0) }), QStringList({ "1.00", "2.00", "10.00" }));
    // A second click on the same header reverses the order.
    click(0);
    QCOMPARE(QStringList({ cell(0, 0), cell(1, 0), cell(2, 0) }), QStringList({ "10.00", "2.00", "1.00" }));
    // Dates sort ascending as dates, across the year boundary.
    click(1);
    QCOMPARE(
        QStringList({ cell(0, 1), cell(1, 1), cell(2, 1) }), QStringList({ "2023-12-31", "2024-01-15", "2024-02-01" }));
    // getRowData follows the sorted rows: row 0 now holds 2023-12-31, whose n is 10.
    QCOMPARE(m_fx.eval(QStringLiteral("g.getRowData(0).n")).toInt32(), 10);
}

void TestDataGrid::arrowModeInHandlerStopsSort()
{
    // The HeaderClick handler logs the column index and whether e.Column is the script's column n,
    // then calls setColumnSortArrowMode for that column.
    DataGrid *grid = newGrid(QStringLiteral("g.AllowSort = true;"
                                            "var n = new NumberColumn(); n.DataField = 'n'; g.addColumn(n);"
                                            "g.add_HeaderClick(this, function(s, e) {"
                                            "  log.push(e.ColumnIndex + ':' + (e.Column === n));"
                                            "  g.setColumnSortArrowMode(1, e.ColumnIndex); });"
                                            "g.DataSource = [{n: 2}, {n: 10}, {n: 1}];"));
    show(grid);
    // raiseSortClick is called by name through the meta-object, as a header click would reach it.
    QMetaObject::invokeMethod(grid, "raiseSortClick", Q_ARG(int, 0));
    // The handler ran once for column 0 with the right column object.
    QCOMPARE(m_fx.log(), QStringList({ "0:true" }));
    // The rows keep their original 2, 10, 1 order: the sort did not happen.
    QCOMPARE(QStringList({ cell(0, 0), cell(1, 0), cell(2, 0) }), QStringList({ "2.00", "10.00", "1.00" }));
}

void TestDataGrid::equalKeysKeepOrder()
{
    // Forty rows alternate n between 0 and 1, while t records their original order as r100..r139.
    DataGrid *grid = newGrid(QStringLiteral("g.AllowSort = true;"
                                            "var n = new NumberColumn(); n.DataField = 'n'; g.addColumn(n);"
                                            "var t = new TextColumn(); t.DataField = 't'; g.addColumn(t);"
                                            "var rows = []; for (var i = 0; i < 40; ++i)"
                                            "  rows.push({n: i % 2, t: 'r' + (100 + i)});"
                                            "g.DataSource = rows;"));
    // A tall grid, so the rows fit the view.
    show(grid, 2000);
    QMetaObject::invokeMethod(grid, "raiseSortClick", Q_ARG(int, 0));
    QStringList order;
    for (int row = 0; row < 40; ++row)
        order.append(m_fx.eval(QStringLiteral("g.getRowData(%1).t").arg(row)).toString());
    QStringList expected;
    // Expected order is every even-indexed row in its original order, then every odd one: a stable
    // sort on n.
    for (int parity : { 0, 1 }) {
        for (int i = parity; i < 40; i += 2)
            expected.append(QStringLiteral("r%1").arg(100 + i));
    }
    QCOMPARE(order, expected);
}

void TestDataGrid::textSortsOppositeToNumbers()
{
    DataGrid *grid = newGrid(QStringLiteral("g.AllowSort = true;"
                                            "var t = new TextColumn(); t.DataField = 't'; g.addColumn(t);"
                                            "g.DataSource = [{t: 'b'}, {t: 'C'}, {t: 'a'}];"));
    show(grid);
    QMetaObject::invokeMethod(grid, "raiseSortClick", Q_ARG(int, 0));
    // A first click on text gives C, b, a: reverse alphabetical ignoring case, the opposite
    // direction to a number column's first click (1, 2, 10).
    QCOMPARE(QStringList({ cell(0, 0), cell(1, 0), cell(2, 0) }), QStringList({ "C", "b", "a" }));
}

void TestDataGrid::lazyFilling()
{
    // Ten thousand rows are given at once, far more than 300 pixels can show.
    DataGrid *grid = newGrid(QStringLiteral("var n = new NumberColumn(); n.DataField = 'n'; g.addColumn(n);"
                                            "var rows = []; for (var i = 0; i < 10000; ++i) rows.push({n: i + 1});"
                                            "g.DataSource = rows;"));
    show(grid, 300);
    QDataGrid *table = grid->tableWidget();
    // Upper bound for rows that could be in view, allowing at most one row per 30 pixels plus two.
    const int inView = table->viewport()->height() / 30 + 2;
    // Only the rows in view are built at first; the count is printed if the check fails.
    QVERIFY2(grid->filledRowCount() > 0 && grid->filledRowCount() <= inView,
        qPrintable(QString::number(grid->filledRowCount())));
    QCOMPARE(cell(0, 0), QStringLiteral("1.00"));
    // A row far below the view has no item yet.
    QCOMPARE(cell(500, 0), QStringLiteral("<none>"));

    // Each page builds only its newly visible rows, each row once.
    while (table->verticalScrollBar()->value() < table->verticalScrollBar()->maximum())
        table->verticalScrollBar()->setValue(
            table->verticalScrollBar()->value() + table->verticalScrollBar()->pageStep());
    QCoreApplication::processEvents();
    QCOMPARE(cell(9999, 0), QStringLiteral("10000.00"));
    // After paging through, every row is counted as filled and each of the 10000 rows has exactly
    // one item in column 0.
    QCOMPARE(grid->filledRowCount(), 10000);
    int items = 0;
    for (int row = 0; row < table->rowCount(); ++row)
        items += table->item(row, 0) ? 1 : 0;
    QCOMPARE(items, 10000);

    // `rows` is the script global from the newGrid script; setting it again starts over, filling
    // only the rows in view.
    m_fx.eval(QStringLiteral("g.DataSource = rows;"));
    QVERIFY(grid->filledRowCount() <= inView);
}

// A script that fills a shown grid and at once selects a row far down sees
// that row: the table lays out its new rows before it is asked to scroll.
void TestDataGrid::rowSelectedRightAfterTheRowsComeIsInView()
{
    // Defines 200 rows in script but sets no data yet; the loop below does that after the grid is
    // shown.
    DataGrid *grid = newGrid(QStringLiteral("var n = new NumberColumn(); n.DataField = 'n'; g.addColumn(n);"
                                            "var rows = []; for (var i = 0; i < 200; ++i) rows.push({n: i + 1});"));
    show(grid, 300);
    QDataGrid *table = grid->tableWidget();
    // 199 first scrolls to the bottom; 149 then shrinks the data and selects a row in a table that
    // was already scrolled.
    for (const int last : {199, 149}) {
        // slice(0, last + 1) makes `last` the final row index, and it is selected in the same
        // script run, before events are processed.
        m_fx.eval(QStringLiteral("g.DataSource = rows.slice(0, %1); g.SelectedRowIndex = %2;").arg(last + 1).arg(last));
        QCoreApplication::processEvents();
        const QRect rowRect = table->visualRect(table->model()->index(last, 0));
        // The selected row's rectangle must overlap the viewport; the message prints where it lay
        // and the scroll position.
        QVERIFY2(table->viewport()->rect().intersects(rowRect),
            qPrintable(QStringLiteral("row %1 at %2, scrolled to %3").arg(last).arg(rowRect.top()).arg(
                table->verticalScrollBar()->value())));
        // The row is filled too: row 199 holds 200 and shows "200.00".
        QCOMPARE(cell(last, 0), QStringLiteral("%1.00").arg(last + 1));
    }
}

void TestDataGrid::columnLookupErrors()
{
    newGrid(QStringLiteral("var c = new Column(); c.DataField = 'a'; c.Caption = 'A'; g.addColumn(c);"));
    // getColumn finds by DataField and getColumnByCaption by Caption, both returning the same
    // script object as `c`.
    QVERIFY(m_fx.eval(QStringLiteral("g.getColumn('a') === c")).toBool());
    QVERIFY(m_fx.eval(QStringLiteral("g.getColumnByCaption('A') === c")).toBool());
    for (const auto &call :
        { std::make_pair(QStringLiteral("getColumn"), QString::fromUtf8("没有找到DataField=nope的列")),
            std::make_pair(QStringLiteral("getColumnByCaption"), QString::fromUtf8("没有找到Caption=nope的列")) }) {
        // Each failing lookup throws; the script catches it and returns the error as text, which
        // must contain the message naming the value looked for.
        const QScriptValue result = m_fx.engine.evaluate(
            QStringLiteral("var r; try { g.%1('nope'); r = 'none'; } catch (e) { r = String(e); } r").arg(call.first));
        QVERIFY2(result.toString().contains(call.second), qPrintable(result.toString()));
    }
    // Adding a column sets its OwningGrid; a column never added has none.
    QVERIFY(m_fx.eval(QStringLiteral("c.OwningGrid === g")).toBool());
    QVERIFY(m_fx.eval(QStringLiteral("new Column().OwningGrid")).isUndefined());
}

void TestDataGrid::rowLookup()
{
    // DefaultRowCount 4 gives the table four rows although only two hold data; the column reads
    // 'a' but displays 'b'.
    DataGrid *grid = newGrid(QStringLiteral("g.DefaultRowCount = 4;"
                                            "var c = new Column(); c.DataField = 'a'; c.DisplayField = 'b';"
                                            "g.addColumn(c); g.DataSource = [{a: 1, b: 'x'}, {a: 2, b: 'y'}];"));
    show(grid);
    QCOMPARE(grid->tableWidget()->rowCount(), 4);
    // The cell and getRowColumnText both show the DisplayField value "y", not the DataField value
    // 2.
    QCOMPARE(cell(1, 0), QStringLiteral("y"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.getRowColumnText(1, c)")).toString(), QStringLiteral("y"));
    // findRowData returns null for a table row without data, whereas getRowData throws.
    QVERIFY(m_fx.eval(QStringLiteral("g.findRowData(3)")).isNull());
    const struct
    {
        int row;
        const char *message;
    } cases[] = { { -1, "当前行号:-1,行号应大于-1且小于4" },
        { 3, "没有数据可以获取：当前行号3应大于-1且小于实际数据源行数:2" } };
    for (const auto &c : cases) {
        const QScriptValue result = m_fx.engine.evaluate(
            QStringLiteral("var r; try { r = g.getRowData(%1); } catch (e) { r = String(e); } r").arg(c.row));
        QVERIFY2(result.toString().contains(QString::fromUtf8(c.message)), qPrintable(result.toString()));
    }
    // saveData returns only the two data rows, not the four table rows.
    QCOMPARE(grid->saveData().size(), 2);
}

void TestDataGrid::handlerCountsOnRemove()
{
    DataGrid *grid = newGrid(QStringLiteral("var c = new Column(); c.DataField = 'a'; g.addColumn(c);"
                                            "function f1(s, e) { log.push('f1:' + e.RowIndex + ':' + e.RowData.a); }"
                                            "function f2(s, e) { log.push('f2'); }"
                                            "c.add_Click(this, f1); c.add_Click(this, f2); c.remove_Click(this, f2);"
                                            "g.DataSource = [{a: 7}];"));
    show(grid);
    // cellClicked is called directly on the leaf column for row 0, column 0, without a mouse
    // event.
    grid->leafColumn(0)->cellClicked(0, 0);
    // f1 got row index 0 and that row's data, whose a is 7.
    QCOMPARE(m_fx.log(), QStringList({ "f1:0:7" }));
    m_fx.eval(QStringLiteral("c.remove_Click(this, f1);"));
    grid->leafColumn(0)->cellClicked(0, 0);
    // With f1 removed too, the second click adds nothing, and the log is unchanged.
    QCOMPARE(m_fx.log(), QStringList({ "f1:0:7" }));
}

void TestDataGrid::multiRowHeader()
{
    DataGrid *grid = newGrid(QLatin1String(kTwoLevelHeaderScript));
    show(grid);
    QHeaderView *header = grid->tableWidget()->horizontalHeader();
    // Only leaf columns A1, A2 and B become table sections; the parent A does not.
    QCOMPARE(header->count(), 3);
    // Two header rows are expected to make the header 47 pixels tall.
    QCOMPARE(header->height(), 47);
    QCOMPARE(grid->get_ColumnCount(), 3);
    // The parent column has no OwningGrid; its leaf children do.
    QVERIFY(m_fx.eval(QStringLiteral("a.OwningGrid")).isUndefined());
    QVERIFY(m_fx.eval(QStringLiteral("a2.OwningGrid === g")).toBool());
    // Column index 2 is B, whose value 3 shows as "3" from a plain Column.
    QCOMPARE(cell(0, 2), QStringLiteral("3"));
    QVERIFY(!header->grab().isNull());
}

void TestDataGrid::freedColumnLeavesTheGrid_data()
{
    // freed is the script name of the column to free; left lists the captions that remain and
    // footer their footer texts, in order.
    QTest::addColumn<QString>("freed");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("footer");
    // a has no total so its footer is empty, b totals 1 + 2 = 3, and c shows its SummaryText "C".
    QTest::newRow("first") << "a" << QStringList { "b", "c" } << QStringList { "3.00", "C" };
    QTest::newRow("middle") << "b" << QStringList { "a", "c" } << QStringList { "", "C" };
    QTest::newRow("last") << "c" << QStringList { "a", "b" } << QStringList { "", "3.00" };
}

// The table paints every cell through its column's delegate, which goes
// with the column: the column must leave the grid with it.
void TestDataGrid::freedColumnLeavesTheGrid()
{
    QFETCH(QString, freed);
    QFETCH(QStringList, left);
    QFETCH(QStringList, footer);
    DataGrid *grid
        = newGrid(QStringLiteral("g.ShowFooter = true;"
                                 "var a = new TextColumn(); a.DataField = 'a'; a.Caption = 'a'; g.addColumn(a);"
                                 "var b = new NumberColumn(); b.DataField = 'b'; b.Caption = 'b';"
                                 "b.SummaryKind = 1; g.addColumn(b);"
                                 "var c = new Column(); c.DataField = 'c'; c.Caption = 'c';"
                                 "c.SummaryText = 'C'; g.addColumn(c);"
                                 "g.DataSource = [{a: 'a0', b: 1, c: 'c0'}, {a: 'a1', b: 2, c: 'c1'}];"));
    show(grid);
    // A QPointer on the column shows whether free() really destroys it.
    QPointer<QObject> column = m_fx.eval(freed).toQObject();
    m_fx.eval(freed + QStringLiteral(".free();"));
    // Flushing posted deferred deletes lets a deletion queued by free() finish before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!column);

    QDataGrid *table = grid->tableWidget();
    QCOMPARE(grid->get_ColumnCount(), 2);
    QCOMPARE(table->columnCount(), 2);
    // The grid's script Columns list must hold exactly the remaining captions, in order.
    QCOMPARE(m_fx.eval(QStringLiteral("g.Columns.map(function (c) { return c.Caption; }).join()")).toString(),
        left.join(QLatin1Char(',')));
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(table->horizontalHeaderItem(i)->text(), left.at(i));
        QVERIFY(table->itemDelegateForColumn(i));
        // Every remaining section has a delegate owned by the leaf column now at that index, so
        // delegates moved with their columns.
        QCOMPARE(table->itemDelegateForColumn(i)->parent(), grid->leafColumn(i));
        QCOMPARE(table->footerText(i + 1), footer.at(i));
    }
    // No delegate stays on the index past the last column.
    QVERIFY(!table->itemDelegateForColumn(2));
    // The second remaining column at row 1 shows "2.00" when it is b, otherwise "c1".
    QCOMPARE(cell(1, 1), left.at(1) == QLatin1String("b") ? QStringLiteral("2.00") : left.at(1) + QLatin1Char('1'));
    // Painted after the column went, and still working with the rows.
    QVERIFY(!grid->widget()->grab().isNull());
    // A new row must still be handled after the free; b's total becomes 1 + 2 + 4 = 7 at b's new
    // footer section.
    m_fx.eval(QStringLiteral("g.appendRowData({a: 'a2', b: 4, c: 'c2'});"));
    if (left.contains(QStringLiteral("b")))
        QTRY_COMPARE(table->footerText(left.indexOf(QStringLiteral("b")) + 1), QStringLiteral("7.00"));
    QVERIFY(!grid->widget()->grab().isNull());
}

void TestDataGrid::freedChildColumnsLeaveTheHeader()
{
    DataGrid *grid = newGrid(QLatin1String(kTwoLevelHeaderScript));
    show(grid);
    auto *header = qobject_cast<MyHeaderView *>(grid->tableWidget()->horizontalHeader());
    QVERIFY(header && header->cells());
    // The header cells as "A(A1,A2),B".
    const auto headerCells = [header] {
        QStringList tops;
        for (int c = 0; c < header->cells()->columnCount(); ++c) {
            const QStandardItem *top = header->cells()->item(0, c);
            QStringList children;
            for (int r = 0; r < top->rowCount(); ++r)
                children << top->child(r)->text();
            tops << top->text() + (children.isEmpty() ? QString() : "(" + children.join(',') + ")");
        }
        return tops.join(',');
    };
    const QStringList freed { "a1", "a2" };
    // Freeing a1 leaves A with A2; freeing a2 as well removes A altogether, leaving only B.
    const QStringList left { "A(A2),B", "B" };
    for (int i = 0; i < freed.size(); ++i) {
        m_fx.eval(freed.at(i) + QStringLiteral(".free();"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(header->count(), 2 - i);
        QCOMPARE(grid->get_ColumnCount(), 2 - i);
        QCOMPARE(headerCells(), left.at(i));
        // B's value 3 shifts left one index with each freed column.
        QCOMPARE(cell(0, 1 - i), QStringLiteral("3"));
        QVERIFY(!grid->widget()->grab().isNull());
    }
}

void TestDataGrid::savedWidths_data()
{
    // list is the columnList saved for 'goods'; widths and visible are what each of the three
    // columns should end with.
    QTest::addColumn<QString>("list");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QList<bool>>("visible");

    // A middle entry of 0, empty or non-numeric hides that column and leaves its own width of 80.
    QTest::newRow("hidden middle") << "100,0,120" << QList<int> { 100, 80, 120 } << QList<bool> { true, false, true };
    QTest::newRow("empty middle") << "100,,120" << QList<int> { 100, 80, 120 } << QList<bool> { true, false, true };
    QTest::newRow("text middle") << "100,abc,120" << QList<int> { 100, 80, 120 } << QList<bool> { true, false, true };
    // A list with fewer entries than columns is not applied: "100,80" leaves the widths 60, 80, 90
    // set in script.
    QTest::newRow("too few") << "100,80" << QList<int> { 60, 80, 90 } << QList<bool> { true, true, true };
    QTest::newRow("empty list") << "" << QList<int> { 60, 80, 90 } << QList<bool> { true, true, true };
}

void TestDataGrid::savedWidths()
{
    QFETCH(QString, list);
    QFETCH(QList<int>, widths);
    QFETCH(QList<bool>, visible);

    // Another grid's record comes first, so the grid must pick its record by tableGuid rather than
    // position.
    XmlUtils::writeItems(widthsFile(),
        { { { "tableGuid", "other" }, { "columnList", "5" } }, { { "tableGuid", "goods" }, { "columnList", list } } });
    DataGrid *grid = newGrid(QStringLiteral("g.GuidName = 'goods';"
                                            "var a = new Column(); a.Width = 60; a.DataField = 'a'; g.addColumn(a);"
                                            "var b = new Column(); b.Width = 80; g.addColumn(b);"
                                            "var c = new Column(); c.Width = 90; g.addColumn(c);"));
    show(grid);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(grid->leafColumn(i)->get_Width(), widths.at(i));
        QCOMPARE(grid->leafColumn(i)->get_IsVisible(), visible.at(i));
        QCOMPARE(grid->tableWidget()->isColumnHidden(i), !visible.at(i));
        // A hidden section reports width 0 in Qt, so the table width is compared only for shown
        // columns.
        if (visible.at(i))
            QCOMPARE(grid->tableWidget()->columnWidth(i), widths.at(i));
    }
}

void TestDataGrid::savedWidthsMergeDuplicatesAndWriteOnClose()
{
    // Two records share the 'goods' key; the first, 70,75, is the one the grid uses.
    XmlUtils::writeItems(widthsFile(),
        { { { "tableGuid", "goods" }, { "columnList", "70,75" } }, { { "tableGuid", "other" }, { "columnList", "5" } },
            { { "tableGuid", "goods" }, { "columnList", "1,1" } } });
    Form *form = m_fx.newForm();
    // The grid is placed on a form shown from script, so closing the form is what triggers saving.
    m_fx.eval(QStringLiteral("var g = new DataGrid(); g.GuidName = 'goods';"
                             "var a = new Column(); a.DataField = 'a'; g.addColumn(a);"
                             "var b = new Column(); g.addColumn(b);"
                             "form.addControl(g); form.showModaless();"));
    m_grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    QVERIFY(m_grid);
    QCOMPARE(m_grid->leafColumn(0)->get_Width(), 70);
    // Hiding column 1 must be written as a width of 0.
    m_grid->tableWidget()->setColumnHidden(1, true);
    m_fx.eval(QStringLiteral("form.close();"));
    // Deleting the form and flushing deferred deletes lets every close-time step finish before the
    // file is read.
    delete form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const ItemRecords records = XmlUtils::readItems(widthsFile());
    // The duplicates are merged into one 'goods' record, kept after the 'other' record, and
    // holding the widths on close: "70,0".
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).value("tableGuid"), QStringLiteral("other"));
    QCOMPARE(records.at(1).value("tableGuid"), QStringLiteral("goods"));
    QCOMPARE(records.at(1).value("columnList"), QStringLiteral("70,0"));
}

void TestDataGrid::savedWidthsKeptWhenTheWindowCloses_data()
{
    QTest::addColumn<bool>("byWindowSystem");
    QTest::newRow("QWidget::close") << false;
    QTest::newRow("window manager's close") << true;
}

// The title-bar button only hides the form's window; the form and its grid
// live on, and the widths must be on disk all the same.
void TestDataGrid::savedWidthsKeptWhenTheWindowCloses()
{
    QFETCH(bool, byWindowSystem);
    Form *form = m_fx.newForm();
    m_fx.eval(QStringLiteral("var g = new DataGrid(); g.GuidName = 'goods';"
                             "var a = new Column(); a.DataField = 'a'; a.Width = 60; g.addColumn(a);"
                             "var b = new Column(); b.Width = 50; g.addColumn(b);"
                             "form.addControl(g);"));
    m_grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    // The form is shown and activated before the header is resized.
    QVERIFY(ScriptFixture::showActive(form));
    // Resizing the section changes the column's Width, but nothing is written to disk while the
    // window is open.
    m_grid->tableWidget()->horizontalHeader()->resizeSection(0, 90);
    QCOMPARE(m_grid->leafColumn(0)->get_Width(), 90);
    QVERIFY(XmlUtils::readItems(widthsFile()).isEmpty());

    QWidget *window = form->window();
    if (byWindowSystem) {
        // Where the window system's close request arrives: the window's
        // handle, which closes the widget as a spontaneous close.
        QCloseEvent close;
        QCoreApplication::sendEvent(window->windowHandle(), &close);
    } else {
        window->close();
    }
    QVERIFY(!window->isVisible());
    const ItemRecords records = XmlUtils::readItems(widthsFile());
    // Closing writes one record holding the new width 90 and the untouched 50.
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).value("tableGuid"), QStringLiteral("goods"));
    QCOMPARE(records.at(0).value("columnList"), QStringLiteral("90,50"));

    // A close that a handler cancels leaves the window open and writes nothing.
    QFile::remove(widthsFile());
    // A Closing handler that sets e.Cancel makes the next close fail.
    m_fx.eval(QStringLiteral("form.add_Closing(form, function (s, e) { e.Cancel = true; });"));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->close();
    // The window stays open after a cancelled close, and no widths file appears.
    QVERIFY(window->isVisible());
    QVERIFY(XmlUtils::readItems(widthsFile()).isEmpty());
    delete form;
}

void TestDataGrid::rowNumbersFitTheirColumn_data()
{
    // Row counts with one, two, three, four and six digits in the last row number.
    QTest::addColumn<int>("rows");
    QTest::newRow("9") << 9;
    QTest::newRow("99") << 99;
    QTest::newRow("121") << 121;
    QTest::newRow("1000") << 1000;
    QTest::newRow("100000") << 100000;
}

void TestDataGrid::rowNumbersFitTheirColumn()
{
    QFETCH(int, rows);
    // A 600 px column forces the table to scroll sideways within 500 pixels.
    DataGrid *grid = newGrid(QStringLiteral("g.ShowFooter = true; var a = new Column(); a.DataField = 'a';"
                                            "a.Width = 600; g.addColumn(a);"));
    show(grid);
    // Scrolled sideways, so that the footer's number section follows the
    // widening column there too.
    grid->tableWidget()->horizontalScrollBar()->setValue(50);
    QHeaderView *numbers = grid->tableWidget()->verticalHeader();
    // With no rows the row-number column is 24 pixels wide.
    QCOMPARE(numbers->width(), 24);
    m_fx.eval(rowsScript(rows) + QStringLiteral("g.DataSource = rows;"));
    QCoreApplication::processEvents();
    QCOMPARE(grid->tableWidget()->rowCount(), rows);
    // Scrolling to the bottom puts the last, widest row number in view before measuring.
    grid->tableWidget()->scrollToBottom();
    QCoreApplication::processEvents();
    // The header's own measure of its numbers, the last one among them.
    const int needed = numbers->sizeHint().width();
    // The column is at least as wide as the header's own measure, never under 24, and at most 4
    // pixels wider than whichever is larger.
    QVERIFY2(numbers->width() >= needed, qPrintable(QStringLiteral("%0 < %1").arg(numbers->width()).arg(needed)));
    QVERIFY(numbers->width() >= 24);
    QVERIFY2(numbers->width() <= qMax(24, needed) + 4, qPrintable(QString::number(numbers->width())));
    // Single-digit numbers keep the 24 pixel minimum.
    if (rows < 10)
        QCOMPARE(numbers->width(), 24);
    // The cells move over for the wider numbers instead of lying under them.
    QCOMPARE(grid->tableWidget()->viewport()->x(), numbers->x() + numbers->width());
    QHeaderView *footer = grid->tableWidget()->footer();
    // The footer's section 0 tracks the row-number column's width; QTRY because it may follow
    // after a deferred update.
    QTRY_COMPARE(footer->sectionSize(0), numbers->width());

    // With a single row the column shrinks back to 24.
    m_fx.eval(QStringLiteral("g.DataSource = [{a: 1}];"));
    QCoreApplication::processEvents();
    QCOMPARE(numbers->width(), 24);
    // The table is filled again so the font change below is measured with many rows.
    m_fx.eval(rowsScript(rows) + QStringLiteral("g.DataSource = rows;"));
    QCoreApplication::processEvents();
    // A larger font, as a style sheet can give the header after the first
    // measure, widens the column again.
    QFont larger = numbers->font();
    larger.setPointSize(larger.pointSize() * 2);
    numbers->setFont(larger);
    QCoreApplication::processEvents();
    // After doubling the header's font, the column grows again to hold its numbers.
    QVERIFY(numbers->width() >= numbers->sizeHint().width());
    QVERIFY(numbers->width() > 24);
}

void TestDataGrid::footerLeavesTheLastRowInView_data()
{
    // Whether the grid shows its row-number column, through ShowVerticalHeader.
    QTest::addColumn<bool>("rowNumbers");
    QTest::newRow("with row numbers") << true;
    QTest::newRow("without row numbers") << false;
}

// Scrolled sideways, the footer moves with the columns; a grid that then grows
// taller must still take its footer down with the rows' lower edge.
void TestDataGrid::footerFollowsAGridResizedWhileScrolledSideways()
{
    DataGrid *grid = newGrid(
        QStringLiteral("g.ShowFooter = true;"
                       "var a = new NumberColumn(); a.DataField = 'a'; a.SummaryKind = 1;"
                       "g.addColumn(a);"
                       "for (var k = 0; k < 3; ++k) { var w = new Column(); w.Width = 300; g.addColumn(w); }"));
    show(grid, 240);
    m_fx.eval(rowsScript(40) + QStringLiteral("g.DataSource = rows;"));
    QDataGrid *table = grid->tableWidget();
    // Forty rows total 0 + 1 + … + 39 = 780.
    QTRY_COMPARE(table->footerText(1), QStringLiteral("780.00"));
    // A short wait lets deferred layout settle before scrolling.
    QTest::qWait(50);
    QScrollBar *sideways = table->horizontalScrollBar();
    QVERIFY(sideways->maximum() > 100);
    sideways->setValue(100);
    QCoreApplication::processEvents();
    QHeaderView *footer = table->footer();
    // The footer's left edge moves with the 100 pixel scroll, to 1 - 100.
    QCOMPARE(footer->geometry().left(), 1 - 100);

    // The bottom edge of the rows before the grid grows.
    const int rowsBottom = [table] { return table->viewport()->geometry().bottom(); }();
    grid->widget()->resize(500, 400);
    QCoreApplication::processEvents();
    QVERIFY(table->viewport()->geometry().bottom() > rowsBottom);
    // After the grid grows from 240 to 400 pixels the footer sits right below the rows' new lower
    // edge, still scrolled by the same 100 pixels.
    QCOMPARE(footer->geometry().top(), table->viewport()->geometry().bottom() + 1);
    QCOMPARE(footer->geometry().left(), 1 - 100);
}

// A grid that takes the height of its rows keeps room for its footer too.
void TestDataGrid::autoHeightLeavesRoomForTheFooter()
{
    // AutoHeight lets the grid take the height of its rows; a footer is added below them.
    DataGrid *grid = newGrid(QStringLiteral("g.ShowFooter = true; g.AutoHeight = true;"
                                            "var a = new NumberColumn(); a.DataField = 'a'; a.SummaryKind = 1;"
                                            "g.addColumn(a);"));
    show(grid, 400);
    m_fx.eval(rowsScript(4) + QStringLiteral("g.DataSource = rows;"));
    QDataGrid *table = grid->tableWidget();
    // The four rows total 0 + 1 + 2 + 3 = 6.
    QTRY_COMPARE(table->footerText(1), QStringLiteral("6.00"));
    QTest::qWait(50);
    const QRect last = table->visualRect(table->model()->index(3, 0));
    // The last row lies inside the viewport and above the footer, and no vertical scrolling is
    // needed.
    QVERIFY(last.bottom() < table->viewport()->height());
    QVERIFY(table->viewport()->mapTo(table, last.bottomLeft()).y() < table->footer()->geometry().top());
    QCOMPARE(table->verticalScrollBar()->maximum(), 0);
}

void TestDataGrid::footerLeavesTheLastRowInView()
{
    QFETCH(bool, rowNumbers);
    // %0 becomes true or false, switching the row-number column on or off.
    DataGrid *grid = newGrid(QStringLiteral("g.ShowFooter = true; g.ShowVerticalHeader = %0;"
                                            "var a = new NumberColumn(); a.DataField = 'a'; a.SummaryKind = 1;"
                                            "g.addColumn(a);")
                                 .arg(rowNumbers ? "true" : "false"));
    show(grid, 240);
    m_fx.eval(rowsScript(40) + QStringLiteral("g.DataSource = rows;"));
    QDataGrid *table = grid->tableWidget();
    QHeaderView *footer = table->footer();
    QTRY_COMPARE(table->footerText(1), QStringLiteral("780.00"));
    QTest::qWait(50);
    QVERIFY(footer->isVisible());
    // After scrolling to the bottom, the last of the 40 rows must end above the footer's top edge,
    // in table coordinates.
    table->scrollToBottom();
    QCoreApplication::processEvents();
    const QRect last = table->visualRect(table->model()->index(39, 0));
    QVERIFY(!last.isEmpty());
    const int lastBottom = table->viewport()->mapTo(table, last.bottomLeft()).y();
    QVERIFY2(lastBottom < footer->geometry().top(),
        qPrintable(
            QStringLiteral("last row ends at %0, footer starts at %1").arg(lastBottom).arg(footer->geometry().top())));

    // Seen as the user sees it: the cells stop where the footer starts.
    table->item(39, 0)->setBackground(QColor(255, 0, 0));
    const QImage picture = table->grab().toImage();
    int lowestRed = -1;
    // The inner loop stops at the first red pixel in a row; the outer loop keeps going, so
    // lowestRed ends as the lowest line with any red.
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixelColor(x, y) == QColor(255, 0, 0)) {
                lowestRed = y;
                break;
            }
        }
    }
    QVERIFY(lowestRed >= 0);
    QVERIFY2(lowestRed < footer->geometry().top(), qPrintable(QString::number(lowestRed)));
    // The viewport itself also ends above the footer.
    QVERIFY(table->viewport()->geometry().bottom() < footer->geometry().top());
}

void TestDataGrid::gridWithoutNameStylesItsRows()
{
    g_messages.clear();
    // Captures every Qt message while the unnamed grid builds and paints, to catch complaints
    // about its style sheet.
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    // Its own colour gives it a style sheet, which the table's takes over.
    m_fx.eval(QStringLiteral("var g = new DataGrid(); g.IsReadOnly = false; g.BackColor = '#fafafa';"
                             "var a = new Column(); a.DataField = 'a'; g.addColumn(a);"));
    m_grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    show(m_grid);
    m_fx.eval(QStringLiteral("g.DataSource = [{a: 'x'}, {a: 'y'}];"));
    QCoreApplication::processEvents();
    QDataGrid *table = m_grid->tableWidget();
    // Grabbing forces a paint, so any style-sheet message is raised before the handler is
    // restored.
    table->grab();
    // The previous handler goes back before any assertion can end the test.
    qInstallMessageHandler(previous);
    QCOMPARE(cell(1, 0), QStringLiteral("y"));
    // No captured message may mention "stylesheet"; on failure all messages are printed.
    QVERIFY2(g_messages.filter(QStringLiteral("stylesheet")).isEmpty(), qPrintable(g_messages.join('\n')));
    // Its editor stands 4 pixels inside the cell, as a named grid's does.
    const QModelIndex first = table->model()->index(0, 0);
    table->setFocus();
    // Clicking makes the first cell current and F2 opens its editor; QTRY waits for the editor
    // widget to appear.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(first).center());
    QTest::keyClick(table, Qt::Key_F2);
    QTRY_VERIFY(table->indexWidget(first));
    QCOMPARE(table->indexWidget(first)->geometry().left(), table->visualRect(first).left() + 4);
}

void TestDataGrid::columnChooser()
{
    // ShowCornerButton is asked for before the grid has a GuidName.
    DataGrid *grid = newGrid(QStringLiteral("g.ShowCornerButton = true;"
                                            "var a = new Column(); a.Caption = 'A'; g.addColumn(a);"
                                            "var b = new Column(); b.Caption = 'B'; g.addColumn(b);"));
    show(grid);
    QDataGrid *table = grid->tableWidget();
    // selectAll is called where a corner-button click would call it; without a GuidName no chooser
    // panel appears.
    table->selectAll();
    QVERIFY2(!table->chooserPanel(), "no chooser before GuidName");
    // With a GuidName set, ShowCornerButton is set again and reads back true, and selectAll now
    // opens the panel.
    m_fx.eval(QStringLiteral("g.GuidName = 'x'; g.ShowCornerButton = true;"));
    QVERIFY(m_fx.eval(QStringLiteral("g.ShowCornerButton")).toBool());
    table->selectAll();
    QFrame *panel = table->chooserPanel();
    QVERIFY(panel);
    // Boxes are found by object name: "selectAll" for the whole set, and the column index for each
    // column.
    auto box = [&](const char *name) { return panel->findChild<QCheckBox *>(QLatin1String(name)); };
    // Every column is shown: the first box is ticked, and offers to clear them all.
    QCOMPARE(box("selectAll")->text(), QString::fromUtf8("全部清除"));
    QVERIFY(box("selectAll")->isChecked());
    QVERIFY(box("0")->isChecked() && box("1")->isChecked());
    QCOMPARE(box("1")->text(), QStringLiteral("B"));
    // Every box can be reached, whatever the font.
    for (const char *name : { "selectAll", "0", "1" })
        QVERIFY2(panel->rect().contains(box(name)->geometry()), name);

    // Unticking both columns hides only column 0; the second click is refused, so column 1 stays
    // shown and ticked.
    box("0")->click();
    box("1")->click();
    // The last column shown stays: a grid with none is blank, and its keys
    // would still reach the cells nobody sees.
    QVERIFY(table->isColumnHidden(0) && !table->isColumnHidden(1));
    QVERIFY(box("1")->isChecked());
    // The select-all box switches to its other caption and clears once not every column is shown.
    QCOMPARE(box("selectAll")->text(), QString::fromUtf8("全部选中"));
    QVERIFY(!box("selectAll")->isChecked());
    QVERIFY(m_fx.eval(QStringLiteral("a.IsVisible")).toBool());

    // Clicking the select-all box shows every column again and restores its first caption.
    box("selectAll")->click();
    QVERIFY(!table->isColumnHidden(0) && !table->isColumnHidden(1));
    QCOMPARE(box("selectAll")->text(), QString::fromUtf8("全部清除"));
    QVERIFY(box("selectAll")->isChecked());
    // Clearing them all keeps the first as the table shows them.
    table->horizontalHeader()->moveSection(1, 0);
    box("selectAll")->click();
    QVERIFY(table->isColumnHidden(0) && !table->isColumnHidden(1));
    QVERIFY(!box("0")->isChecked() && box("1")->isChecked());
    QCOMPARE(box("selectAll")->text(), QString::fromUtf8("全部选中"));
    // Ticking the columns back one by one offers to clear them again, ticked.
    box("0")->click();
    QCOMPARE(box("selectAll")->text(), QString::fromUtf8("全部清除"));
    QVERIFY(box("selectAll")->isChecked());

    // Clearing GuidName turns ShowCornerButton off as well.
    m_fx.eval(QStringLiteral("g.GuidName = '';"));
    QVERIFY(!m_fx.eval(QStringLiteral("g.ShowCornerButton")).toBool());
}

void TestDataGrid::currentCellKeepsToShownColumns_data()
{
    // editMode goes into g.EditMode; script hides columns after the current cell is set at column
    // `from`.
    QTest::addColumn<int>("editMode");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("from");
    // A column the grid is then asked to make current (-1: none).
    QTest::addColumn<int>("moveTo");
    // The column current afterwards, and the one a typed "x" lands in (-1: none).
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("typedInto");
    // Hiding the current column 1 moves the current cell right to 2, where the typed "x" lands.
    QTest::newRow("the current column hidden: the one to its right")
        << 2 << QStringLiteral("b.IsVisible = false;") << 1 << -1 << 2 << 2;
    // Hiding the last column, which is current, moves the current cell left to 1.
    QTest::newRow("the last column hidden: the one to its left")
        << 2 << QStringLiteral("c.IsVisible = false;") << 2 << -1 << 1 << 1;
    // Asking to make hidden column 0 current leaves column 1 current.
    QTest::newRow("a hidden column never becomes current")
        << 2 << QStringLiteral("a.IsVisible = false;") << 2 << 0 << 1 << 1;
    // With all three columns hidden the table may still report column 2 as current, but
    // FocusedColumn is empty and typing changes nothing.
    QTest::newRow("every column hidden: no key reaches a cell")
        << 2 << QStringLiteral("a.IsVisible = false; b.IsVisible = false; c.IsVisible = false;") << 1 << -1 << 2 << -1;
    // The cell opens as it becomes current, and closes as its column goes.
    QTest::newRow("every column hidden while the cell is open")
        << 0 << QStringLiteral("a.IsVisible = false; b.IsVisible = false; c.IsVisible = false;") << 1 << -1 << 2 << -1;
}

// A key goes only to a cell on show: the current cell leaves a column that
// is hidden, FocusedColumn names none while nothing is on show, and typing
// then changes nothing.
void TestDataGrid::currentCellKeepsToShownColumns()
{
    QFETCH(int, editMode);
    QFETCH(QString, script);
    QFETCH(int, from);
    QFETCH(int, moveTo);
    QFETCH(int, current);
    QFETCH(int, typedInto);
    // Three editable text columns a, b and c over a single row whose values are their own field
    // names.
    DataGrid *grid = newGrid(QStringLiteral("g.IsReadOnly = false; g.EditMode = %1;"
                                            "var a = new TextColumn(); a.DataField = 'a'; g.addColumn(a);"
                                            "var b = new TextColumn(); b.DataField = 'b'; g.addColumn(b);"
                                            "var c = new TextColumn(); c.DataField = 'c'; g.addColumn(c);"
                                            "g.DataSource = [{a: 'a', b: 'b', c: 'c'}];")
                                 .arg(editMode));
    show(grid);
    QDataGrid *table = grid->tableWidget();
    table->setFocus();
    // The current cell is set before the script hides columns, so the hide has a current cell to
    // move.
    table->setCurrentCell(0, from);
    m_fx.eval(script);
    // A moveTo of -1 skips the request to make a column current.
    if (moveTo >= 0)
        grid->setCurrentCell(0, moveTo);
    QCOMPARE(table->currentColumn(), current);
    // If an editor is open, its column must be shown.
    QVERIFY(!table->isEditing() || !table->isColumnHidden(table->currentColumn()));
    const QString focused = m_fx.eval(QStringLiteral("g.FocusedColumn ? g.FocusedColumn.DataField : ''")).toString();
    // 'a' + typedInto maps 0, 1, 2 to fields a, b, c; with -1, FocusedColumn must be empty.
    QCOMPARE(focused, typedInto < 0 ? QString() : QString(QLatin1Char('a' + typedInto)));

    // Typing x and, if an editor opened, pressing Return commits any edit to the row data.
    QTest::keyClick(table, Qt::Key_X);
    if (QWidget *editor = table->indexWidget(table->currentIndex()))
        QTest::keyClick(editor, Qt::Key_Return);
    // Expected data is "abc" with the typed column's letter replaced, e.g. typedInto 1 gives
    // "axc"; with -1 it stays "abc".
    QString expected = QStringLiteral("abc");
    if (typedInto >= 0)
        expected[typedInto] = QLatin1Char('x');
    QCOMPARE(m_fx.eval(QStringLiteral("var d = g.getRowData(0); d.a + d.b + d.c")).toString(), expected);
}

void TestDataGrid::modelsPassTester()
{
    // A two-level header with a parent and child, a footer, and two empty rows give each model
    // something to report.
    DataGrid *grid = newGrid(QStringLiteral("g.IsHeaderViews = true; g.ShowFooter = true;"
                                            "var a = new Column(); var a1 = new Column(); a.addChild(a1);"
                                            "g.addColumn(a); g.addColumn(new NumberColumn());"
                                            "g.DataSource = [{}, {}];"));
    show(grid);
    // QAbstractItemModelTester checks the model's consistency when constructed and on each later
    // change, failing the test through QtTest.
    QAbstractItemModelTester tableTester(
        grid->tableWidget()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester footerTester(
        grid->tableWidget()->footer()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The header model is also checked when built from an empty list.
    HeaderViewModel model;
    model.build({});
    QAbstractItemModelTester headerTester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// Creates the application object and runs every slot of TestDataGrid; the moc include is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
