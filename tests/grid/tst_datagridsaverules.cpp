// An invoice line whose amount the application derives in the OnChange of
// qty and price, and whose note it refuses in OnCellEndEdit, typed into from
// the real keyboard with no window manager and under openbox: a key bound to
// the save, a click on the save button and a call of the save each store the
// amount the application derived, raise the end of the edit and the change
// once, and (but the click) leave the editor open; a script timer's save
// takes nothing of the typing, asks nothing and says nothing until the user
// ends the edit; a question over the open cell sees the rows as the screen
// shows them; Escape after the user's save keeps what it took, and after a
// timer's save gives the whole edit up; Shift+Tab keeps refused typing; a
// typed number is a number. The values are read back from the database.
// vesk-test: xvfb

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

// One invoice line: qty 2 at 3.5 makes 7. The application derives the
// amount in the OnChange of qty and price, refuses a note "bad" in
// OnCellEndEdit, and logs both events with the type of the value; its save
// (a button, Alt+S, a timer, or a call) writes the rows the grid returns.
const char *const kInvoice
    = "form.Width = 600; form.Height = 300;"
      "var db = new ClientDb(); db.DbName = dbPath;"
      "db.executeNonQuerySQL('create table lines (id integer primary key, note text, qty integer, price real,"
      " amount real)', []);"
      "db.insert('lines', ['id', 'note', 'qty', 'price', 'amount'], {id: 1, note: '', qty: 2, price: 3.5,"
      " amount: 7});"
      "var g = new DataGrid(); g.Name = 'g'; g.IsReadOnly = false; g.EditMode = 2; g.RowSelectionMode = 0;"
      "var note = new TextColumn(); note.DataField = 'note'; note.Width = 120; g.addColumn(note);"
      "var qty = new NumberColumn(); qty.DataField = 'qty'; qty.NumberType = 2; qty.Width = 100; g.addColumn(qty);"
      "var price = new NumberColumn(); price.DataField = 'price'; price.Width = 100; g.addColumn(price);"
      "var amount = new NumberColumn(); amount.DataField = 'amount'; amount.IsReadOnly = true; amount.Width = 100;"
      " g.addColumn(amount);"
      "var ops = new RowOperationColumn(); ops.ButtonIcons = ['delete.png']; ops.Width = 40; g.addColumn(ops);"
      "g.DataSource = db.select('select * from lines', []);"
      "var minimumQty = false;"
      "g.add_CellEndEdit(this, function (s, e) {"
      "  log.push('end ' + e.Value); if (e.Value == 'bad') e.Cancel = true;"
      "  if (minimumQty && e.Column === qty && Number(e.Value) < 10) {"
      "    QtMessageBox.show('数量至少为 10'); e.Cancel = true; } });"
      "function derive(s, e) {"
      "  log.push('change ' + e.OldValue + '>' + e.Value + ' ' + typeof e.Value);"
      "  var r = g.getRowData(e.RowIndex); g.modifyRowData(e.RowIndex, { amount: r.qty * r.price }); }"
      "qty.add_Change(this, derive); price.add_Change(this, derive);"
      "var saves = 0; var returned = null; var asked = null;"
      "function save() {"
      "  var rows = g.saveData(); returned = rows[0];"
      "  for (var i = 0; i < rows.length; ++i)"
      "    db.update('lines', 'id', ['note', 'qty', 'price', 'amount'], rows[i]);"
      "  ++saves; }"
      "function ask() { QtMessageBox.confirm('现在保存吗？'); asked = g.getRowData(0); }"
      "var button = new Button(); button.Name = 'saveButton'; button.Text = '保存 Alt+&S';"
      " button.add_Click(this, save);"
      "var main = new VPanel(); main.addControl(g); main.addControl(button); form.addControl(main);";

enum InvoiceColumn { Note, LineQty, Price, Amount, Buttons };

QString hintText()
{
    Widget *hint = UIUtils::currentHint();
    return hint ? hint->property("Text").toString() : QString();
}

} // namespace

class TestDataGridSaveRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everySaveRunsTheApplicationsRules_data();
    void everySaveRunsTheApplicationsRules();
    void timerTakesNothingOfTheTyping_data();
    void timerTakesNothingOfTheTyping();
    void cancelledTypingIsNeverSaved_data();
    void cancelledTypingIsNeverSaved();
    void questionSeesWhatTheScreenShows_data();
    void questionSeesWhatTheScreenShows();
    void escapeGivesUpWhatNoSaveTook_data();
    void escapeGivesUpWhatNoSaveTook();
    void backTabKeepsRefusedTyping_data();
    void backTabKeepsRefusedTyping();
    void typedNumbersAreNumbers_data();
    void typedNumbersAreNumbers();
    void escapeGivesUpANewRow_data();
    void escapeGivesUpANewRow();
    void timerSavesAddNoField();

private:
    void addWindowManagerRows();
    // The invoice form shown, the keyboard on the cell of `column`; no timer saves yet.
    bool showInvoice(int column);
    // Opens the current cell with its text selected, for typing over it.
    bool openForTyping();
    // Waits for two more saves: the later one ran on what is typed now.
    bool waitForSaves();
    // A field of line 1 as the database holds it, with its SQLite type: "17.5 real".
    QString storedLine(const QString &field);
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

void TestDataGridSaveRules::initTestCase()
{
    if (!XWindows::available())
        QSKIP("xdotool is not installed");
    ScriptClasses::registerClasses(&m_fx.engine);
    m_fx.engine.globalObject().setProperty(
        QStringLiteral("QtMessageBox"), m_fx.engine.newQObject(new QtMessageBox(this)));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

void TestDataGridSaveRules::init()
{
    m_fx.clearLog();
    UIUtils::hideHint();
}

void TestDataGridSaveRules::cleanup()
{
    m_autosave.stop();
    delete m_form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (QSqlDatabase::contains(QStringLiteral("readback")))
        QSqlDatabase::removeDatabase(QStringLiteral("readback"));
}

void TestDataGridSaveRules::addWindowManagerRows()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

bool TestDataGridSaveRules::showInvoice(int column)
{
    m_dbPath = m_dir.filePath(QStringLiteral("invoice%1.db").arg(++m_runs));
    QFile file(m_dbPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    m_fx.engine.globalObject().setProperty(QStringLiteral("dbPath"), m_dbPath);
    m_form = m_fx.newForm();
    m_fx.eval(QLatin1String(kInvoice));
    m_grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    if (!m_grid || !ScriptFixture::showActive(m_form))
        return false;
    QWidget *window = m_form->window();
    m_table = m_grid->tableWidget();
    m_table->setFocus();
    m_table->setCurrentCell(0, column);
    return QTest::qWaitFor([&] { return XWindows::hasKeyboard(window) && m_table->hasFocus(); }, 10000);
}

bool TestDataGridSaveRules::openForTyping()
{
    return XWindows::keys({ QStringLiteral("F2"), QStringLiteral("ctrl+a") })
        && QTest::qWaitFor([&] { return openEditor() != nullptr; }, 5000);
}

QString TestDataGridSaveRules::storedLine(const QString &field)
{
    QSqlDatabase db = QSqlDatabase::contains(QStringLiteral("readback"))
        ? QSqlDatabase::database(QStringLiteral("readback"))
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("readback"));
    db.setDatabaseName(m_dbPath);
    if (!db.isOpen() && !db.open())
        return QStringLiteral("(no database)");
    QSqlQuery query(db);
    query.exec(QStringLiteral("select %1, typeof(%1) from lines where id = 1").arg(field));
    return query.next() ? query.value(0).toString() + QLatin1Char(' ') + query.value(1).toString()
                        : QStringLiteral("(no row)");
}

bool TestDataGridSaveRules::waitForSaves()
{
    const int from = m_fx.eval(QStringLiteral("saves")).toInt32();
    return QTest::qWaitFor([&] { return m_fx.eval(QStringLiteral("saves")).toInt32() >= from + 2; }, 10000);
}

QString TestDataGridSaveRules::editorText() const
{
    QWidget *editor = openEditor();
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->text();
    return QString();
}

void TestDataGridSaveRules::everySaveRunsTheApplicationsRules_data()
{
    QTest::addColumn<bool>("windowManager");
    // How the save runs: "alt+s" (the button's key), "button" (a click on
    // it) or "call" (the application calls its save).
    QTest::addColumn<QString>("how");
    for (bool windowManager : { false, true }) {
        for (const char *how : { "alt+s", "button", "call" }) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", how)
                << windowManager << QString::fromLatin1(how);
        }
    }
}

// qty 2 becomes 5: whatever saves it stores the amount the application's
// OnChange derives (17.5), in the database and in the rows the save
// returns, after the end of the edit and the change, once each. A save from
// the keyboard leaves the editor open; Enter then raises nothing more, and
// the typing goes on.
void TestDataGridSaveRules::everySaveRunsTheApplicationsRules()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, how);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showInvoice(LineQty));
    QVERIFY(openForTyping());
    QPointer<QWidget> editor = openEditor();
    QVERIFY(XWindows::type(QStringLiteral("5")));
    QTRY_COMPARE(editorText(), QStringLiteral("5"));
    if (how == QLatin1String("call")) {
        m_fx.eval(QStringLiteral("save()"));
    } else if (how == QLatin1String("button")) {
        auto *button = m_form->window()->findChild<QAbstractButton *>(QStringLiteral("saveButton"));
        QVERIFY(button);
        QVERIFY(XWindows::click(button, button->rect().center()));
    } else {
        QVERIFY(XWindows::keys({ how }));
    }
    QTRY_VERIFY(m_fx.eval(QStringLiteral("saves")).toInt32() > 0);
    QCOMPARE(storedLine(QStringLiteral("qty")), QStringLiteral("5 integer"));
    QCOMPARE(storedLine(QStringLiteral("amount")), QStringLiteral("17.5 real"));
    QCOMPARE(m_fx.eval(QStringLiteral("returned.amount")).toNumber(), 17.5);
    const QStringList events { "end 5", "change 2>5 number" };
    QCOMPARE(m_fx.log(), events);
    if (how == QLatin1String("button"))
        return;
    QVERIFY(editor && openEditor() == editor);
    QCOMPARE(editorText(), QStringLiteral("5"));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_VERIFY(!editor);
    m_fx.eval(QStringLiteral("save()"));
    QCOMPARE(m_fx.log(), events);
    QCOMPARE(storedLine(QStringLiteral("amount")), QStringLiteral("17.5 real"));
}

void TestDataGridSaveRules::cancelledTypingIsNeverSaved_data()
{
    addWindowManagerRows();
}

// A note "bad" the application refuses in OnCellEndEdit: the user's saves
// store the note before it and ask the application once, not at every
// save; the editor keeps "bad" for the user to mend, and "bad!" is asked
// about and saved. Typed back to "bad", it is refused again without a
// question, Enter keeps it in the editor as every door does, and Escape
// gives up only that: the note the save took stays.
void TestDataGridSaveRules::cancelledTypingIsNeverSaved()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showInvoice(Note));
    QVERIFY(openForTyping());
    QPointer<QWidget> editor = openEditor();
    QVERIFY(XWindows::type(QStringLiteral("bad")));
    QTRY_COMPARE(editorText(), QStringLiteral("bad"));
    for (int save = 1; save <= 2; ++save) {
        QVERIFY(XWindows::keys({ QStringLiteral("alt+s") }));
        QTRY_COMPARE(m_fx.eval(QStringLiteral("saves")).toInt32(), save);
    }
    QCOMPARE(storedLine(QStringLiteral("note")), QStringLiteral(" text"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.getRowData(0).note")).toString(), QString());
    QCOMPARE(m_fx.log(), QStringList({ "end bad" }));
    QVERIFY(editor && openEditor() == editor);
    QVERIFY(XWindows::type(QStringLiteral("!")));
    QTRY_COMPARE(editorText(), QStringLiteral("bad!"));
    QVERIFY(XWindows::keys({ QStringLiteral("alt+s") }));
    QTRY_COMPARE(storedLine(QStringLiteral("note")), QStringLiteral("bad! text"));
    QCOMPARE(m_fx.log(), QStringList({ "end bad", "end bad!" }));
    QVERIFY(XWindows::keys({ QStringLiteral("BackSpace") }));
    QTRY_COMPARE(editorText(), QStringLiteral("bad"));
    QVERIFY(XWindows::keys({ QStringLiteral("alt+s") }));
    QTRY_COMPARE(m_fx.eval(QStringLiteral("saves")).toInt32(), 4);
    QCOMPARE(storedLine(QStringLiteral("note")), QStringLiteral("bad! text"));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTest::qWait(300);
    QVERIFY(editor && openEditor() == editor);
    QCOMPARE(editorText(), QStringLiteral("bad"));
    QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
    QTRY_VERIFY(!editor);
    m_fx.eval(QStringLiteral("save()"));
    QCOMPARE(storedLine(QStringLiteral("note")), QStringLiteral("bad! text"));
    QCOMPARE(m_table->item(0, Note)->text(), QStringLiteral("bad!"));
    QCOMPARE(m_fx.log(), QStringList({ "end bad", "end bad!" }));
}

void TestDataGridSaveRules::questionSeesWhatTheScreenShows_data()
{
    addWindowManagerRows();
}

// qty 2 typed over with 7 and the application asks a question: as it
// returns, the rows hold 7 and the amount 24.5 the screen will show; the
// typing goes on after it ("71"), and Enter stores that.
void TestDataGridSaveRules::questionSeesWhatTheScreenShows()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showInvoice(LineQty));
    QVERIFY(openForTyping());
    QPointer<QWidget> editor = openEditor();
    QVERIFY(XWindows::type(QStringLiteral("7")));
    QTRY_COMPARE(editorText(), QStringLiteral("7"));
    MessageBoxAnswerer answerer(QString::fromUtf8("否"));
    answerer.answerOnceActive();
    QTimer::singleShot(0, this, [this] { m_fx.eval(QStringLiteral("ask()")); });
    QTRY_VERIFY(m_fx.eval(QStringLiteral("asked !== null")).toBool());
    QCOMPARE(m_fx.eval(QStringLiteral("asked.qty")).toNumber(), 7.0);
    QCOMPARE(m_fx.eval(QStringLiteral("asked.amount")).toNumber(), 24.5);
    QCOMPARE(answerer.messages().size(), 1);
    QTRY_VERIFY(editor && openEditor() == editor && editor->hasFocus());
    QVERIFY(XWindows::type(QStringLiteral("1")));
    QTRY_COMPARE(editorText(), QStringLiteral("71"));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_VERIFY(!editor);
    m_fx.eval(QStringLiteral("save()"));
    QCOMPARE(storedLine(QStringLiteral("qty")), QStringLiteral("71 integer"));
    QCOMPARE(storedLine(QStringLiteral("amount")), QStringLiteral("248.5 real"));
}

void TestDataGridSaveRules::escapeGivesUpWhatNoSaveTook_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    // What saves while the cell is open: "timer" (every 150 ms) or "alt+s" (the user, once).
    QTest::addColumn<QString>("save");
    // Typed after that save, before Escape.
    QTest::addColumn<QString>("more");
    // After Escape: the cell's text, the field as stored, and the events raised.
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("events");
    const struct
    {
        const char *name;
        int column;
        const char *typed;
        const char *save;
        const char *more;
        const char *cell;
        const char *stored;
        QStringList events;
    } cases[] = {
        { "price 9 under a timer's saves", Price, "9", "timer", "", "3.50", "3.5 real", {} },
        { "price 9 and Alt+S", Price, "9", "alt+s", "", "9.00", "9 real", { "end 9", "change 3.5>9 number" } },
        { "a note zz, Alt+S, then q", Note, "zz", "alt+s", "q", "zz", "zz text", { "end zz" } },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << c.column << QString::fromLatin1(c.typed) << QString::fromLatin1(c.save)
                << QString::fromLatin1(c.more) << QString::fromLatin1(c.cell) << QString::fromLatin1(c.stored)
                << c.events;
        }
    }
}

// Escape gives up what no save of the user's took: after Alt+S only what
// was typed since, so that the screen shows what the database holds (and
// the amount the application derived stays with it); under a timer's saves,
// which take nothing, the whole edit.
void TestDataGridSaveRules::escapeGivesUpWhatNoSaveTook()
{
    QFETCH(bool, windowManager);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, save);
    QFETCH(QString, more);
    QFETCH(QString, cell);
    QFETCH(QString, stored);
    QFETCH(QStringList, events);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showInvoice(column));
    const QString field = column == Note ? QStringLiteral("note") : QStringLiteral("price");
    QVERIFY(openForTyping());
    QVERIFY(XWindows::type(typed));
    QTRY_COMPARE(editorText(), typed);
    if (save == QLatin1String("timer")) {
        m_autosave.start(QStringLiteral("save"), 150);
        QVERIFY(waitForSaves());
    } else {
        QVERIFY(XWindows::keys({ save }));
        QTRY_COMPARE(m_fx.eval(QStringLiteral("saves")).toInt32(), 1);
    }
    if (!more.isEmpty()) {
        QVERIFY(XWindows::type(more));
        QTRY_COMPARE(editorText(), typed + more);
    }
    QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
    QTRY_VERIFY(!openEditor());
    m_autosave.stop();
    m_fx.eval(QStringLiteral("save()"));
    QCOMPARE(m_table->item(0, column)->text(), cell);
    QCOMPARE(storedLine(field), stored);
    const double price = storedLine(QStringLiteral("price")).section(QLatin1Char(' '), 0, 0).toDouble();
    QCOMPARE(m_table->item(0, Amount)->text(), QString::number(price * 2, 'f', 2));
    QCOMPARE(storedLine(QStringLiteral("amount")), QStringLiteral("%1 real").arg(price * 2));
    QCOMPARE(m_fx.log(), events);
}

void TestDataGridSaveRules::backTabKeepsRefusedTyping_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");
    for (bool windowManager : { false, true }) {
        const char *wm = windowManager ? "openbox" : "no window manager";
        QTest::addRow("%s, 1.5 in a whole number", wm)
            << windowManager << int(LineQty) << QStringLiteral("1.5") << QString::fromUtf8("只能输入整数");
        QTest::addRow("%s, 7.125 in two decimals", wm)
            << windowManager << int(Price) << QStringLiteral("7.125") << QString::fromUtf8("最多只能输入 2 位小数");
    }
}

// Shift+Tab asks the rule Tab asks: refused typing keeps the cell open with
// its text and the reason, raises no end of edit and reaches no save.
void TestDataGridSaveRules::backTabKeepsRefusedTyping()
{
    QFETCH(bool, windowManager);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showInvoice(column));
    QVERIFY(openForTyping());
    QPointer<QWidget> editor = openEditor();
    QVERIFY(XWindows::type(typed));
    QTRY_COMPARE(editorText(), typed);
    UIUtils::hideHint();
    QVERIFY(XWindows::keys({ QStringLiteral("shift+Tab") }));
    QTRY_VERIFY2(hintText().startsWith(reason), qPrintable(hintText()));
    QTest::qWait(200);
    QVERIFY(editor && openEditor() == editor);
    QCOMPARE(editorText(), typed);
    QCOMPARE(m_table->currentColumn(), column);
    m_fx.eval(QStringLiteral("save()"));
    QVERIFY2(m_fx.log().isEmpty(), qPrintable(m_fx.log().join(QLatin1Char('|'))));
    QCOMPARE(storedLine(QStringLiteral("qty")), QStringLiteral("2 integer"));
    QCOMPARE(storedLine(QStringLiteral("price")), QStringLiteral("3.5 real"));
}

void TestDataGridSaveRules::typedNumbersAreNumbers_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    for (bool windowManager : { false, true }) {
        const char *wm = windowManager ? "openbox" : "no window manager";
        QTest::addRow("%s, a price", wm) << windowManager << int(Price) << QStringLiteral("42.5")
                                         << QStringLiteral("price") << QStringLiteral("42.5 real");
        QTest::addRow("%s, a whole quantity", wm) << windowManager << int(LineQty) << QStringLiteral("3")
                                                  << QStringLiteral("qty") << QStringLiteral("3 integer");
    }
}

// A typed number is a number as a loaded one is: in OnChange's e.Value, in
// the row (row.price + 1 adds), in the rows a save returns and in the
// database; a text column fed from it gets the number's own text.
void TestDataGridSaveRules::typedNumbersAreNumbers()
{
    QFETCH(bool, windowManager);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(QString, stored);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showInvoice(column));
    m_fx.eval(
        QStringLiteral("%1.add_Change(this, function (s, e) { g.modifyRowData(e.RowIndex, { note: e.Value }); });")
            .arg(field));
    QVERIFY(openForTyping());
    QVERIFY(XWindows::type(typed));
    QTRY_COMPARE(editorText(), typed);
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_VERIFY(!openEditor());
    QVERIFY2(m_fx.log().last().endsWith(QStringLiteral(" number")), qPrintable(m_fx.log().join(QLatin1Char('|'))));
    QCOMPARE(m_fx.eval(QStringLiteral("g.getRowData(0).%1 + 1").arg(field)).toNumber(), typed.toDouble() + 1);
    m_fx.eval(QStringLiteral("save()"));
    QCOMPARE(m_fx.eval(QStringLiteral("typeof returned.%1").arg(field)).toString(), QStringLiteral("number"));
    QCOMPARE(storedLine(field), stored);
    QCOMPARE(storedLine(QStringLiteral("note")), typed + QStringLiteral(" text"));
}

void TestDataGridSaveRules::escapeGivesUpANewRow_data()
{
    QTest::addColumn<bool>("windowManager");
    // "timer": saves every 150 ms take nothing; "alt+s": the user's save makes it a line.
    QTest::addColumn<QString>("save");
    for (bool windowManager : { false, true }) {
        for (const char *save : { "timer", "alt+s" }) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", save)
                << windowManager << QString::fromLatin1(save);
        }
    }
}

// Down from the last line opens a new one and 4 is typed in its qty. Under a
// timer's saves nothing of it is taken: Escape leaves a blank row without
// buttons, and the saves return the one line there was. The user's Alt+S
// makes it a line (the application derives its amount): Escape keeps it, as
// the database does, with its buttons and the total that counts it.
void TestDataGridSaveRules::escapeGivesUpANewRow()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, save);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showInvoice(LineQty));
    // A line of the invoice has its buttons; a blank one has none. The
    // application sums the amounts at each change of the grid.
    m_fx.eval(QStringLiteral("var total = 0; function sum() { total = 0; var rows = g.DataSource;"
                             "  for (var i = 0; i < rows.length; ++i) total += Number(rows[i].amount) || 0; }"
                             "sum(); g.add_Change(this, sum);"));
    QVERIFY(m_table->cellWidget(0, Buttons));
    QVERIFY(openForTyping());
    QVERIFY(XWindows::keys({ QStringLiteral("Down") }));
    QTRY_COMPARE(m_table->currentIndex().row(), 1);
    QVERIFY(openForTyping());
    QVERIFY(XWindows::type(QStringLiteral("4")));
    QTRY_COMPARE(editorText(), QStringLiteral("4"));
    const bool taken = save == QLatin1String("alt+s");
    if (taken) {
        QVERIFY(XWindows::keys({ save }));
        QTRY_COMPARE(m_fx.eval(QStringLiteral("saves")).toInt32(), 1);
        QCOMPARE(m_fx.eval(QStringLiteral("g.getRowData(1).qty")).toNumber(), 4.0);
    } else {
        m_autosave.start(QStringLiteral("save"), 150);
        QVERIFY(waitForSaves());
    }
    // Read without a save of its own: the test's call would take the typing as the user's.
    QCOMPARE(m_fx.eval(QStringLiteral("g.DataSource.length")).toInt32(), taken ? 2 : 1);
    QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
    QTRY_VERIFY(!openEditor());
    m_autosave.stop();
    QCOMPARE(m_fx.eval(QStringLiteral("var rows = g.saveData(); rows.length + ' ' + rows[0].id")).toString(),
        taken ? QStringLiteral("2 1") : QStringLiteral("1 1"));
    QCOMPARE(m_table->rowCount(), 2);
    QCOMPARE(m_table->item(1, LineQty) ? m_table->item(1, LineQty)->text() : QString(),
        taken ? QStringLiteral("4") : QString());
    QCOMPARE(m_table->cellWidget(1, Buttons) != nullptr, taken);
    QCOMPARE(m_table->item(0, Amount)->text(), QStringLiteral("7.00"));
    QCOMPARE(m_fx.eval(QStringLiteral("total")).toNumber(), 7.0);
    // The cell takes typing again.
    QVERIFY(openForTyping());
    QVERIFY(XWindows::type(QStringLiteral("3")));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_VERIFY(!openEditor());
    QCOMPARE(m_fx.eval(QStringLiteral("var rows = g.saveData(); rows.length + ' ' + rows[1].qty")).toString(),
        QStringLiteral("2 3"));
}

// A line given without a note, "vip" typed into it under a timer's saves:
// the saves return the line as it was, with no note field, and so does the
// grid after Escape.
void TestDataGridSaveRules::timerSavesAddNoField()
{
    QVERIFY(showInvoice(Note));
    m_fx.eval(QStringLiteral("g.DataSource = [{ id: 1, qty: 2, price: 3.5, amount: 7 }];"
                             "var seen = []; var plain = save;"
                             "save = function () { seen.push('note' in g.saveData()[0]); plain(); };"));
    m_table->setCurrentCell(0, Note);
    QVERIFY(openForTyping());
    m_autosave.start(QStringLiteral("save"), 150);
    QVERIFY(XWindows::type(QStringLiteral("vip")));
    QTRY_COMPARE(editorText(), QStringLiteral("vip"));
    QVERIFY(waitForSaves());
    QCOMPARE(m_fx.eval(QStringLiteral("seen.indexOf(true)")).toInt32(), -1);
    QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
    QTRY_VERIFY(!openEditor());
    QVERIFY(waitForSaves());
    QCOMPARE(m_fx.eval(QStringLiteral("var r = g.saveData()[0]; ('note' in r) + ' ' + r.qty")).toString(),
        QStringLiteral("false 2"));
    QCOMPARE(m_fx.eval(QStringLiteral("seen.indexOf(true)")).toInt32(), -1);
    QCOMPARE(m_table->item(0, Note)->text(), QString());
    QVERIFY(m_fx.log().isEmpty());
}

void TestDataGridSaveRules::timerTakesNothingOfTheTyping_data()
{
    addWindowManagerRows();
}

// qty's OnCellEndEdit refuses less than 10 with a message. The user types
// 1, 2, 5 half a second apart, then Enter, while a script timer saves every
// 150 ms: no message comes and no balloon, the editor keeps its keys, the
// database holds 2 (amount 7) until Enter, never 1 or 12, and 125 with its
// amount after it.
void TestDataGridSaveRules::timerTakesNothingOfTheTyping()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showInvoice(LineQty));
    m_fx.eval(QStringLiteral("minimumQty = true;"));
    MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
    QVERIFY(openForTyping());
    QPointer<QWidget> editor = openEditor();
    m_autosave.start(QStringLiteral("save"), 150);
    QVERIFY(waitForSaves());
    QSet<QString> storedWhileTyping;
    QStringList balloons;
    QTimer watch;
    watch.setInterval(40);
    connect(&watch, &QTimer::timeout, this, [&] {
        storedWhileTyping.insert(
            storedLine(QStringLiteral("qty")) + QLatin1Char('/') + storedLine(QStringLiteral("amount")));
        if (!hintText().isEmpty())
            balloons.append(hintText());
    });
    watch.start();
    // xdotool waits half its delay after a key's press and half after its release.
    QVERIFY(XWindows::xdotool(
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("500"), QStringLiteral("125") }));
    QTRY_COMPARE(editorText(), QStringLiteral("125"));
    QVERIFY(waitForSaves());
    watch.stop();
    QCOMPARE(answerer.messages(), QStringList());
    QCOMPARE(balloons, QStringList());
    QCOMPARE(storedWhileTyping, QSet<QString>({ QStringLiteral("2 integer/7 real") }));
    QVERIFY(editor && openEditor() == editor);
    QCOMPARE(m_fx.log(), QStringList());
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_VERIFY(!editor);
    QVERIFY(waitForSaves());
    QCOMPARE(storedLine(QStringLiteral("qty")), QStringLiteral("125 integer"));
    QCOMPARE(storedLine(QStringLiteral("amount")), QStringLiteral("437.5 real"));
    QCOMPARE(answerer.messages(), QStringList());
    QCOMPARE(m_fx.log(), QStringList({ "end 125", "change 2>125 number" }));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestDataGridSaveRules test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datagridsaverules.moc"
