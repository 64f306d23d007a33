// Cells of a data grid filled from the real keyboard, with no click to open
// them: typed text opens a cell, Tab and Enter commit it and move on, typing
// in a read-only column finds a row, F2 opens a cell with its text. Keys go
// where X sends them, with no window manager and under openbox.
// vesk-test: xvfb

#include "grid/datagrid.h"
#include "grid/qdatagrid.h"
#include "grid/textcolumn.h"
#include "shownform.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

#include "openbox.h"
#include "xwindows.h"

class TestDataGridKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void membersTypedIn_data();
    void membersTypedIn();

private:
    ScriptFixture m_fx;
};

void TestDataGridKeys::initTestCase()
{
    if (!XWindows::available())
        QSKIP("xdotool is not installed");
    ScriptClasses::registerScriptClass<DataGrid>(&m_fx.engine, "DataGrid");
    ScriptClasses::registerScriptClass<TextColumn>(&m_fx.engine, "TextColumn");
}

void TestDataGridKeys::membersTypedIn_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

void TestDataGridKeys::membersTypedIn()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    m_fx.clearLog();
    // The members page's grid: opened by a double click, from the mouse.
    QPointer<Form> form = m_fx.newForm();
    m_fx.eval(QStringLiteral(
        "form.Width = 520; form.Height = 300;"
        "var g = new DataGrid(); g.Name = 'g'; g.IsReadOnly = false; g.EditMode = 2; g.RowSelectionMode = 0;"
        "var t = new TextColumn(); t.DataField = 'name'; g.addColumn(t);"
        "var p = new TextColumn(); p.DataField = 'phone'; g.addColumn(p);"
        "var r = new TextColumn(); r.DataField = 'grade'; r.IsReadOnly = true; g.addColumn(r);"
        "g.DataSource = [{name: 'Ann', phone: '1', grade: 'a'}, {name: 'Bob', phone: '2', grade: 'b'},"
        "  {name: 'Cid', phone: '3', grade: 'c'}];"
        "g.add_CellEndEdit(this, function(s, e) { log.push('end:' + e.Value); });"
        "g.add_Change(this, function() { log.push('change'); });"
        "form.addControl(g);"));
    auto *grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    QVERIFY(grid);
    QVERIFY(ScriptFixture::showActive(form));
    QWidget *window = form->window();
    QDataGrid *table = grid->tableWidget();
    table->setFocus();
    table->setCurrentCell(1, 0);
    // Keys are typed only once X sends them to the window.
    QVERIFY(QTest::qWaitFor([&] { return XWindows::hasKeyboard(window) && table->hasFocus(); }, 10000));

    const auto rowText = [&](int row) {
        return m_fx.eval(QStringLiteral("var d = g.getRowData(%1); d.name + ',' + d.phone + ',' + d.grade").arg(row))
            .toString();
    };
    QVERIFY(XWindows::type(QStringLiteral("Bea")));
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QVERIFY(XWindows::type(QStringLiteral("555")));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_COMPARE(rowText(1), QStringLiteral("Bea,555,b"));
    QTRY_COMPARE(table->currentColumn(), 2);
    QCOMPARE(table->currentRow(), 1);
    QCOMPARE(m_fx.log(), QStringList({ "end:Bea", "change", "end:555", "change" }));

    // The grade column is read-only: typing finds the row that starts so.
    QVERIFY(XWindows::type(QStringLiteral("c")));
    QTRY_COMPARE(table->currentRow(), 2);
    QCOMPARE(grid->get_SelectedRowIndex(), 2);
    QVERIFY(!table->indexWidget(table->currentIndex()));

    // F2 opens the phone with its text, kept for changing.
    QVERIFY(XWindows::keys({ QStringLiteral("Left"), QStringLiteral("F2") }));
    QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
    QCOMPARE(qobject_cast<QLineEdit *>(QApplication::focusWidget())->text(), QStringLiteral("3"));
    QVERIFY(XWindows::keys({ QStringLiteral("End"), QStringLiteral("9"), QStringLiteral("KP_Enter") }));
    QTRY_COMPARE(rowText(2), QStringLiteral("Cid,39,c"));
    QCOMPARE(rowText(0), QStringLiteral("Ann,1,a"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.RecordCount")).toInt32(), 3);
    delete form;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestDataGridKeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datagridkeys.moc"
