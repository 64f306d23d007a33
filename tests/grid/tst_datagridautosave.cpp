// A small orders application whose script timer saves its grid into SQLite
// every 150 ms while the user types, from the real keyboard, with no window
// manager and under openbox: the timer's saves take nothing of a cell being
// typed in (no half date, no search, no number cut at a refused key) and
// raise nothing; the typing is stored by the first save after the user ends
// the edit, with the application's OnCellEndEdit and OnChange; Escape gives
// the whole typing up; the application's own write to the row being typed
// in leaves the typing alone. A look-up cell's search is taken alike by
// every door of the user. The values are read back from the database.
// vesk-test: xvfb

#include "containers/qdropdownpaneledit.h"
#include "grid/datagrid.h"
#include "grid/qdatagrid.h"
#include "shownform.h"
#include "ui/qtmessagebox.h"
#include "ui/uiutils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "messageboxanswerer.h"
#include "openbox.h"
#include "scriptinterval.h"
#include "xwindows.h"

namespace {

// One order: an item, a whole-number quantity, a due date, the time it was
// fitted and a supplier picked from a panel searched as the user types.
// OnCellEndEdit refuses a quantity of 50; the item's OnChange notes what it
// saw in the row; the save writes every row to the database and then, as an
// application storing a new id would, writes the save's count into row 0.
const char *const kOrders
    = "form.Width = 900; form.Height = 300;"
      "var db = new ClientDb(); db.DbName = dbPath;"
      "db.executeNonQuerySQL('create table orders (id integer primary key, item text, qty integer, due text,"
      " fitted text, supplier_id text, supplier_name text, note text)', []);"
      "db.insert('orders', ['id', 'item', 'qty', 'due', 'fitted', 'supplier_id', 'supplier_name', 'note'],"
      " {id: 1, item: 'tyre', qty: 53, due: '2026-12-15', fitted: '2026-12-15 10:00:00', supplier_id: '2',"
      " supplier_name: 'bolt co', note: ''});"
      "var suppliers = [{ id: '1', name: 'axle works' }, { id: '2', name: 'bolt co' }];"
      "function Picker() {}"
      "Picker.prototype.set_OwningColumn = function (column) { this.column = column; };"
      "Picker.prototype.set_OwningEdit = function (edit) { this.edit = edit; };"
      "Picker.prototype.createPanel = function () {"
      "  var panel = new VPanel(); var list = new DataGrid(); list.RowSelectionMode = 0;"
      "  var name = new TextColumn(); name.DataField = 'name'; name.Width = 160; list.addColumn(name);"
      "  list.add_RowDoubleClick(this, this.pick); this.list = list; panel.addControl(list); return panel; };"
      "Picker.prototype.initialize = function () { this.list.DataSource = suppliers; };"
      "Picker.prototype.search = function (text) {"
      "  this.list.DataSource = suppliers.filter(function (s) { return s.name.indexOf(text) >= 0; }); };"
      "Picker.prototype.pick = function () { var row = this.list.SelectedRowData;"
      "  if (row) this.edit.doSelect(row.id, row.name); };"
      "var g = new DataGrid(); g.Name = 'g'; g.IsReadOnly = false; g.EditMode = 2; g.RowSelectionMode = 0;"
      "var item = new TextColumn(); item.DataField = 'item'; item.Width = 120; g.addColumn(item);"
      "var qty = new NumberColumn(); qty.DataField = 'qty'; qty.NumberType = 2; qty.DecimalPrecision = 9;"
      " qty.Width = 100; g.addColumn(qty);"
      "var due = new DateColumn(); due.DataField = 'due'; due.Width = 120; g.addColumn(due);"
      "var fitted = new DateTimeColumn(); fitted.DataField = 'fitted'; fitted.Width = 170; g.addColumn(fitted);"
      "var supplier = new DropDownPanelColumn(); supplier.DataField = 'supplier_id';"
      " supplier.DisplayField = 'supplier_name'; supplier.Width = 150; supplier.PanelSource = new Picker();"
      " supplier.setPanelSize(200, 120); g.addColumn(supplier);"
      "g.DataSource = db.select('select * from orders', []);"
      "var supplierRule = 'none';"
      "g.add_CellEndEdit(this, function (s, e) {"
      "  if (e.Column === qty && e.Value == '50') { log.push('cancel 50'); e.Cancel = true; }"
      "  if (e.Column !== supplier) return;"
      "  log.push('end supplier ' + e.Value);"
      "  if (supplierRule == 'refuse') e.Cancel = true;"
      "  if (supplierRule == 'pick') g.modifyRowData(e.RowIndex, { supplier_id: '1', supplier_name: 'axle works' });"
      "});"
      "item.add_Change(this, function (s, e) {"
      "  log.push('change ' + e.OldValue + '>' + e.Value); g.modifyRowData(e.RowIndex, { note: 'seen ' + e.Value }); "
      "});"
      "qty.add_Change(this, function (s, e) { log.push('change ' + e.OldValue + '>' + e.Value); });"
      "due.add_Change(this, function (s, e) { log.push('change due'); });"
      "var saves = 0;"
      "function save() {"
      "  var rows = g.saveData();"
      "  for (var i = 0; i < rows.length; ++i)"
      "    db.update('orders', 'id', ['item', 'qty', 'due', 'fitted', 'supplier_id', 'supplier_name', 'note'],"
      "      rows[i]);"
      "  ++saves; g.modifyRowData(0, { saves: saves }); }"
      "function ask() { if (QtMessageBox.confirm('现在保存吗？')) save(); }"
      "var button = new Button(); button.Name = 'saveButton'; button.Text = '保存 Alt+&S';"
      " button.add_Click(this, save);"
      "var main = new VPanel(); main.addControl(g); main.addControl(button); form.addControl(main);";

// The columns of the grid, in order.
enum OrderColumn { Item, Qty, Due, Fitted, Supplier };

QString hintText()
{
    Widget *hint = UIUtils::currentHint();
    return hint ? hint->property("Text").toString() : QString();
}

} // namespace

class TestDataGridAutosave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void lookupIsTakenOnlyPicked_data();
    void lookupIsTakenOnlyPicked();
    void datesTypedSlowlyWaitForEnter_data();
    void datesTypedSlowlyWaitForEnter();
    void typingGoesOnThroughSavesAndWrites_data();
    void typingGoesOnThroughSavesAndWrites();
    void oldValuePutBackLeavesTheTyping_data();
    void oldValuePutBackLeavesTheTyping();
    void escapeGivesTheTypingUp_data();
    void escapeGivesTheTypingUp();
    void refusedNumbersAreNeverSaved_data();
    void refusedNumbersAreNeverSaved();
    void cancelStaysUntilTypedAgain_data();
    void cancelStaysUntilTypedAgain();
    void lookupSearchIsNeverSavedByATimer_data();
    void lookupSearchIsNeverSavedByATimer();
    void lookupSearchEndsAlikeAtEveryDoor_data();
    void lookupSearchEndsAlikeAtEveryDoor();
    void tabPicksInALookUpAsEnterDoes_data();
    void tabPicksInALookUpAsEnterDoes();

private:
    void addWindowManagerRows();
    // The orders form shown and saving every 150 ms (unless `saving` is
    // false), the keyboard in the grid on the cell of `column`.
    bool showOrders(int column, bool saving = true);
    // Waits for two more saves: the later one ran on what is typed now.
    bool waitForSaves();
    // A field of order 1 as the database holds it (dates as yyyy-MM-dd).
    QString stored(const QString &field);
    QWidget *openEditor() const { return m_table->indexWidget(m_table->currentIndex()); }
    QString editorText() const;

    ScriptFixture m_fx;
    QTemporaryDir m_dir;
    QString m_dbPath;
    int m_runs = 0;
    QPointer<Form> m_form;
    DataGrid *m_grid = nullptr;
    QDataGrid *m_table = nullptr;
    // Calls save() every 150 ms; declared after the fixture it runs in.
    ScriptInterval m_autosave { &m_fx };
};

void TestDataGridAutosave::initTestCase()
{
    if (!XWindows::available())
        QSKIP("xdotool is not installed");
    ScriptClasses::registerClasses(&m_fx.engine);
    m_fx.engine.globalObject().setProperty(
        QStringLiteral("QtMessageBox"), m_fx.engine.newQObject(new QtMessageBox(this)));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

void TestDataGridAutosave::init()
{
    m_fx.clearLog();
    UIUtils::hideHint();
}

void TestDataGridAutosave::cleanup()
{
    m_autosave.stop();
    delete m_form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (QSqlDatabase::contains(QStringLiteral("readback")))
        QSqlDatabase::removeDatabase(QStringLiteral("readback"));
}

void TestDataGridAutosave::addWindowManagerRows()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

bool TestDataGridAutosave::showOrders(int column, bool saving)
{
    // A file of its own for each run: the application's connection moves to it.
    m_dbPath = m_dir.filePath(QStringLiteral("orders%1.db").arg(++m_runs));
    const QString path = m_dbPath;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    m_fx.engine.globalObject().setProperty(QStringLiteral("dbPath"), path);
    m_form = m_fx.newForm();
    m_fx.eval(QLatin1String(kOrders));
    m_grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    if (!m_grid || !ScriptFixture::showActive(m_form))
        return false;
    QWidget *window = m_form->window();
    m_table = m_grid->tableWidget();
    m_table->setFocus();
    m_table->setCurrentCell(0, column);
    if (!QTest::qWaitFor([&] { return XWindows::hasKeyboard(window) && m_table->hasFocus(); }, 10000))
        return false;
    if (saving)
        m_autosave.start(QStringLiteral("save"), 150);
    return true;
}

bool TestDataGridAutosave::waitForSaves()
{
    const int from = m_fx.eval(QStringLiteral("saves")).toInt32();
    return QTest::qWaitFor([&] { return m_fx.eval(QStringLiteral("saves")).toInt32() >= from + 2; }, 10000);
}

QString TestDataGridAutosave::stored(const QString &field)
{
    QSqlDatabase db = QSqlDatabase::contains(QStringLiteral("readback"))
        ? QSqlDatabase::database(QStringLiteral("readback"))
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("readback"));
    db.setDatabaseName(m_dbPath);
    if (!db.isOpen() && !db.open())
        return QStringLiteral("(no database)");
    QSqlQuery query(db);
    const bool date = field == QLatin1String("due");
    query.exec(
        QStringLiteral("select %1 from orders where id = 1").arg(date ? QStringLiteral("substr(due, 1, 10)") : field));
    return query.next() ? query.value(0).toString() : QStringLiteral("(no row)");
}

QString TestDataGridAutosave::editorText() const
{
    QWidget *editor = openEditor();
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->text();
    if (auto *inner = editor ? editor->findChild<QLineEdit *>() : nullptr)
        return inner->text();
    return QString();
}

void TestDataGridAutosave::datesTypedSlowlyWaitForEnter_data()
{
    QTest::addColumn<bool>("windowManager");
    // How the cell opens: F2 then Ctrl+A over its text, or the first digit typed onto it.
    QTest::addColumn<bool>("typedOnto");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("begun");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("whole");
    const struct
    {
        const char *name;
        OrderColumn column;
        const char *field;
        const char *begun;
        const char *rest;
        const char *whole;
    } cases[] = {
        // The old day would complete a month and year typed.
        { "a year and month over a date", Due, "due", "2025-11", "-30", "2025-11-30" },
        { "a year over a date", Due, "due", "2024", "-09-01", "2024-09-01" },
        // Hours without minutes would keep the old minutes.
        { "a date and hours over a date and time", Fitted, "fitted", "2024-03-31 02", ":30", "2024-03-31 02:30:00" },
        { "a date alone over a date and time", Fitted, "fitted", "2024-03-31", " 08:15:20", "2024-03-31 08:15:20" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << false << int(c.column) << QString::fromLatin1(c.field)
                << QString::fromLatin1(c.begun) << QString::fromLatin1(c.rest) << QString::fromLatin1(c.whole);
        }
        QTest::addRow("%s, typed onto the date", windowManager ? "openbox" : "no window manager")
            << windowManager << true << int(Due) << QStringLiteral("due") << QStringLiteral("2025-11")
            << QStringLiteral("-30") << QStringLiteral("2025-11-30");
    }
}

// A date typed slowly under the timer: no save takes the part typed so far,
// nor the whole date, while the editor is open; once Enter ends the edit the
// next save stores it.
void TestDataGridAutosave::datesTypedSlowlyWaitForEnter()
{
    QFETCH(bool, windowManager);
    QFETCH(bool, typedOnto);
    QFETCH(int, column);
    QFETCH(QString, field);
    QFETCH(QString, begun);
    QFETCH(QString, rest);
    QFETCH(QString, whole);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showOrders(column));
    QVERIFY(waitForSaves());
    const QString before = stored(field);

    if (!typedOnto) {
        QVERIFY(XWindows::keys({ QStringLiteral("F2"), QStringLiteral("ctrl+a") }));
        QTRY_VERIFY(openEditor());
    }
    QVERIFY(XWindows::type(begun));
    QTRY_VERIFY(openEditor());
    QPointer<QWidget> editor = openEditor();
    QVERIFY(waitForSaves());
    QCOMPARE(stored(field), before);
    QCOMPARE(openEditor(), editor.data());

    QVERIFY(XWindows::type(rest));
    QVERIFY(waitForSaves());
    QCOMPARE(stored(field), before);
    QCOMPARE(openEditor(), editor.data());
    QCOMPARE(m_fx.log(), QStringList());
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_VERIFY(!editor);
    QVERIFY(waitForSaves());
    QCOMPARE(stored(field), whole);
    QCOMPARE(m_fx.log(), column == Due ? QStringList({ "change due" }) : QStringList());
}

void TestDataGridAutosave::lookupIsTakenOnlyPicked_data()
{
    addWindowManagerRows();
}

// A supplier's name half typed searches the open panel: the timer's saves
// keep the row's supplier and leave panel and editor open; the pick is then
// saved with its key.
void TestDataGridAutosave::lookupIsTakenOnlyPicked()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showOrders(Supplier));
    QVERIFY(XWindows::type(QStringLiteral("ax")));
    QTRY_VERIFY(qobject_cast<QDropDownPanelEdit *>(openEditor()));
    auto *dropDown = qobject_cast<QDropDownPanelEdit *>(openEditor());
    QPointer<QWidget> editor = dropDown;
    QTRY_VERIFY(dropDown->hasPanel());
    QTRY_COMPARE(editorText(), QStringLiteral("ax"));
    QVERIFY(waitForSaves());
    QVERIFY(waitForSaves());
    QCOMPARE(stored(QStringLiteral("supplier_id")), QStringLiteral("2"));
    QCOMPARE(stored(QStringLiteral("supplier_name")), QStringLiteral("bolt co"));
    QVERIFY(editor && openEditor() == editor && dropDown->hasPanel());
    // The next key still lands in the cell.
    QVERIFY(XWindows::type(QStringLiteral("l")));
    QTRY_COMPARE(editorText(), QStringLiteral("axl"));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_COMPARE(m_table->item(0, Supplier)->text(), QStringLiteral("axle works"));
    QVERIFY(waitForSaves());
    QCOMPARE(stored(QStringLiteral("supplier_id")), QStringLiteral("1"));
    QCOMPARE(stored(QStringLiteral("supplier_name")), QStringLiteral("axle works"));
}

void TestDataGridAutosave::typingGoesOnThroughSavesAndWrites_data()
{
    addWindowManagerRows();
}

// "xyz" typed a key at a time, in the one editor, though each save writes
// into the row being typed in: the timer's saves store "tyre" and raise
// nothing; Enter raises the item's OnChange once, and the next save stores
// the text with what its handler wrote.
void TestDataGridAutosave::typingGoesOnThroughSavesAndWrites()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showOrders(Item));
    QVERIFY(XWindows::keys({ QStringLiteral("F2"), QStringLiteral("End") }));
    QTRY_VERIFY(openEditor());
    QPointer<QWidget> editor = openEditor();
    QString typed = QStringLiteral("tyre");
    for (const QString &key : { QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z") }) {
        QVERIFY(XWindows::type(key));
        typed += key;
        QTRY_COMPARE(editorText(), typed);
        QVERIFY(waitForSaves());
        QCOMPARE(stored(QStringLiteral("item")), QStringLiteral("tyre"));
        QCOMPARE(stored(QStringLiteral("note")), QString());
        QCOMPARE(m_fx.log(), QStringList());
        QVERIFY(editor && openEditor() == editor);
        QCOMPARE(editorText(), typed);
    }
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_VERIFY(!editor);
    QVERIFY(waitForSaves());
    QCOMPARE(m_fx.log(), QStringList({ "change tyre>tyrexyz" }));
    QCOMPARE(stored(QStringLiteral("item")), QStringLiteral("tyrexyz"));
    QCOMPARE(stored(QStringLiteral("note")), QStringLiteral("seen tyrexyz"));
    QCOMPARE(m_table->item(0, Item)->text(), QStringLiteral("tyrexyz"));
}

void TestDataGridAutosave::oldValuePutBackLeavesTheTyping_data()
{
    addWindowManagerRows();
}

// The user's save took "7" and the application, refusing it, puts the old
// 53 back into the cell while the user still types: the editor keeps "7",
// so the next key makes 75, never 535 out of a value the user did not type.
void TestDataGridAutosave::oldValuePutBackLeavesTheTyping()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showOrders(Qty, false));
    QVERIFY(XWindows::keys({ QStringLiteral("F2"), QStringLiteral("ctrl+a") }));
    QVERIFY(XWindows::type(QStringLiteral("7")));
    QTRY_COMPARE(editorText(), QStringLiteral("7"));
    m_fx.eval(QStringLiteral("save();"));
    QCOMPARE(stored(QStringLiteral("qty")), QStringLiteral("7"));
    m_fx.eval(QStringLiteral("g.modifyRowData(0, { qty: 53 });"));
    QCOMPARE(editorText(), QStringLiteral("7"));
    QVERIFY(XWindows::type(QStringLiteral("5")));
    QTRY_COMPARE(editorText(), QStringLiteral("75"));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_VERIFY(!openEditor());
    m_fx.eval(QStringLiteral("save();"));
    QCOMPARE(stored(QStringLiteral("qty")), QStringLiteral("75"));
}

void TestDataGridAutosave::escapeGivesTheTypingUp_data()
{
    addWindowManagerRows();
}

// "zz" typed under the timer's saves, which take none of it: Escape gives
// the whole edit up, and the cell, its row and the database keep "tyre"
// with no change raised.
void TestDataGridAutosave::escapeGivesTheTypingUp()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showOrders(Item));
    QVERIFY(XWindows::keys({ QStringLiteral("F2"), QStringLiteral("ctrl+a") }));
    QVERIFY(XWindows::type(QStringLiteral("zz")));
    QTRY_COMPARE(editorText(), QStringLiteral("zz"));
    QVERIFY(waitForSaves());
    QCOMPARE(stored(QStringLiteral("item")), QStringLiteral("tyre"));
    QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
    QTRY_VERIFY(!openEditor());
    QVERIFY(waitForSaves());
    QCOMPARE(m_table->item(0, Item)->text(), QStringLiteral("tyre"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.DataSource[0].item")).toString(), QStringLiteral("tyre"));
    QCOMPARE(stored(QStringLiteral("item")), QStringLiteral("tyre"));
    QCOMPARE(stored(QStringLiteral("note")), QString());
    QCOMPARE(m_fx.log(), QStringList());
}

void TestDataGridAutosave::refusedNumbersAreNeverSaved_data()
{
    QTest::addColumn<bool>("windowManager");
    // A number the saves take as it is typed, then keys that make it no number.
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("refused");
    // How the edit ends: a key, or "click" on another cell.
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("reason");
    // The quantity the cell, the row and the database hold after the end.
    QTest::addColumn<QString>("kept");
    // The events the end raises.
    QTest::addColumn<QStringList>("events");
    const struct
    {
        const char *name;
        const char *taken;
        const char *refused;
        const char *end;
        const char *reason;
        const char *kept;
        QStringList events;
    } cases[] = {
        // Escape gives up the typing since the user's save, not what it took.
        { "cut at a refused point, then Escape", "1", ".5", "Escape", "只能输入整数", "1", {} },
        { "cut at a refused point, then a click elsewhere", "1", ".5", "click", "只能输入整数", "1", {} },
        { "longer than the column, then a click elsewhere", "999999999", "99", "click", "最多只能输入 9 位",
            "999999999", {} },
        { "taken, then Enter", "7", "", "Return", "", "7", {} },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << QString::fromLatin1(c.taken) << QString::fromLatin1(c.refused)
                << QString::fromLatin1(c.end) << QString::fromUtf8(c.reason) << QString::fromLatin1(c.kept) << c.events;
        }
    }
}

// What the user's save took of a quantity is taken with its change; what a
// refused key then made of it is in no save, the timer's or any after the
// edit ends, however it ends: the cell, the rows and the database keep the
// number the user's save took.
void TestDataGridAutosave::refusedNumbersAreNeverSaved()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, taken);
    QFETCH(QString, refused);
    QFETCH(QString, end);
    QFETCH(QString, reason);
    QFETCH(QString, kept);
    QFETCH(QStringList, events);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showOrders(Qty));
    QVERIFY(XWindows::keys({ QStringLiteral("F2"), QStringLiteral("ctrl+a") }));
    QTRY_VERIFY(openEditor());
    QVERIFY(XWindows::type(taken));
    QTRY_COMPARE(editorText(), taken);
    QVERIFY(waitForSaves());
    QCOMPARE(stored(QStringLiteral("qty")), QStringLiteral("53"));
    m_fx.eval(QStringLiteral("save()"));
    QCOMPARE(stored(QStringLiteral("qty")), taken);
    if (!refused.isEmpty()) {
        QVERIFY(XWindows::type(refused));
        QVERIFY(waitForSaves());
        QVERIFY(waitForSaves());
        QVERIFY2(hintText().startsWith(reason), qPrintable(hintText()));
        QCOMPARE(stored(QStringLiteral("qty")), taken);
    }
    QCOMPARE(m_fx.log(), QStringList(QStringLiteral("change 53>%1").arg(taken)));
    const int raised = m_fx.log().size();
    if (end == QLatin1String("click")) {
        // The click goes nowhere while the typing is refused: the editor
        // stays with it, and Escape gives it up.
        const QRect cell = m_table->visualRect(m_table->model()->index(0, Item));
        QVERIFY(XWindows::click(m_table->viewport(), cell.center()));
        QTest::qWait(300);
        QVERIFY(openEditor());
        QCOMPARE(m_table->currentColumn(), int(Qty));
        QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
    } else {
        QVERIFY(XWindows::keys({ end }));
    }
    QTRY_VERIFY(!openEditor());
    QVERIFY(waitForSaves());
    QCOMPARE(stored(QStringLiteral("qty")), kept);
    QCOMPARE(m_table->item(0, Qty)->text(), kept);
    QCOMPARE(m_fx.log().mid(raised), events);
}

void TestDataGridAutosave::cancelStaysUntilTypedAgain_data()
{
    addWindowManagerRows();
}

// A quantity of 50 refused by the application's OnCellEndEdit at Enter: the
// editor keeps it until Escape, the cell, its row and the saves keep the
// quantity from before the edit, and nothing more is asked.
void TestDataGridAutosave::cancelStaysUntilTypedAgain()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showOrders(Qty));
    QVERIFY(XWindows::keys({ QStringLiteral("F2"), QStringLiteral("ctrl+a") }));
    QTRY_VERIFY(openEditor());
    QVERIFY(XWindows::type(QStringLiteral("50")));
    QTRY_COMPARE(editorText(), QStringLiteral("50"));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_VERIFY(m_fx.log().contains(QStringLiteral("cancel 50")));
    // Refused, the editor keeps the 50 for mending; Escape gives it up.
    QTest::qWait(300);
    QCOMPARE(editorText(), QStringLiteral("50"));
    QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
    QTRY_VERIFY(!openEditor());
    QVERIFY(waitForSaves());
    QVERIFY(waitForSaves());
    QCOMPARE(stored(QStringLiteral("qty")), QStringLiteral("53"));
    QCOMPARE(m_table->item(0, Qty)->text(), QStringLiteral("53"));
    QCOMPARE(m_fx.log().count(QStringLiteral("cancel 50")), 1);
}

void TestDataGridAutosave::lookupSearchIsNeverSavedByATimer_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QString>("typed");
    // How the panel closes before the saves: "click" on empty grid space,
    // or "none" found by the search.
    QTest::addColumn<QString>("closed");
    for (bool windowManager : { false, true }) {
        const char *wm = windowManager ? "openbox" : "no window manager";
        QTest::addRow("%s, a search closed by a click", wm)
            << windowManager << QStringLiteral("bo") << QStringLiteral("click");
        QTest::addRow("%s, a search that finds nothing", wm)
            << windowManager << QStringLiteral("zzz") << QStringLiteral("none");
    }
}

// A supplier's search text, its panel closed by a click beside it or by a
// search that found nothing: no save of the timer stores it, and the row
// keeps its supplier and key.
void TestDataGridAutosave::lookupSearchIsNeverSavedByATimer()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, typed);
    QFETCH(QString, closed);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showOrders(Supplier));
    QVERIFY(XWindows::type(typed));
    QTRY_VERIFY(qobject_cast<QDropDownPanelEdit *>(openEditor()));
    auto *dropDown = qobject_cast<QDropDownPanelEdit *>(openEditor());
    QPointer<QWidget> editor = dropDown;
    QTRY_COMPARE(editorText(), typed);
    if (closed == QLatin1String("click")) {
        QTRY_VERIFY(dropDown->hasPanel());
        const QRect last = m_table->visualRect(m_table->model()->index(m_table->rowCount() - 1, Item));
        QVERIFY(XWindows::click(m_table->viewport(), QPoint(last.center().x(), last.bottom() + 40)));
    }
    QTRY_VERIFY(!dropDown->hasPanel());
    QVERIFY(waitForSaves());
    QVERIFY(waitForSaves());
    QCOMPARE(stored(QStringLiteral("supplier_id")), QStringLiteral("2"));
    QCOMPARE(stored(QStringLiteral("supplier_name")), QStringLiteral("bolt co"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.getRowData(0).supplier_name")).toString(), QStringLiteral("bolt co"));
}

void TestDataGridAutosave::lookupSearchEndsAlikeAtEveryDoor_data()
{
    QTest::addColumn<bool>("windowManager");
    // The application's rule in OnCellEndEdit: "none", "refuse" (Cancel)
    // or "pick" (it writes the supplier the text stands for into the row).
    QTest::addColumn<QString>("rule");
    // How the user leaves or saves the cell: "enter", "tab", "click" on
    // another cell, "alt+s" (the save button's key), "button" (a click on
    // it), or "question" (the application asks, and the user answers 是).
    QTest::addColumn<QString>("door");
    // What the database then holds: supplier_id and supplier_name.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    struct Rule
    {
        const char *rule;
        const char *id;
        const char *name;
    };
    // A look-up cell raises no OnCellEndEdit: no rule there changes what it takes.
    const Rule rules[] = { { "none", "", "zzz" }, { "refuse", "", "zzz" }, { "pick", "", "zzz" } };
    for (bool windowManager : { false, true }) {
        for (const Rule &r : rules) {
            for (const char *door : { "enter", "tab", "click", "alt+s", "button", "question" }) {
                QTest::addRow("%s, %s, %s", windowManager ? "openbox" : "no window manager", r.rule, door)
                    << windowManager << QString::fromLatin1(r.rule) << QString::fromLatin1(door)
                    << QString::fromLatin1(r.id) << QString::fromLatin1(r.name);
            }
        }
    }
}

// "zzz" typed over the supplier "bolt co" finds nothing: whichever way the
// user ends or saves the edit, the text is taken as the cell's text with no
// key, as leaving the edit takes it. A look-up raises no OnCellEndEdit, so
// no rule the application keeps there is asked, and the engine adds no
// refusal of its own.
void TestDataGridAutosave::lookupSearchEndsAlikeAtEveryDoor()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, rule);
    QFETCH(QString, door);
    QFETCH(QString, id);
    QFETCH(QString, name);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showOrders(Supplier, false));
    m_fx.eval(QStringLiteral("supplierRule = '%1';").arg(rule));
    QVERIFY(XWindows::type(QStringLiteral("zzz")));
    QTRY_VERIFY(qobject_cast<QDropDownPanelEdit *>(openEditor()));
    auto *dropDown = qobject_cast<QDropDownPanelEdit *>(openEditor());
    QTRY_COMPARE(editorText(), QStringLiteral("zzz"));
    QTRY_VERIFY(!dropDown->hasPanel());
    MessageBoxAnswerer answerer(QString::fromUtf8("是"));
    answerer.answerOnceActive();
    if (door == QLatin1String("enter")) {
        QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    } else if (door == QLatin1String("tab")) {
        QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    } else if (door == QLatin1String("click")) {
        const QRect cell = m_table->visualRect(m_table->model()->index(0, Item));
        QVERIFY(XWindows::click(m_table->viewport(), cell.center()));
    } else if (door == QLatin1String("alt+s")) {
        QVERIFY(XWindows::keys({ QStringLiteral("alt+s") }));
    } else if (door == QLatin1String("button")) {
        auto *button = m_form->window()->findChild<QAbstractButton *>(QStringLiteral("saveButton"));
        QVERIFY(button);
        QVERIFY(XWindows::click(button, button->rect().center()));
    } else {
        QTimer::singleShot(0, this, [this] { m_fx.eval(QStringLiteral("ask()")); });
        QTRY_COMPARE(answerer.messages().size(), 1);
    }
    if (door == QLatin1String("enter") || door == QLatin1String("tab") || door == QLatin1String("click"))
        QTRY_VERIFY(!openEditor());
    m_fx.eval(QStringLiteral("save()"));
    QTRY_VERIFY(m_fx.eval(QStringLiteral("saves")).toInt32() > 0);
    m_fx.eval(QStringLiteral("save()"));
    QCOMPARE(stored(QStringLiteral("supplier_id")), id);
    QCOMPARE(stored(QStringLiteral("supplier_name")), name);
    QCOMPARE(m_fx.log().count(QStringLiteral("end supplier zzz")), 0);
    QVERIFY2(!hintText().contains(QString::fromUtf8("还没有选定")), qPrintable(hintText()));
}

void TestDataGridAutosave::tabPicksInALookUpAsEnterDoes_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QString>("key");
    for (bool windowManager : { false, true }) {
        for (const char *key : { "Return", "Tab" }) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", key)
                << windowManager << QString::fromLatin1(key);
        }
    }
}

// "ax" typed opens the list on "axle works": Tab takes it as Enter does,
// with its key, and moves on.
void TestDataGridAutosave::tabPicksInALookUpAsEnterDoes()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, key);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showOrders(Supplier, false));
    QVERIFY(XWindows::type(QStringLiteral("ax")));
    QTRY_VERIFY(qobject_cast<QDropDownPanelEdit *>(openEditor()));
    auto *dropDown = qobject_cast<QDropDownPanelEdit *>(openEditor());
    QPointer<QWidget> editor = dropDown;
    QTRY_VERIFY(dropDown->hasPanel());
    QTRY_COMPARE(editorText(), QStringLiteral("ax"));
    QVERIFY(XWindows::keys({ key }));
    QTRY_VERIFY(!editor);
    QCOMPARE(m_table->item(0, Supplier)->text(), QStringLiteral("axle works"));
    m_fx.eval(QStringLiteral("save()"));
    QCOMPARE(stored(QStringLiteral("supplier_id")), QStringLiteral("1"));
    QCOMPARE(stored(QStringLiteral("supplier_name")), QStringLiteral("axle works"));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestDataGridAutosave test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datagridautosave.moc"
