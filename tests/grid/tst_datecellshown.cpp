// vesk-test: xvfb
// A date cell of a form's grid stores the date its editor shows: part of a
// date typed over a day (the year, the year and the month) shows a whole
// date, and Enter, Tab and a save by Ctrl+S with the editor still open all
// take that date, which the rows of `form.saveData()` and the database hold
// afterwards; a part typed into a date-time cell replaces that part alone,
// the minutes and seconds nobody touched staying. A typing that is no date
// is refused by each of them with its reason and never reaches the
// database, and can be mended by keys alone; Shift+Tab leaves the cell as
// Tab does. On the real keyboard and pointer, with no window manager and
// under openbox.

#include "grid/datagrid.h"
#include "grid/qdatagrid.h"
#include "ui/uiutils.h"

#include "hintsseen.h"
#include "shownform.h"

#include <QApplication>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "openbox.h"
#include "xwindows.h"

namespace {

const int kPatience = 10000;

// Deliveries with a due day and a time of arrival, bound to the form as `items`; Ctrl+S saves the
// form's data into SQLite and keeps what `form.saveData()` gave in `saved`
// ("nothing" when it gave no rows).
const char *const kDeliveries
    = "form.Width = 600; form.Height = 260;"
      "var db = new ClientDb(); db.DbName = dbPath;"
      "db.executeNonQuerySQL('create table delivery (id integer primary key, item text, due text, at text)', []);"
      "db.insert('delivery', ['id', 'item', 'due', 'at'], {id: 1, item: 'flour', due: '2025-02-03',"
      " at: '2025-01-15 10:30:45'});"
      "var g = new DataGrid(); g.Name = 'g'; g.DataField = 'items'; g.IsReadOnly = false; g.EditMode = 2;"
      " g.RowSelectionMode = 0;"
      "var item = new TextColumn(); item.DataField = 'item'; item.Width = 120; g.addColumn(item);"
      "var due = new DateColumn(); due.DataField = 'due'; due.Width = 130; g.addColumn(due);"
      "var at = new DateTimeColumn(); at.DataField = 'at'; at.Width = 170; g.addColumn(at);"
      "var note = new TextColumn(); note.DataField = 'note'; note.Width = 120; g.addColumn(note);"
      "g.DataSource = db.select('select * from delivery', []);"
      "var changes = [];"
      "due.add_Change(this, function () { changes.push('due'); });"
      "at.add_Change(this, function () { changes.push('at'); });"
      "var saved = [];"
      "var ok = new Button(); ok.Text = '保存'; ok.Top = 200; ok.ShortCut = 'Ctrl+S';"
      "ok.add_Click(this, function () { var s = form.saveData();"
      "  if (!s.items) { saved.push('nothing'); return; }"
      "  for (var i = 0; i < s.items.length; ++i) db.update('delivery', 'id', ['due', 'at'], s.items[i]);"
      "  saved.push(s.items.map(function (r) { return String(r[field]); }).join()); });"
      "form.addControl(g); form.addControl(ok);";

} // namespace

class TestDateCellShown : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cellStoresTheDateItShows_data();
    void cellStoresTheDateItShows();
    void keysOfADateCell_data();
    void keysOfADateCell();

private:
    // The deliveries shown, the keyboard in the grid on the due day of the first row.
    bool showDeliveries(int column);
    // The due day as the database holds it.
    QString inDatabase(const QString &field);
    QString editorText() const;
    // A click into the open editor that puts the cursor before the character at `position`.
    bool clickInEditor(int position);

    ScriptFixture m_fx;
    QTemporaryDir m_dir;
    QString m_dbPath;
    int m_runs = 0;
    QPointer<Form> m_form;
    QDataGrid *m_table = nullptr;
};

void TestDateCellShown::initTestCase()
{
    if (!XWindows::available() || !XWindows::display())
        QSKIP("needs xdotool and an X display");
    ScriptClasses::registerClasses(&m_fx.engine);
    QVERIFY(m_dir.isValid());
}

void TestDateCellShown::cleanup()
{
    UIUtils::hideHint();
    delete m_form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (QSqlDatabase::contains(QStringLiteral("readback")))
        QSqlDatabase::removeDatabase(QStringLiteral("readback"));
}

bool TestDateCellShown::showDeliveries(int column)
{
    // A file of its own for each run: the application's connection moves to it.
    m_dbPath = m_dir.filePath(QStringLiteral("deliveries%1.db").arg(++m_runs));
    QFile file(m_dbPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    m_fx.engine.globalObject().setProperty(QStringLiteral("dbPath"), m_dbPath);
    m_form = m_fx.newForm();
    m_fx.eval(QLatin1String(kDeliveries));
    auto *grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    if (!grid || !ScriptFixture::showActive(m_form))
        return false;
    QWidget *window = m_form->window();
    m_table = grid->tableWidget();
    if (!QTest::qWaitFor([&] { return XWindows::hasKeyboard(window); }, kPatience))
        return false;
    // The user clicks the day.
    const QModelIndex index = m_table->model()->index(0, column);
    const QRect cell = m_table->visualRect(index);
    return XWindows::click(m_table->viewport(), cell.center())
        && QTest::qWaitFor([&] { return m_table->hasFocus() && m_table->currentIndex() == index; }, kPatience);
}

QString TestDateCellShown::inDatabase(const QString &field)
{
    QSqlDatabase db = QSqlDatabase::contains(QStringLiteral("readback"))
        ? QSqlDatabase::database(QStringLiteral("readback"))
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("readback"));
    db.setDatabaseName(m_dbPath);
    if (!db.isOpen() && !db.open())
        return QStringLiteral("(no database)");
    QSqlQuery query(db);
    query.exec(QStringLiteral("select %1 from delivery where id = 1").arg(field));
    return query.next() ? query.value(0).toString() : QStringLiteral("(no row)");
}

QString TestDateCellShown::editorText() const
{
    QWidget *editor = m_table->indexWidget(m_table->currentIndex());
    QLineEdit *line = editor ? editor->findChild<QLineEdit *>() : nullptr;
    return line ? line->text() : QString();
}

void TestDateCellShown::cellStoresTheDateItShows_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QString>("field");
    // Typed over the whole day (F2, Ctrl+A), then the keys that end or save.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("doors");
    // What the editor shows before the doors; the day stored, or empty when
    // the typing is refused (with `reason`).
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("reason");
    const QString ctrlS = QStringLiteral("ctrl+s");
    const struct
    {
        const char *name;
        const char *field;
        const char *typed;
        QStringList doors;
        const char *shown;
        const char *stored;
        const char *reason;
    } cases[] = {
        { "a year and a month, Ctrl+S", "due", "2023-02", { ctrlS }, "2023-02-03", "2023-02-03", "" },
        { "a year and a month, Enter", "due", "2023-02", { QStringLiteral("Return"), ctrlS }, "2023-02-03",
            "2023-02-03", "" },
        { "a year and a month, Tab", "due", "2023-02", { QStringLiteral("Tab"), ctrlS }, "2023-02-03", "2023-02-03",
            "" },
        { "a year alone, Ctrl+S", "due", "2023", { ctrlS }, "2023-02-03", "2023-02-03", "" },
        { "a year and a month without a dash, Enter", "due", "202306", { QStringLiteral("Return"), ctrlS },
            "2023-06-03", "2023-06-03", "" },
        { "no such day, Ctrl+S", "due", "2023-02-30", { ctrlS }, "2023-02-30", "", "“2023-02-30”不是日期" },
        { "no such day, Enter", "due", "2023-02-30", { QStringLiteral("Return"), ctrlS }, "2023-02-30", "",
            "“2023-02-30”不是日期" },
        // The minutes and seconds not typed are those shown, on the screen as in the row.
        { "a day and its hour, Ctrl+S", "at", "2024-03-31 15", { ctrlS }, "2024-03-31 15:30:45", "2024-03-31 15:30:45",
            "" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << QString::fromLatin1(c.field) << QString::fromLatin1(c.typed) << c.doors
                << QString::fromLatin1(c.shown) << QString::fromLatin1(c.stored) << QString::fromUtf8(c.reason);
        }
    }
}

// 2025-02-03 with part of another date typed over it: what the editor shows
// is what every door stores (Ctrl+S used to return the rows with 2025-02-03
// and say nothing, Enter to refuse a date it showed whole).
void TestDateCellShown::cellStoresTheDateItShows()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QStringList, doors);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    QFETCH(QString, reason);
    RUN_UNDER_OPENBOX_IF(windowManager);
    const int column = field == QLatin1String("due") ? 1 : 2;
    m_fx.engine.globalObject().setProperty(QStringLiteral("field"), field);
    QVERIFY(showDeliveries(column));
    const QString before = inDatabase(field);

    QVERIFY(XWindows::keys({ QStringLiteral("F2"), QStringLiteral("ctrl+a") }));
    QTRY_VERIFY(m_table->indexWidget(m_table->currentIndex()));
    HintsSeen hints;
    QVERIFY(XWindows::type(typed));
    QTRY_COMPARE(editorText(), shown);
    for (const QString &door : doors)
        QVERIFY(XWindows::keys({ door }));
    QTRY_COMPARE(m_fx.eval(QStringLiteral("saved.length")).toInt32(), 1);

    if (stored.isEmpty()) {
        QCOMPARE(m_fx.eval(QStringLiteral("saved[0]")).toString(), QStringLiteral("nothing"));
        QCOMPARE(inDatabase(field), before);
        QVERIFY2(hints.texts().contains(reason), qPrintable(hints.texts()));
        // Still there to be put right, as typed.
        QVERIFY(m_table->indexWidget(m_table->currentIndex()));
        QCOMPARE(editorText(), shown);
        return;
    }
    QCOMPARE(m_fx.eval(QStringLiteral("saved[0]")).toString(), stored);
    QCOMPARE(inDatabase(field), stored);
    QCOMPARE(hints.texts(), QString());
    QCOMPARE(m_fx.eval(QStringLiteral("String(g.getRowData(0)[field])")).toString(), stored);
    // The cell, open or closed, shows what was stored.
    const QModelIndex cell = m_table->model()->index(0, column);
    if (m_table->indexWidget(cell))
        QCOMPARE(editorText(), stored);
    else
        QCOMPARE(cell.data().toString(), stored);
}

bool TestDateCellShown::clickInEditor(int position)
{
    QWidget *editor = m_table->indexWidget(m_table->currentIndex());
    QLineEdit *line = editor ? editor->findChild<QLineEdit *>() : nullptr;
    if (!line)
        return false;
    const QFontMetrics metrics(line->font());
    const QString text = line->text();
    // Just inside the character's left edge: the cursor goes before it.
    const int x = line->contentsRect().left() + line->textMargins().left() + 2
        + metrics.horizontalAdvance(text.left(position)) + 2;
    return XWindows::click(line, QPoint(x, line->height() / 2));
}

void TestDateCellShown::keysOfADateCell_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QString>("field");
    // Steps after F2: "@n" clicks before the n-th character of the editor's
    // text, "#…" types text, anything else is a key. Ctrl+S follows.
    QTest::addColumn<QStringList>("steps");
    // The text the editor shows once it has refused what was typed, before the mending; empty for none.
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("stored");
    // The column the keyboard is in afterwards, with the editor closed.
    QTest::addColumn<int>("columnAfter");
    const QString ctrlA = QStringLiteral("ctrl+a");
    const QString enter = QStringLiteral("Return");
    const QString end = QStringLiteral("End");
    const QString backSpace = QStringLiteral("BackSpace");
    const struct
    {
        const char *name;
        const char *field;
        QStringList steps;
        const char *refused;
        const char *stored;
        int columnAfter;
    } cases[] = {
        // A typed part replaces that part alone (it stored 15:00:00 and 10:45:00).
        { "15 over the hour of a time", "at", { QStringLiteral("@12"), QStringLiteral("#15"), enter }, "",
            "2025-01-15 15:30:45", 3 },
        { "45 over the minutes of a time", "at", { QStringLiteral("@15"), QStringLiteral("#45"), enter }, "",
            "2025-01-15 10:45:45", 3 },
        // Shift+Tab leaves backwards as Tab leaves forwards (it walked back
        // through the parts and stayed on the month).
        { "a year and a month, Shift+Tab", "due", { ctrlA, QStringLiteral("#2023-02"), QStringLiteral("shift+Tab") },
            "", "2023-02-03", 0 },
        { "a day and its hour, Shift+Tab", "at",
            { ctrlA, QStringLiteral("#2024-03-31 15"), QStringLiteral("shift+Tab") }, "", "2024-03-31 15:30:45", 1 },
        // A refused month mended by BackSpace, separators and all (it
        // stopped at "2023-0-" and gave "2023-0-20").
        { "no month mended by BackSpace", "due",
            { ctrlA, QStringLiteral("#2023-0"), enter, end, backSpace, backSpace, backSpace, QStringLiteral("#2-20"),
                enter },
            "2023-0-03", "2023-02-20", 2 },
        { "no such day of a time mended by BackSpace", "at",
            { ctrlA, QStringLiteral("#2023-02-30"), enter, end, backSpace, backSpace, backSpace, backSpace, backSpace,
                backSpace, backSpace, backSpace, backSpace, backSpace, backSpace, QStringLiteral("#28 11:00:00"),
                enter },
            "2023-02-30 10:30:45", "2023-02-28 11:00:00", 3 },
        // Refused typing stays as typed however often a door is tried again
        // (each further Tab or Enter took a part away: 15--2-, then 15--).
        { "a refused year tried at Tab, Tab, Enter and Enter", "due",
            { QStringLiteral("#15"), QStringLiteral("Tab"), QStringLiteral("Tab"), enter, enter, enter, ctrlA,
                QStringLiteral("#2024-02-03"), enter },
            "15-02-03", "2024-02-03", 2 },
        { "a refused year of a time tried at Tab, Tab, Enter and Enter", "at",
            { QStringLiteral("#15"), QStringLiteral("Tab"), QStringLiteral("Tab"), enter, enter, enter, ctrlA,
                QStringLiteral("#2024-02-03 11:00:00"), enter },
            "15-01-15 10:30:45", "2024-02-03 11:00:00", 3 },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << QString::fromLatin1(c.field) << c.steps << QString::fromLatin1(c.refused)
                << QString::fromLatin1(c.stored) << c.columnAfter;
        }
    }
}

// The keys of an open date or date-time cell: a part typed keeps the parts
// not touched, Shift+Tab leaves the cell, and BackSpace takes out any
// character, so that a refused text is put right by keys alone. What
// the cell shows is stored, and its column hears of the change as after Tab.
void TestDateCellShown::keysOfADateCell()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, field);
    QFETCH(QStringList, steps);
    QFETCH(QString, refused);
    QFETCH(QString, stored);
    QFETCH(int, columnAfter);
    RUN_UNDER_OPENBOX_IF(windowManager);
    const int column = field == QLatin1String("due") ? 1 : 2;
    m_fx.engine.globalObject().setProperty(QStringLiteral("field"), field);
    QVERIFY(showDeliveries(column));
    QVERIFY(XWindows::keys({ QStringLiteral("F2") }));
    QTRY_VERIFY(m_table->indexWidget(m_table->currentIndex()));
    const QModelIndex cell = m_table->model()->index(0, column);
    bool refusedSeen = refused.isEmpty();
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1Char('@'))) {
            QVERIFY(clickInEditor(step.mid(1).toInt()));
        } else if (step.startsWith(QLatin1Char('#'))) {
            QVERIFY(XWindows::type(step.mid(1)));
        } else {
            QVERIFY(XWindows::keys({ step }));
        }
        // The refusal shows the typing as it was, for the mending.
        if (!refusedSeen && step == QLatin1String("Return")) {
            QTRY_COMPARE(editorText(), refused);
            QVERIFY(m_table->indexWidget(cell));
            refusedSeen = true;
        } else if (refusedSeen && !refused.isEmpty() && step == QLatin1String("Return")
            && m_table->indexWidget(cell)) {
            // Tried again: the same text, still open for the mending.
            QTest::qWait(200);
            QCOMPARE(editorText(), refused);
        }
    }
    QTRY_COMPARE(m_table->currentColumn(), columnAfter);
    QTRY_VERIFY(!m_table->indexWidget(cell));
    QCOMPARE(cell.data().toString(), stored);
    QCOMPARE(m_fx.eval(QStringLiteral("changes.join()")).toString(), field);
    QVERIFY(XWindows::keys({ QStringLiteral("ctrl+s") }));
    QTRY_COMPARE(m_fx.eval(QStringLiteral("saved.length")).toInt32(), 1);
    QCOMPARE(m_fx.eval(QStringLiteral("saved[0]")).toString(), stored);
    QCOMPARE(inDatabase(field), stored);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestDateCellShown test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datecellshown.moc"
