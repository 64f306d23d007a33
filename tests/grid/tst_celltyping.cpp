// What the user types into the cells of a data grid, on the real keyboard
// with no window manager and under openbox, is stored exactly as typed or
// refused with its reason: never read as 0, never cut to the decimals the
// column keeps, never rolled into another day, in any time zone. A number the
// grid itself shows is kept when its cell is opened and left, or saved with
// the editor open, however long it is. A refused number stays in its editor
// as typed, judged whole: a click elsewhere leaves the cell as it was, and a
// click into the text lets the user mend it.
// vesk-test: xvfb

#include "containers/hintbox.h"
#include "grid/datagrid.h"
#include "grid/qdatagrid.h"
#include "ui/uiutils.h"

#include "hintsseen.h"
#include "shownform.h"
#include "zonescope.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QtTest>

#include "openbox.h"
#include "xwindows.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

const int kPatience = 10000;

// A stock in whole numbers, a price and an amount with two decimals (the
// column's default precision of 9 characters), a day, and a time of day.
const char *const kGrid
    = "form.Width = 800; form.Height = 300;"
      "var g = new DataGrid(); g.Name = 'g'; g.IsReadOnly = false; g.EditMode = 2; g.RowSelectionMode = 0;"
      "g.DataField = 'items';"
      "var stock = new NumberColumn(); stock.DataField = 'stock'; stock.NumberType = 2; g.addColumn(stock);"
      "var price = new NumberColumn(); price.DataField = 'price'; g.addColumn(price);"
      "var amount = new NumberColumn(); amount.DataField = 'amount'; amount.Width = 110; g.addColumn(amount);"
      "var listed = new DateColumn(); listed.DataField = 'listed'; g.addColumn(listed);"
      "var at = new DateTimeColumn(); at.DataField = 'at'; at.Width = 170; g.addColumn(at);"
      "g.DataSource = [{ stock: 53, price: 5, amount: 1234567.5, listed: '2023-01-15',"
      " at: '2025-01-15 10:30:00' }];"
      "form.addControl(g);";

enum GridColumn { Stock, Price, Amount, Listed, At };

const char *const kFields[] = { "stock", "price", "amount", "listed", "at" };

// A field of the grid's first row as the user reads it: numbers as numbers,
// a day as yyyy-MM-dd, a time as yyyy-MM-dd HH:mm:ss.
QString fieldText(ScriptFixture &fx, int column)
{
    return fx
        .eval(QStringLiteral("(function (v) { if (!(v instanceof Date)) return String(Number(v) == v ? Number(v) : v);"
                             " function two(n) { return (n < 10 ? '0' : '') + n; }"
                             " var day = v.getFullYear() + '-' + two(v.getMonth() + 1) + '-' + two(v.getDate());"
                             " return %1 ? day : day + ' ' + two(v.getHours()) + ':' + two(v.getMinutes()) + ':'"
                             " + two(v.getSeconds()); })(g.getRowData(0).%2)")
                  .arg(column == Listed ? QStringLiteral("true") : QStringLiteral("false"),
                      QLatin1String(kFields[column])))
        .toString();
}

// The text of the open editor of the current cell; null when none is open.
QString editorText(QDataGrid *table)
{
    QWidget *editor = table->indexWidget(table->currentIndex());
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->text();
    if (auto *inner = editor ? editor->findChild<QLineEdit *>() : nullptr)
        return inner->text();
    return QString();
}

// The text a cell of the first row shows, as its column draws it.
QString shownText(QDataGrid *table, int column)
{
    const auto *delegate = qobject_cast<QStyledItemDelegate *>(table->itemDelegateForColumn(column));
    const QModelIndex cell = table->model()->index(0, column);
    return delegate ? delegate->displayText(cell.data(Qt::DisplayRole), table->locale()) : QString();
}

} // namespace

class TestCellTyping : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void storedAsTypedOrRefused_data();
    void storedAsTypedOrRefused();
    void shownNumberIsKept_data();
    void shownNumberIsKept();
    void clickElsewhereKeepsTheCell_data();
    void clickElsewhereKeepsTheCell();
    void clickIntoTheTextMendsIt_data();
    void clickIntoTheTextMendsIt();
    void doubleClickSelectsTheWholeText_data();
    void doubleClickSelectsTheWholeText();

private:
    // The grid shown, the keyboard in it on the cell of `column`.
    bool showGrid(int column);
    // The field of `column` as the form's save writes it to a database file
    // and the database gives it back.
    QString storedInDatabase(int column);

    ScriptFixture m_fx;
    QPointer<Form> m_form;
    QDataGrid *m_table = nullptr;
    QTemporaryDir m_dir;
    int m_databases = 0;
};

void TestCellTyping::initTestCase()
{
    if (!XWindows::available())
        QSKIP("xdotool is not installed");
    ScriptClasses::registerClasses(&m_fx.engine);
    UIUtils::setHintBoxFactory(createHintBox);
    QVERIFY(m_dir.isValid());
}

void TestCellTyping::init()
{
    delete m_form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    UIUtils::hideHint();
}

QString TestCellTyping::storedInDatabase(int column)
{
    // A new file each time: the last one may still be open.
    const QString path = m_dir.filePath(QStringLiteral("items%1.db").arg(++m_databases));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.close();
    const QString field = QLatin1String(kFields[column]);
    return m_fx
        .eval(QStringLiteral("(function () { var db = new ClientDb(); db.DbName = '%1';"
                             " db.executeNonQuerySQL('create table items (%2 text)', []);"
                             " db.insert('items', ['%2'], form.saveData().items[0]);"
                             " return String(db.select('select %2 from items', [])[0].%2); })()")
                  .arg(path, field))
        .toString();
}

bool TestCellTyping::showGrid(int column)
{
    m_form = m_fx.newForm();
    m_fx.eval(QLatin1String(kGrid));
    auto *grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    if (!grid || !ScriptFixture::showActive(m_form))
        return false;
    QWidget *window = m_form->window();
    m_table = grid->tableWidget();
    m_table->setFocus();
    m_table->setCurrentCell(0, column);
    return QTest::qWaitFor([&] { return XWindows::hasKeyboard(window) && m_table->hasFocus(); }, kPatience);
}

void TestCellTyping::storedAsTypedOrRefused_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    // The field after Enter: the typing, or the old value when refused.
    QTest::addColumn<QString>("stored");
    // What a hint says on the way; empty when none may show.
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("pasted");
    const struct
    {
        const char *name;
        const char *zone;
        GridColumn column;
        const char *typed;
        const char *stored;
        const char *reason;
        // Put in with Ctrl+V from the clipboard, not typed.
        bool pasted = false;
    } cases[] = {
        { "a negative number with a group separator", "", Price, "-1,234.5", "5", "数字里不能有“,”，小数点请用“.”" },
        { "a decimal comma", "", Price, "1,5", "5", "数字里不能有“,”，小数点请用“.”" },
        { "a third decimal", "", Price, "7.125", "5", "最多只能输入 2 位小数" },
        { "a third decimal then Enter", "", Price, "12.345", "5", "最多只能输入 2 位小数" },
        { "two decimals", "", Price, "12.34", "12.34", "" },
        { "a second point", "", Price, "1.2.3", "5", "数字里只能有一个小数点" },
        { "a comma in a whole number", "", Stock, "1,5", "53", "只能输入整数" },
        { "a whole number", "", Stock, "-1234", "-1234", "" },
        { "a thirtieth of February with a time", "", At, "2026-02-30 08:00:00", "2025-01-15 10:30:00",
            "“2026-02-30 08:00:00”不是日期和时间" },
        { "a day typed in full with a time", "", At, "2026-02-28 08:00:00", "2026-02-28 08:00:00", "" },
        { "a thirtieth of March with a time", "", At, "2026-03-30 08:05:09", "2026-03-30 08:05:09", "" },
        { "a thirtieth of February", "", Listed, "2026-02-30", "2023-01-15", "“2026-02-30”不是日期" },
        // Midnight does not exist that day there: summer time began at it.
        { "a day summer time begins at midnight", "America/Sao_Paulo", Listed, "2018-11-04", "2018-11-04", "" },
        { "a day in Shanghai", "Asia/Shanghai", Listed, "2026-04-06", "2026-04-06", "" },
        { "a day in Berlin", "Europe/Berlin", Listed, "2026-04-06", "2026-04-06", "" },
        { "a pasted twenty-ninth of February", "Asia/Shanghai", Listed, "2023-02-29", "2023-01-15",
            "“2023-02-29”不是日期", true },
        { "a pasted twenty-ninth of February in Berlin", "Europe/Berlin", Listed, "2023-02-29", "2023-01-15",
            "“2023-02-29”不是日期", true },
        { "a pasted day", "Europe/Berlin", Listed, "2023-02-28", "2023-02-28", "", true },
        { "a pasted time that does not exist", "Asia/Shanghai", At, "2026-02-30 08:00:00", "2025-01-15 10:30:00",
            "“2026-02-30 08:00:00”不是日期和时间", true },
        // The clocks went from 02:00 to 03:00 that night in Berlin, not in Shanghai.
        { "an hour summer time skips", "Europe/Berlin", At, "2024-03-31 02:30:00", "2025-01-15 10:30:00",
            "“2024-03-31 02:30:00”这个时间不存在：这天开始夏令时，时钟从 02:00 直接拨到 03:00，请改正" },
        { "an hour summer time skips, pasted", "Europe/Berlin", At, "2024-03-31 02:30:00", "2025-01-15 10:30:00",
            "“2024-03-31 02:30:00”这个时间不存在：这天开始夏令时，时钟从 02:00 直接拨到 03:00，请改正", true },
        { "the same hour in Shanghai", "Asia/Shanghai", At, "2024-03-31 02:30:00", "2024-03-31 02:30:00", "" },
        { "the hour after the change in Berlin", "Europe/Berlin", At, "2024-03-31 03:30:00", "2024-03-31 03:30:00",
            "" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << QByteArray(c.zone) << int(c.column) << QString::fromUtf8(c.typed)
                << QString::fromUtf8(c.stored) << QString::fromUtf8(c.reason) << c.pasted;
        }
    }
}

void TestCellTyping::storedAsTypedOrRefused()
{
    QFETCH(bool, windowManager);
    QFETCH(QByteArray, zone);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, reason);
    QFETCH(bool, pasted);
    RUN_UNDER_OPENBOX_IF(windowManager);
    const ZoneScope scope(zone);
    QVERIFY(showGrid(column));

    QVERIFY(XWindows::keys({ QStringLiteral("F2"), QStringLiteral("ctrl+a") }));
    QTRY_VERIFY(m_table->indexWidget(m_table->currentIndex()));
    HintsSeen hints;
    if (pasted) {
        // As copied from a spreadsheet's cell, line break and all.
        QApplication::clipboard()->setText(typed + QLatin1Char('\n'));
        QVERIFY(XWindows::keys({ QStringLiteral("ctrl+v") }));
    } else {
        QVERIFY(XWindows::type(typed));
    }
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    if (reason.isEmpty()) {
        QTRY_VERIFY(!m_table->indexWidget(m_table->model()->index(0, column)));
        QCOMPARE(fieldText(m_fx, column), stored);
        QVERIFY2(hints.texts().isEmpty(), qPrintable(hints.texts()));
        if (column == Listed || column == At) {
            // Shown as the rows around it show theirs, and saved as shown.
            QCOMPARE(shownText(m_table, column), stored);
            QCOMPARE(storedInDatabase(column), stored);
        }
        return;
    }
    QTRY_VERIFY2(hints.texts().contains(reason), qPrintable(hints.texts()));
    // Enter took nothing: the editor stays open on what it could not take,
    // and a number shows as typed, not as the part before the refused key.
    QTest::qWait(200);
    QVERIFY(m_table->indexWidget(m_table->currentIndex()));
    if (column <= Amount)
        QCOMPARE(editorText(m_table), typed);
    QCOMPARE(fieldText(m_fx, column), stored);
    // Nor does the form's save.
    QVERIFY(m_fx.eval(QStringLiteral("form.saveData().items === undefined")).toBool());
    QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
    QTRY_VERIFY(!m_table->indexWidget(m_table->currentIndex()));
    QCOMPARE(fieldText(m_fx, column), stored);
}

void TestCellTyping::shownNumberIsKept_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// 1234567.50 is ten characters in a column of nine: opened, it is still the
// cell's number. Left with Enter, saved with the editor open, it stays; a
// digit more is refused with the length the editor takes.
void TestCellTyping::shownNumberIsKept()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showGrid(Amount));
    HintsSeen hints;
    QVERIFY(XWindows::keys({ QStringLiteral("F2") }));
    QTRY_COMPARE(editorText(m_table), QStringLiteral("1234567.50"));
    QCOMPARE(m_fx.eval(QStringLiteral("form.saveData().items[0].amount")).toNumber(), 1234567.5);
    QVERIFY(XWindows::keys({ QStringLiteral("End"), QStringLiteral("1") }));
    QTRY_VERIFY2(hints.texts().contains(QString::fromUtf8("最多只能输入")), qPrintable(hints.texts()));
    // Shown as typed, refused; Backspace takes the refused digit back.
    QCOMPARE(editorText(m_table), QStringLiteral("1234567.501"));
    QVERIFY(XWindows::keys({ QStringLiteral("BackSpace") }));
    QTRY_COMPARE(editorText(m_table), QStringLiteral("1234567.50"));
    QVERIFY(XWindows::keys({ QStringLiteral("BackSpace"), QStringLiteral("5"), QStringLiteral("Return") }));
    QTRY_VERIFY(!m_table->indexWidget(m_table->model()->index(0, Amount)));
    QCOMPARE(fieldText(m_fx, Amount), QStringLiteral("1234567.55"));
    UIUtils::hideHint();
    const QString seen = hints.texts();

    // Opened and left untouched, it is kept, and nothing is said.
    m_table->setCurrentCell(0, Amount);
    QVERIFY(XWindows::keys({ QStringLiteral("F2") }));
    QTRY_COMPARE(editorText(m_table), QStringLiteral("1234567.55"));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_VERIFY(!m_table->indexWidget(m_table->model()->index(0, Amount)));
    QCOMPARE(fieldText(m_fx, Amount), QStringLiteral("1234567.55"));
    QCOMPARE(hints.texts(), seen);
}

void TestCellTyping::clickElsewhereKeepsTheCell_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");
    // Where the click lands: 0 another cell, 1 a form field, 2 the grid's empty space.
    QTest::addColumn<int>("target");
    const struct
    {
        const char *name;
        GridColumn column;
        const char *typed;
        const char *reason;
    } cases[] = {
        { "a decimal comma", Price, "1,5", "数字里不能有“,”，小数点请用“.”" },
        { "a whole number too long", Stock, "99999999999", "最多只能输入 9 位" },
    };
    const char *targets[] = { "another cell", "a form field", "the grid's empty space" };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            for (int target = 0; target < 3; ++target) {
                QTest::addRow("%s, %s, %s", windowManager ? "openbox" : "no window manager", c.name, targets[target])
                    << windowManager << int(c.column) << QString::fromUtf8(c.typed) << QString::fromUtf8(c.reason)
                    << target;
            }
        }
    }
}

// Refused at a key, a number is not taken by a click elsewhere either: the
// click goes nowhere, the editor keeps the typing with the reason, the
// form's save is refused, and after Escape the cell keeps its value, which
// a save stores. The click used to store the part before the refused key
// (1.00 for 1,5), and later to close the editor.
void TestCellTyping::clickElsewhereKeepsTheCell()
{
    QFETCH(bool, windowManager);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    QFETCH(int, target);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("items.db"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    m_fx.engine.globalObject().setProperty(QStringLiteral("path"), path);
    QVERIFY(showGrid(Amount));
    m_fx.eval(QStringLiteral("g.Height = 150; var other = new TextEdit(); other.Name = 'other'; other.Top = 200;"
                             "form.addControl(other);"
                             "var db = new ClientDb(); db.DbName = path; db.DatabaseKind = 'QSQLITE';"
                             "db.executeNonQuerySQL('create table items (id integer primary key, stock integer,"
                             " price numeric)');"
                             "db.insert('items', ['id', 'stock', 'price'], { id: 1, stock: 53, price: 5 });"));
    QWidget *other = qobject_cast<Widget *>(m_fx.eval(QStringLiteral("other")).toQObject())->widget();
    QTRY_VERIFY(other->isVisible());
    m_table->setCurrentCell(0, column);
    QTRY_VERIFY(m_table->hasFocus());
    QVERIFY(XWindows::keys({ QStringLiteral("F2"), QStringLiteral("ctrl+a") }));
    QTRY_VERIFY(m_table->indexWidget(m_table->currentIndex()));
    HintsSeen hints;
    QVERIFY(XWindows::type(typed));
    QTRY_VERIFY2(hints.texts().contains(reason), qPrintable(hints.texts()));
    QCOMPARE(editorText(m_table), typed);
    UIUtils::hideHint();
    HintsSeen afterClick;

    QWidget *viewport = m_table->viewport();
    if (target == 0)
        QVERIFY(XWindows::click(viewport, m_table->visualRect(m_table->model()->index(0, Listed)).center()));
    else if (target == 1)
        QVERIFY(XWindows::click(other, QPoint(5, other->height() / 2)));
    else
        QVERIFY(XWindows::click(viewport, QPoint(viewport->width() / 2, viewport->height() - 8)));
    // The click goes nowhere: the editor keeps the typing, and says why again.
    QTRY_VERIFY2(afterClick.texts().startsWith(reason), qPrintable(afterClick.texts()));
    QVERIFY(m_table->indexWidget(m_table->model()->index(0, column)));
    QCOMPARE(editorText(m_table), typed);
    QCOMPARE(m_table->currentColumn(), column);
    QVERIFY(m_fx.eval(QStringLiteral("form.saveData().items === undefined")).toBool());
    QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
    QTRY_VERIFY(!m_table->indexWidget(m_table->model()->index(0, column)));
    const QString kept = column == Stock ? QStringLiteral("53") : QStringLiteral("5");
    QCOMPARE(fieldText(m_fx, column), kept);
    m_fx.eval(
        QStringLiteral("var row = form.saveData().items[0];"
                       "db.update('items', 'id', ['stock', 'price'], { id: 1, stock: row.stock, price: row.price });"));
    QCOMPARE(m_fx.eval(QStringLiteral("String(db.selectFirstRow('select %1 from items where id = 1', []).%1)")
                           .arg(QLatin1String(kFields[column])))
                 .toString(),
        kept);
    m_fx.eval(QStringLiteral("db.free();"));
}

void TestCellTyping::clickIntoTheTextMendsIt_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// 2. in a whole-number cell shows 2. refused. A click into the text moves
// the cursor and lets the typing go on: the text is judged as it then
// stands, so 5 typed before the 2 and the point taken back make 52, which
// Enter stores. The refusal used to outlast the click and refuse every key.
void TestCellTyping::clickIntoTheTextMendsIt()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showGrid(Stock));
    QVERIFY(XWindows::keys({ QStringLiteral("F2"), QStringLiteral("ctrl+a") }));
    QTRY_VERIFY(m_table->indexWidget(m_table->currentIndex()));
    auto *line = qobject_cast<QLineEdit *>(m_table->indexWidget(m_table->currentIndex()));
    QVERIFY(line);
    HintsSeen hints;
    QVERIFY(XWindows::type(QStringLiteral("2.")));
    QTRY_VERIFY2(hints.texts().contains(QString::fromUtf8("只能输入整数")), qPrintable(hints.texts()));
    QCOMPARE(line->text(), QStringLiteral("2."));
    QVERIFY(XWindows::click(line, QPoint(2, line->height() / 2)));
    QTRY_COMPARE(line->cursorPosition(), 0);
    QVERIFY(XWindows::type(QStringLiteral("5")));
    QTRY_COMPARE(line->text(), QStringLiteral("52."));
    QVERIFY(XWindows::keys({ QStringLiteral("End"), QStringLiteral("BackSpace") }));
    QTRY_COMPARE(line->text(), QStringLiteral("52"));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_VERIFY(!m_table->indexWidget(m_table->model()->index(0, Stock)));
    QCOMPARE(fieldText(m_fx, Stock), QStringLiteral("52"));
}

void TestCellTyping::doubleClickSelectsTheWholeText_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // A number with decimals, whose point splits it into words, and a text of two words.
    for (bool windowManager : { false, true }) {
        const char *manager = windowManager ? "openbox" : "no window manager";
        QTest::addRow("%s, 180.00 in a number cell", manager)
            << windowManager << 0 << QStringLiteral("200") << QStringLiteral("200");
        QTest::addRow("%s, two words in a text cell", manager)
            << windowManager << 1 << QStringLiteral("pear") << QStringLiteral("pear");
    }
}

// A double click into a cell opens it with its whole text selected, so that
// what is typed replaces the text, as in any table: with the grid's own
// editing mode the first click opened the editor and the second selected
// the word under the pointer, and 200 typed over 180.00 gave 180.200.
void TestCellTyping::doubleClickSelectsTheWholeText()
{
    QFETCH(bool, windowManager);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    RUN_UNDER_OPENBOX_IF(windowManager);
    m_form = m_fx.newForm();
    m_fx.eval(
        QStringLiteral("form.Width = 600; form.Height = 300;"
                       "var g = new DataGrid(); g.IsReadOnly = false; g.RowSelectionMode = 0;"
                       "var price = new NumberColumn(); price.DataField = 'price'; price.DecimalDigits = 2;"
                       "price.Width = 120; g.addColumn(price);"
                       "var name = new TextColumn(); name.DataField = 'name'; name.Width = 160; g.addColumn(name);"
                       "var note = new TextColumn(); note.DataField = 'note'; g.addColumn(note);"
                       "g.DataSource = [{ price: 180, name: 'apple pie', note: 'x' }]; form.addControl(g);"));
    auto *grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    QVERIFY(grid);
    QVERIFY(ScriptFixture::showActive(m_form));
    m_table = grid->tableWidget();
    m_table->setFocus();
    // The keyboard in another cell of the row (which its editing mode may open).
    m_table->setCurrentCell(0, 2);
    QVERIFY(QTest::qWaitFor(
        [&] {
            QWidget *focus = QApplication::focusWidget();
            return XWindows::hasKeyboard(m_form->window()) && focus
                && (focus == m_table || m_table->isAncestorOf(focus));
        },
        kPatience));
    const QModelIndex cell = m_table->model()->index(0, column);
    QCOMPARE(shownText(m_table, column), column == 0 ? QStringLiteral("180.00") : QStringLiteral("apple pie"));
    // On the text's last word, where a double click in a text selects that word.
    const QRect rect = m_table->visualRect(cell);
    const QPoint at = m_table->viewport()->mapToGlobal(
        column == 0 ? QPoint(rect.right() - 8, rect.center().y()) : QPoint(rect.left() + 40, rect.center().y()));
    QVERIFY(XWindows::xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("click"), QStringLiteral("--repeat"),
        QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1") }));
    QTRY_VERIFY(m_table->indexWidget(cell));
    auto *line = qobject_cast<QLineEdit *>(m_table->indexWidget(cell));
    QVERIFY(line);
    QTRY_COMPARE(line->selectedText(), line->text());
    QVERIFY(XWindows::type(typed));
    QTRY_COMPARE(line->text(), typed);
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_VERIFY(!m_table->indexWidget(cell));
    QCOMPARE(
        m_fx.eval(QStringLiteral("String(g.getRowData(0).%1)").arg(column == 0 ? "price" : "name")).toString(), stored);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestCellTyping test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_celltyping.moc"
