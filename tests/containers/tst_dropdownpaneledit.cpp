/*
 * Tests DropDownPanelEdit, a script-facing edit whose drop-down panel is built by a script "panel
 * source" object. Fixture loads kSource, publishes the edit as "edit" with "id" as its value field
 * and "name" as its text field, and adds Change and ValuePitchOn handlers that write "change" and
 * "pitch" to the script log. The source writes its own calls ("owner", "createPanel",
 * "initialize", "search:…") to the same log. Each test then drives the inner line edit with key
 * clicks and checks the order of those log entries, the panel state and the edit's Value and Text.
 */
#include "containers/dropdownpaneledit.h"
#include "containers/qdropdownpaneledit.h"
#include "containers/vpanel.h"
#include "controls/qbuttonedit.h"
#include "grid/datagrid.h"
#include "grid/textcolumn.h"
#include "messageboxanswerer.h"
#include "shownform.h"
#include "ui/qdropdownpanel.h"
#include "ui/uiutils.h"

#include <QBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

// A grid whose double click the test sees: the pick goes through it, and the
// panel source's handler writes the row back into the edit.
class PickGrid : public DataGrid
{
    Q_OBJECT
public:
    // Binds the only column to "name", so the rows of kSource show by name and the edit's "name"
    // text field matches what is seen.
    PickGrid()
    {
        auto *column = new TextColumn;
        column->set_DataField(QStringLiteral("name"));
        addColumn(column);
    }
signals:
    // kSource's createPanel connects to this signal and answers a pick by calling edit.doSelect
    // with the row's id and its padded name.
    void picked(int row, int column);
public slots:
    // Re-emits a row double click as picked, which gives the script a signal to connect to.
    void doubleClickRow(int row, int column) { emit picked(row, column); }
};

namespace {

// Registered as the global makeGrid, so script code can build grids. Each call makes a new
// PickGrid tied to the calling engine and hands the script its script value.
QScriptValue makeGrid(QScriptContext *, QScriptEngine *engine)
{
    auto *grid = new PickGrid;
    grid->setEngine(engine);
    return grid->scriptValue();
}

// The panel source of a goods look-up: a panel with a grid of the rows whose
// name starts with the typed text; a double click picks the row.
const char kSource[] = R"(
var rows = [{id: 1, name: "apple"}, {id: 2, name: "avocado"}, {id: 3, name: "banana"}];
var source = {
    set_OwningEdit: function (e) { log.push("owner"); this.edit = e; },
    createPanel: function () {
        log.push("createPanel");
        var panel = new VPanel();
        var grid = makeGrid();
        var edit = this.edit;
        grid.picked.connect(function (row) {
            var r = grid.getRowData(row);
            edit.doSelect(r.id, "  " + r.name + " ");
        });
        this.grid = grid;
        panel.addControl(grid);
        return panel;
    },
    initialize: function () { log.push("initialize"); },
    search: function (text) {
        log.push("search:" + text);
        this.grid.DataSource = rows.filter(function (r) { return r.name.indexOf(text) == 0; });
    }
};
)";

// Counts the events its filter sees after its widget stopped being a whole
// drop-down edit: from inside the widget's destruction.
int s_halfDestroyedEvents = 0;

// While QWidget's destructor runs, the QDropDownPanelEdit part is already destroyed, so the
// qobject_cast fails even though widget() still returns a pointer. Any event the filter sees in
// that window is counted.
class WatchedEdit : public DropDownPanelEdit
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (widget() && !qobject_cast<QDropDownPanelEdit *>(widget()))
            ++s_halfDestroyedEvents;
        return DropDownPanelEdit::eventFilter(watched, event);
    }
};

} // namespace

class TestDropDownPanelEdit : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // makeGrid must be global before the first createPanel call runs. The edit must be
        // published as "edit" before the handler script names it. The handlers give the log its
        // "change" and "pitch" entries.
        Fixture()
        {
            ScriptClasses::registerClasses(&script.engine);
            script.engine.globalObject().setProperty(QStringLiteral("makeGrid"), script.engine.newFunction(makeGrid));
            script.eval(QString::fromUtf8(kSource));
            edit = script.publish(new DropDownPanelEdit, QStringLiteral("edit"));
            edit->set_DataValueField(QStringLiteral("id"));
            edit->set_DataTextField(QStringLiteral("name"));
            edit->ensureInitialized();
            script.eval(QStringLiteral("edit.add_Change(null, function () { log.push('change'); });"
                                       "edit.add_ValuePitchOn(null, function () { log.push('pitch'); });"));
            auto *layout = new QVBoxLayout(&window);
            layout->addWidget(edit->widget());
            window.resize(300, 200);
            window.show();
        }
        // Key clicks go here, the line edit inside the drop-down edit, just as a user's typing
        // would.
        QLineEdit *line() const { return edit->dropDownEdit()->lineEdit(); }
        QTableWidget *table() const
        {
            // Returns null while no result grid exists, for example when the panel is closed or
            // its content held no grid.
            return edit->resultGrid() ? qobject_cast<QTableWidget *>(edit->resultGrid()->widget()) : nullptr;
        }
        // Returns -2 when there is no table. That keeps the value apart from the -1 that
        // QTableWidget reports when a table has no current row.
        int currentRow() const { return table() ? table()->currentRow() : -2; }

        ScriptFixture script;
        QWidget window;
        DropDownPanelEdit *edit;
    };

private slots:
    // An unassigned PanelSource must read as a real null. typeof gives "object" and the value is
    // falsy. After assignment, it must read back as the same script object, giving
    // "true|object|unset|true".
    void unassignedPanelSourceReadsNull()
    {
        Fixture f;
        const QString seen = f.script
                                 .eval(QStringLiteral("var e = new DropDownPanelEdit(); var v = e.PanelSource;"
                                                      "var seen = [v === null, typeof v, v ? 'set' : 'unset'];"
                                                      "e.PanelSource = source; seen.push(e.PanelSource === source);"
                                                      "seen.join('|');"))
                                 .toString();
        QCOMPARE(seen, QStringLiteral("true|object|unset|true"));
    }

    // Deleting the widget must also free the edit, as the guard shows. No event may reach the
    // filter once the widget is only half destroyed.
    void freedEditLetsGoOfItsWidgetFirst()
    {
        ScriptFixture script;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *edit = script.publish(new WatchedEdit, QStringLiteral("edit"));
        edit->ensureInitialized();
        layout->addWidget(edit->widget());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Events from setup and exposure are dropped here, so only events seen during the delete
        // are counted.
        s_halfDestroyedEvents = 0;
        QPointer<DropDownPanelEdit> guard(edit);
        delete edit->widget();
        QVERIFY(guard.isNull());
        QCOMPARE(s_halfDestroyedEvents, 0);
    }

    void typingOpensThePanelAndSearches()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.script.eval(QStringLiteral("edit.PanelSource = source;"));
        // Assigning the source only hands it the owning edit. No panel is built until the user
        // types.
        QCOMPARE(f.script.log(), QStringList(QStringLiteral("owner")));
        QVERIFY(f.script.eval(QStringLiteral("source.edit === edit")).toBool());
        f.script.clearLog();

        // The first key builds the panel and initializes it. The search then runs with the whole
        // text ("a") before Change fires.
        QTest::keyClick(f.line(), Qt::Key_A);
        QCOMPARE(f.script.log(),
            QStringList({ QStringLiteral("createPanel"), QStringLiteral("initialize"), QStringLiteral("search:a"),
                QStringLiteral("change") }));
        QVERIFY(f.edit->dropDownEdit()->hasPanel());
        QVERIFY(f.edit->dropDownEdit()->panel()->isVisible());
        QVERIFY(f.edit->panelContent());
        // "a" is a prefix of "apple" and "avocado" but not of "banana", so the grid holds 2 rows
        // and the first becomes current.
        QCOMPARE(f.table()->rowCount(), 2);
        QCOMPARE(f.currentRow(), 0);
        // Typing alone selects no value. Value reads as an empty string, not as null.
        QCOMPARE(f.script.eval(QStringLiteral("edit.Value")).toString(), QString());
        QVERIFY(!f.script.eval(QStringLiteral("edit.Value")).isNull());

        // The committed text leads to its row: "av" is the second apple-like one.
        f.script.clearLog();
        // The panel already exists, so only a new search runs. "av" leaves one row, "avocado".
        QTest::keyClick(f.line(), Qt::Key_V);
        QCOMPARE(f.script.log(), QStringList({ QStringLiteral("search:av"), QStringLiteral("change") }));
        QCOMPARE(f.table()->rowCount(), 1);

        // A search that leaves no row closes the panel; typing again reopens it.
        f.script.clearLog();
        // "avx" matches no row, so the panel and its result grid go away. The search and Change
        // still happen.
        QTest::keyClick(f.line(), Qt::Key_X);
        QVERIFY(!f.edit->dropDownEdit()->hasPanel());
        QVERIFY(!f.edit->resultGrid());
        QCOMPARE(f.script.log(), QStringList({ QStringLiteral("search:avx"), QStringLiteral("change") }));
        f.script.clearLog();
        // Backspace brings the text back to "av". Because the panel was gone, createPanel and
        // initialize run again before the search.
        QTest::keyClick(f.line(), Qt::Key_Backspace);
        QCOMPARE(f.script.log(),
            QStringList({ QStringLiteral("createPanel"), QStringLiteral("initialize"), QStringLiteral("search:av"),
                QStringLiteral("change") }));
        QVERIFY(f.edit->dropDownEdit()->hasPanel());
    }

    void upAndDownWrapAndEnterPicks()
    {
        Fixture f;
        f.script.eval(QStringLiteral("edit.PanelSource = source;"));
        QTest::keyClick(f.line(), Qt::Key_A);
        QCOMPARE(f.currentRow(), 0);
        // With two rows, Up from row 0 wraps to 1 and Down from 1 wraps to 0. Moving never changes
        // the typed text.
        const struct
        {
            Qt::Key key;
            int row;
        } moves[]
            = { { Qt::Key_Up, 1 }, { Qt::Key_Down, 0 }, { Qt::Key_Down, 1 }, { Qt::Key_Down, 0 }, { Qt::Key_Down, 1 } };
        for (const auto &move : moves) {
            QTest::keyClick(f.line(), move.key);
            QCOMPARE(f.currentRow(), move.row);
        }
        QCOMPARE(f.line()->text(), QStringLiteral("a"));

        f.script.clearLog();
        // The spy shows that Return used for a pick is consumed and never reaches the line edit as
        // returnPressed.
        QSignalSpy returns(f.line(), &QLineEdit::returnPressed);
        QTest::keyClick(f.line(), Qt::Key_Return);
        // Return picks the current row 1, "avocado" with id 2. Change is logged before
        // ValuePitchOn, and the panel closes.
        QCOMPARE(f.script.log(), QStringList({ QStringLiteral("change"), QStringLiteral("pitch") }));
        QCOMPARE(f.script.eval(QStringLiteral("edit.Value")).toInt32(), 2);
        QCOMPARE(f.script.eval(QStringLiteral("edit.Text")).toString(), QStringLiteral("avocado"));
        QVERIFY(!f.edit->dropDownEdit()->hasPanel());
        QVERIFY(!f.edit->resultGrid());
        QCOMPARE(returns.count(), 0);

        // Reopened, the grid goes to the row of the picked value.
        f.script.clearLog();
        // Return on a closed edit opens the panel without searching, so only createPanel and
        // initialize are logged. It still does not count as returnPressed.
        QTest::keyClick(f.line(), Qt::Key_Return);
        QCOMPARE(f.script.log(), QStringList({ QStringLiteral("createPanel"), QStringLiteral("initialize") }));
        QCOMPARE(returns.count(), 0);
        f.script.eval(QStringLiteral("source.grid.DataSource = rows;"));
        QTest::keyClick(f.line(), Qt::Key_Escape);
        QVERIFY(!f.edit->dropDownEdit()->hasPanel());
    }

    void cellEditorTabGivesOneEnter()
    {
        Fixture f;
        // In cell editor mode, Tab and Enter must each produce exactly one returnPressed, whether
        // or not they pick.
        f.edit->setCellEditor(true);
        f.script.eval(QStringLiteral("edit.PanelSource = source;"));
        QSignalSpy returns(f.line(), &QLineEdit::returnPressed);

        // Panel closed, text in the edit: Tab and Enter both reach the line edit once.
        f.script.eval(QStringLiteral("edit.Text = 'apple';"));
        // With the panel closed, Tab is passed on as one returnPressed.
        QTest::keyClick(f.line(), Qt::Key_Tab);
        QCOMPARE(returns.count(), 1);
        QTest::keyClick(f.line(), Qt::Key_Enter);
        QCOMPARE(returns.count(), 2);
        QVERIFY(!f.edit->dropDownEdit()->hasPanel());

        // Panel open: Tab picks as Enter does, once, and lets the grid commit.
        f.script.eval(QStringLiteral("edit.Text = '';"));
        // "b" leaves only "banana" (id 3), so the panel opens with it as the current row.
        QTest::keyClick(f.line(), Qt::Key_B);
        QVERIFY(f.edit->dropDownEdit()->hasPanel());
        f.script.clearLog();
        // Tab over the open panel picks banana once (a single "pitch"). It also adds exactly one
        // returnPressed, taking the count from 2 to 3.
        QTest::keyClick(f.line(), Qt::Key_Tab);
        QCOMPARE(f.script.log().count(QStringLiteral("pitch")), 1);
        QCOMPARE(f.script.eval(QStringLiteral("edit.Value")).toInt32(), 3);
        QCOMPARE(returns.count(), 3);

        // Enter over the open panel picks the same way.
        f.script.eval(QStringLiteral("edit.Text = '';"));
        QTest::keyClick(f.line(), Qt::Key_B);
        QVERIFY(f.edit->dropDownEdit()->hasPanel());
        f.script.clearLog();
        QTest::keyClick(f.line(), Qt::Key_Enter);
        QCOMPARE(f.script.log().count(QStringLiteral("pitch")), 1);
        QCOMPARE(f.script.eval(QStringLiteral("edit.Value")).toInt32(), 3);
        QCOMPARE(returns.count(), 4);
    }

    void panelSourcesThatBuildNoPanel_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("messages");
        // Only a source without any createPanel produces this failure message. The other rows
        // expect no message box at all.
        const QStringList failed(QString::fromUtf8("DropDownPanel::createPanel失败!"));
        QTest::newRow("no createPanel") << QStringLiteral("({})") << failed;
        // A function that returns undefined was called and answered: no failure of the call.
        QTest::newRow("createPanel returns nothing")
            << QStringLiteral("({createPanel: function () {}})") << QStringList();
        // The thrown error must not stay behind as an uncaught engine exception, as the later
        // check shows.
        QTest::newRow("createPanel throws")
            << QStringLiteral("({createPanel: function () { throw new Error('x'); }})") << QStringList();
        QTest::newRow("not a control") << QStringLiteral("({createPanel: function () { return {}; }})")
                                       << QStringList();
    }
    void panelSourcesThatBuildNoPanel()
    {
        QFETCH(QString, source);
        Fixture f;
        f.script.eval(QStringLiteral("edit.PanelSource = ") + source + QLatin1Char(';'));
        // Created before Return, so the message box that may open during panel creation is
        // answered and its text recorded.
        MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
        QTest::keyClick(f.line(), Qt::Key_Return);
        QTEST(answerer.messages(), "messages");
        // The drop-down frame still opens, but it has no content from the source.
        QVERIFY(f.edit->dropDownEdit()->hasPanel());
        QVERIFY(!f.edit->panelContent());
        QVERIFY(!f.script.engine.hasUncaughtException());
        // Nothing to move or pick in an empty frame.
        QTest::keyClick(f.line(), Qt::Key_Down);
        // Down has no row to move to, and Return closes the empty frame. The log holds only
        // "pitch", with no "change", since no value was picked.
        QTest::keyClick(f.line(), Qt::Key_Return);
        QVERIFY(!f.edit->dropDownEdit()->hasPanel());
        QCOMPARE(f.script.log(), QStringList(QStringLiteral("pitch")));
    }

    // This source hands back the same cached VPanel on every call. Closing the first panel
    // destroys that VPanel, so the second call returns a dead object and must be treated as a
    // failed createPanel.
    void cachedPanelIsACreatePanelFailure()
    {
        Fixture f;
        f.script.eval(
            QStringLiteral("var cached = {"
                           "  createPanel: function () {"
                           "    if (!this.panel) { this.panel = new VPanel(); this.panel.addControl(makeGrid()); }"
                           "    return this.panel; } };"
                           "edit.PanelSource = cached;"));
        QTest::keyClick(f.line(), Qt::Key_Return);
        QVERIFY(f.edit->resultGrid());
        QPointer<QDropDownPanel> first = f.edit->dropDownEdit()->panel();
        QTest::keyClick(f.line(), Qt::Key_Escape);
        // The panel is destroyed after a delay, so the check polls until the pointer clears.
        QTRY_VERIFY(!first);
        // Destroying the panel also leaves the script's cached reference with no live QObject.
        QVERIFY(f.script.eval(QStringLiteral("cached.panel")).toQObject() == nullptr);

        MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
        QTest::keyClick(f.line(), Qt::Key_Return);
        QCOMPARE(answerer.messages(), QStringList(QString::fromUtf8("DropDownPanel::createPanel失败!")));
        QVERIFY(!f.edit->resultGrid());
        QVERIFY(!f.edit->panelContent());
        // With no grid, Up has nothing to move and Return only closes the frame.
        QTest::keyClick(f.line(), Qt::Key_Up);
        QTest::keyClick(f.line(), Qt::Key_Return);
        QVERIFY(!f.edit->dropDownEdit()->hasPanel());
    }

    // Switching automatic sizing on or off reaches a frame that is open.
    void autoSizeReachesAnOpenPanel()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *edit = new QDropDownPanelEdit;
        edit->setFixedEditWidth(150);
        layout->addWidget(edit);
        layout->addStretch();
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Each time the panel is built, it gets a 100x50 label with zero margins as its content.
        connect(edit, &QDropDownPanelEdit::createPanel, edit, [edit] {
            auto *content = new QVBoxLayout;
            content->setContentsMargins(0, 0, 0, 0);
            auto *label = new QLabel(QStringLiteral("content"));
            label->setFixedSize(100, 50);
            content->addWidget(label);
            edit->setContentLayout(content);
        });
        // This size applies while auto size is off, giving 300x200.
        edit->setPanelSize(300, 200);
        edit->showDropDownPanel();
        QPointer<QDropDownPanel> panel = edit->panel();
        QVERIFY(panel);
        QCOMPARE(panel->size(), QSize(300, 200));

        // With auto size on, the open panel is resized in place. The expected 150x50 equals the
        // fixed edit width and the label's height.
        edit->setAutoSize(true);
        QCOMPARE(edit->panel(), panel.data());
        QCOMPARE(panel->size(), QSize(150, 50));
        // Still below the edit, its first row over the edit's last.
        QCOMPARE(panel->pos(), UIUtils::widgetGlobalRect(edit).bottomLeft());

        edit->setAutoSize(false);
        QCOMPARE(panel->size(), QSize(300, 200));
        // After deleting the panel, the auto size setting is only stored. The next
        // showDropDownPanel opens at 150x50.
        edit->deletePanel();
        // A closed edit only remembers the choice for the next opening.
        edit->setAutoSize(true);
        edit->showDropDownPanel();
        QVERIFY(edit->panel());
        QCOMPARE(edit->panel()->size(), QSize(150, 50));
    }

    // A page left takes its list with it, rather than leave it floating
    // over the page shown next; the typed text stays, nothing is picked.
    void leftPageTakesItsList()
    {
        Fixture f;
        f.script.eval(QStringLiteral("edit.PanelSource = source;"));
        QTabWidget pages;
        auto *first = new QWidget;
        (new QVBoxLayout(first))->addWidget(f.edit->widget());
        pages.addTab(first, QStringLiteral("first"));
        pages.addTab(new QLabel(QStringLiteral("second")), QStringLiteral("second"));
        pages.resize(300, 200);
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        QTest::keyClick(f.line(), Qt::Key_A);
        QPointer<QDropDownPanel> list = f.edit->dropDownEdit()->panel();
        QVERIFY(list && list->isVisible());
        f.script.clearLog();
        // Leaving the tab closes the list and drops the result grid at once. The panel object
        // itself is deleted later, hence the wait.
        pages.setCurrentIndex(1);
        QVERIFY(!f.edit->dropDownEdit()->hasPanel());
        QVERIFY(!f.edit->resultGrid());
        QVERIFY(!list || !list->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return list.isNull(); }));
        QCOMPARE(f.line()->text(), QStringLiteral("a"));
        QCOMPARE(f.script.eval(QStringLiteral("edit.Value")).toString(), QString());
        QVERIFY(!f.script.log().contains(QStringLiteral("pitch")));
        // Shown again, the edit opens its list as before.
        pages.setCurrentIndex(0);
        // Back on the first tab, one key opens a visible list again.
        QTest::keyClick(f.line(), Qt::Key_V);
        QVERIFY(f.edit->dropDownEdit()->hasPanel() && f.edit->dropDownEdit()->panel()->isVisible());
    }

    void scriptTextAndSelection()
    {
        Fixture f;
        f.script.eval(QStringLiteral("edit.PanelSource = source;"));
        // A text a script writes is a change when it differs, once.
        f.script.eval(QStringLiteral("edit.Text = 'banana'; edit.Text = 'banana';"));
        QCOMPARE(f.script.log(), QStringList({ QStringLiteral("owner"), QStringLiteral("change") }));
        f.script.clearLog();
        // Return on the closed edit opens an empty panel, so the rows are filled in by hand.
        QTest::keyClick(f.line(), Qt::Key_Return);
        f.script.eval(QStringLiteral("source.grid.DataSource = rows;"));
        // The look-up goes by the committed text when no value is selected.
        f.edit->dropDownEdit()->deletePanel();
        QVERIFY(!f.edit->resultGrid());
        // Wraps createPanel so every new panel's grid gets all rows while it is built, before the
        // edit chooses a current row.
        f.script.eval(QStringLiteral("source.createPanel = (function (make) { return function () {"
                                     "  var p = make.call(source); source.grid.DataSource = rows; return p; }; })"
                                     "(source.createPanel);"));
        QTest::keyClick(f.line(), Qt::Key_Return);
        // No value is selected yet, so the text "banana" leads to row 2.
        QCOMPARE(f.currentRow(), 2);
        // doSelect closes the panel and stores the trimmed text "apple" as the Text.
        f.script.eval(QStringLiteral("edit.doSelect(1, ' apple ');"));
        QVERIFY(!f.edit->dropDownEdit()->hasPanel());
        QCOMPARE(f.script.eval(QStringLiteral("edit.Text")).toString(), QStringLiteral("apple"));
        // ...and by the value once one is.
        f.script.eval(QStringLiteral("edit.Text = 'banana';"));
        // The text now reads "banana", but the selected value 1 leads to row 0, "apple".
        QTest::keyClick(f.line(), Qt::Key_Return);
        QCOMPARE(f.currentRow(), 0);
    }
};

QTEST_MAIN(TestDropDownPanelEdit)
#include "tst_dropdownpaneledit.moc"
