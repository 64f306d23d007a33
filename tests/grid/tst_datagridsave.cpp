// Saves while a cell of a data grid is being typed in, from the real
// keyboard (Alt+S on a button) and from a timer: a save takes the typed text
// only when Enter would take it, says why it does not, and leaves the editor
// open with its text, so the typing goes on; a save run by the edit's own
// end handler leaves that edit to the handler. With no window manager and
// under openbox.
// vesk-test: xvfb

#include "grid/datagrid.h"
#include "grid/qdatagrid.h"
#include "shownform.h"
#include "ui/uiutils.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include "openbox.h"
#include "scriptinterval.h"
#include "xwindows.h"

namespace {

// A goods grid: a name, a whole-number stock, a price and a date, one
// article, and a button that saves with Alt+S and logs the row it got.
const char *const kGoods
    = "form.Width = 620; form.Height = 300;"
      "var g = new DataGrid(); g.Name = 'g'; g.IsReadOnly = false; g.EditMode = 2; g.RowSelectionMode = 0;"
      "g.DataField = 'items';"
      "var name = new TextColumn(); name.DataField = 'name'; g.addColumn(name);"
      // NumberType.Int.
      "var stock = new NumberColumn(); stock.DataField = 'stock'; stock.NumberType = 2;"
      "g.addColumn(stock);"
      "var price = new NumberColumn(); price.DataField = 'price'; g.addColumn(price);"
      "var listed = new DateColumn(); listed.DataField = 'listed'; g.addColumn(listed);"
      "g.DataSource = [{name: 'banana', stock: 53, price: 5, listed: '2023-01-15'}];"
      "var save = new Button(); save.Name = 'save'; save.Text = 'Save Alt+&S';"
      "save.add_Click(this, function() { log.push('saved'); g.saveData(); });"
      "form.addControl(g); form.addControl(save);";

// A field of the grid's first row as the user reads it: dates as yyyy-MM-dd.
QString fieldText(ScriptFixture &fx, const QString &field)
{
    const QVariant value = fx.eval(QStringLiteral("g.getRowData(0).%1").arg(field)).toVariant();
    if (value.canConvert<QDateTime>() && value.userType() != QMetaType::QString)
        return value.toDateTime().date().toString(Qt::ISODate);
    return value.toString();
}

// The text the open editor of a cell shows; null when no editor is open.
QString editorText(QDataGrid *table)
{
    QWidget *editor = table->indexWidget(table->currentIndex());
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->text();
    if (editor) {
        if (auto *inner = editor->findChild<QLineEdit *>())
            return inner->text();
    }
    return QString();
}

QString hintText()
{
    Widget *hint = UIUtils::currentHint();
    return hint ? hint->property("Text").toString() : QString();
}

} // namespace

class TestDataGridSave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void altSTakesOnlyAcceptableTyping_data();
    void altSTakesOnlyAcceptableTyping();
    void timerSavesDoNotInterruptTyping_data();
    void timerSavesDoNotInterruptTyping();
    void saveInTheEndHandlerLeavesTheEditToIt_data();
    void saveInTheEndHandlerLeavesTheEditToIt();

private:
    // The goods form shown, the keyboard in the grid on the cell of `column`.
    bool showGoods(int column);

    ScriptFixture m_fx;
    QPointer<Form> m_form;
    DataGrid *m_grid = nullptr;
    QDataGrid *m_table = nullptr;
};

void TestDataGridSave::initTestCase()
{
    if (!XWindows::available())
        QSKIP("xdotool is not installed");
    ScriptClasses::registerClasses(&m_fx.engine);
    // A locale whose short date is all digits, as a Chinese desktop's.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

void TestDataGridSave::init()
{
    delete m_form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_fx.clearLog();
}

bool TestDataGridSave::showGoods(int column)
{
    m_form = m_fx.newForm();
    m_fx.eval(QLatin1String(kGoods));
    m_grid = qobject_cast<DataGrid *>(m_fx.eval(QStringLiteral("g")).toQObject());
    if (!m_grid || !ScriptFixture::showActive(m_form))
        return false;
    QWidget *window = m_form->window();
    m_table = m_grid->tableWidget();
    m_table->setFocus();
    m_table->setCurrentCell(0, column);
    return QTest::qWaitFor([&] { return XWindows::hasKeyboard(window) && m_table->hasFocus(); }, 10000);
}

void TestDataGridSave::altSTakesOnlyAcceptableTyping_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    // The field after the save: the typing, or the old value when refused.
    QTest::addColumn<QString>("saved");
    // What the refusal says; empty when the save takes the typing.
    QTest::addColumn<QString>("refusal");
    const struct
    {
        const char *name;
        int column;
        const char *field;
        const char *typed;
        const char *saved;
        const char *refusal;
    } cases[] = {
        { "a minus alone in the stock", 1, "stock", "-", "53", "“-”不是整数，请输入整数" },
        { "a whole stock", 1, "stock", "7", "7", "" },
        { "a point alone in the price", 2, "price", ".", "5", "“.”不是数字，请输入数字" },
        { "a minus alone in the price", 2, "price", "-", "5", "“-”不是数字，请输入数字" },
        { "a price", 2, "price", "6.5", "6.5", "" },
        { "a thirtieth of February", 3, "listed", "2023-02-30", "2023-01-15", "“2023-02-30”不是日期" },
        { "a date", 3, "listed", "2023-02-28", "2023-02-28", "" },
    };
    for (bool windowManager : { false, true }) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", c.name)
                << windowManager << c.column << QString::fromLatin1(c.field) << QString::fromLatin1(c.typed)
                << QString::fromLatin1(c.saved) << QString::fromUtf8(c.refusal);
        }
    }
}

// The cell typed in, then Alt+S: the save takes the text when Enter would,
// otherwise it keeps the old value and says why; either way the editor stays
// open with the text typed. Escape then closes it: what the save took stays
// taken, as after Enter, so the cell and the rows hold what was saved.
void TestDataGridSave::altSTakesOnlyAcceptableTyping()
{
    QFETCH(bool, windowManager);
    QFETCH(int, column);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QFETCH(QString, refusal);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showGoods(column));
    UIUtils::hideHint();

    QVERIFY(XWindows::keys({ QStringLiteral("F2"), QStringLiteral("ctrl+a") }));
    QTRY_VERIFY(m_table->indexWidget(m_table->currentIndex()));
    QPointer<QWidget> editor = m_table->indexWidget(m_table->currentIndex());
    QVERIFY(XWindows::type(typed));
    // A date edit shows the typing in its own format.
    if (qobject_cast<QLineEdit *>(editor))
        QTRY_COMPARE(editorText(m_table), typed);
    QTest::qWait(100);
    const QString shown = editorText(m_table);
    QVERIFY(XWindows::keys({ QStringLiteral("alt+s") }));
    QTRY_COMPARE(m_fx.log(), QStringList({ "saved" }));
    QCOMPARE(fieldText(m_fx, field), saved);
    if (refusal.isEmpty())
        QVERIFY2(hintText().isEmpty(), qPrintable(hintText()));
    else
        QVERIFY2(hintText().startsWith(refusal), qPrintable(hintText()));
    // The typing is where it was, in the same editor, which has the keyboard;
    // a refused date shows its parts as typed, for the user to correct.
    QCoreApplication::processEvents();
    QVERIFY(editor && m_table->indexWidget(m_table->currentIndex()) == editor);
    QCOMPARE(editorText(m_table), refusal.isEmpty() ? shown : typed);
    QVERIFY(editor->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == editor);

    QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
    QTRY_VERIFY(!m_table->indexWidget(m_table->currentIndex()));
    bool number = false;
    const double kept = saved.toDouble(&number);
    if (number)
        QCOMPARE(fieldText(m_fx, field).toDouble(), kept);
    else
        QCOMPARE(fieldText(m_fx, field), saved);
    QCOMPARE(m_fx.eval(QStringLiteral("g.saveData()[0].%1").arg(field)).toVariant(),
        m_fx.eval(QStringLiteral("g.getRowData(0).%1").arg(field)).toVariant());
}

void TestDataGridSave::timerSavesDoNotInterruptTyping_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// A script's timer saves every 700 ms while the user types a name at 250 ms
// a key: each save hands over the name from before the edit, and the
// typing goes on in the one editor to the end, which Enter stores.
void TestDataGridSave::timerSavesDoNotInterruptTyping()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showGoods(0));
    ScriptInterval timer(&m_fx);
    m_fx.eval(QStringLiteral("function saveName() { log.push(g.saveData()[0].name); }"));
    QPointer<QWidget> editor;
    QTimer watch;
    watch.setInterval(20);
    int editors = 0;
    connect(&watch, &QTimer::timeout, this, [&] {
        QWidget *open = m_table->indexWidget(m_table->currentIndex());
        if (open && open != editor) {
            editor = open;
            ++editors;
        }
    });
    watch.start();
    timer.start(QStringLiteral("saveName"), 700);
    const QString typed = QStringLiteral("hello world");
    // xdotool waits half its delay after a key's press and half after its release.
    QVERIFY(XWindows::xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("500"), typed }));
    timer.stop();
    QTRY_COMPARE(editorText(m_table), typed);
    watch.stop();
    QCOMPARE(editors, 1);
    const QStringList saves = m_fx.log();
    QVERIFY2(saves.size() >= 3, qPrintable(saves.join(QLatin1Char('|'))));
    for (const QString &name : saves)
        QCOMPARE(name, QStringLiteral("banana"));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_COMPARE(fieldText(m_fx, QStringLiteral("name")), typed);
    QCOMPARE(m_table->item(0, 0)->text(), typed);
}

void TestDataGridSave::saveInTheEndHandlerLeavesTheEditToIt_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QString>("save");
    for (bool windowManager : { false, true }) {
        const char *shown = windowManager ? "openbox" : "no window manager";
        QTest::addRow("%s, the grid's save", shown) << windowManager << QStringLiteral("g.saveData()");
        QTest::addRow("%s, the form's save", shown) << windowManager << QStringLiteral("form.saveData().items");
    }
}

// An end handler that saves and then cancels the edit: the save gives the
// row as it was, and the cancel keeps it so, the typing in the editor.
void TestDataGridSave::saveInTheEndHandlerLeavesTheEditToIt()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, save);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showGoods(0));
    m_fx.eval(QStringLiteral("g.add_CellEndEdit(this, function(s, e) {"
                             "  log.push(e.Value + ':' + %1[0].name); e.Cancel = true; });")
                  .arg(save));
    QVERIFY(XWindows::keys({ QStringLiteral("F2"), QStringLiteral("ctrl+a") }));
    QVERIFY(XWindows::type(QStringLiteral("zzz")));
    QTRY_COMPARE(editorText(m_table), QStringLiteral("zzz"));
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_COMPARE(m_fx.log(), QStringList({ "zzz:banana" }));
    // Refused, the typing stays in the editor until Escape gives it up.
    QCOMPARE(editorText(m_table), QStringLiteral("zzz"));
    QVERIFY(XWindows::keys({ QStringLiteral("Escape") }));
    QTRY_VERIFY(!m_table->indexWidget(m_table->currentIndex()));
    QCOMPARE(m_fx.log(), QStringList({ "zzz:banana" }));
    QCOMPARE(fieldText(m_fx, QStringLiteral("name")), QStringLiteral("banana"));
    QCOMPARE(m_table->item(0, 0)->text(), QStringLiteral("banana"));
    QCOMPARE(m_fx.eval(QStringLiteral("g.saveData()[0].name")).toString(), QStringLiteral("banana"));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestDataGridSave test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datagridsave.moc"
