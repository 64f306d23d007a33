// How an open cell's edit ends, and who may end it: an order line whose price
// the application refuses below 10 with a box of its own in OnCellEndEdit,
// typed into from the real keyboard and pointer with no window manager and
// under openbox, the database read back. A worker's messages, a timer that
// waits on an HTTP answer while the user types, and a save deferred from the
// user's own key each take only what the user's act left them.
// vesk-test: xvfb

#include "grid/datagrid.h"
#include "grid/qdatagrid.h"
#include "script/host.h"
#include "ui/form.h"
#include "ui/uiutils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "hostscript.h"
#include "localhttpserver.h"
#include "messageboxanswerer.h"
#include "openbox.h"
#include "ownprogramfolder.h"
#include "veskprogram.h"
#include "xwindows.h"

namespace {

// One order line: note, a whole-number qty and a price. The price's
// OnCellEndEdit refuses less than 10 with the application's own box; every
// end of an edit and every change is logged. save() writes the rows the grid
// returns, or nothing when it returns none.
const char *const kOrder
    = "var log = [];"
      "var db = new ClientDb(); db.DbName = dbPath;"
      "db.executeNonQuerySQL('create table lines (id integer primary key, note text, qty integer, price real)', []);"
      "db.insert('lines', ['id', 'note', 'qty', 'price'], {id: 1, note: '', qty: 2, price: 20});"
      "var form = new Form(); form.Width = 600; form.Height = 300;"
      "var g = new DataGrid(); g.Name = 'g'; g.IsReadOnly = false; g.EditMode = 2; g.RowSelectionMode = 0;"
      "var note = new TextColumn(); note.DataField = 'note'; note.Width = 120; g.addColumn(note);"
      "var qty = new NumberColumn(); qty.DataField = 'qty'; qty.NumberType = 2; qty.Width = 100; g.addColumn(qty);"
      "var price = new NumberColumn(); price.DataField = 'price'; price.Width = 100; g.addColumn(price);"
      "g.DataSource = db.select('select * from lines', []);"
      "g.add_CellEndEdit(this, function (s, e) {"
      "  log.push('end ' + e.Value);"
      "  if (e.Column === price && Number(e.Value) < 10) { QtMessageBox.show('价格至少为 10'); e.Cancel = true; } });"
      "price.add_Change(this, function (s, e) { log.push('change ' + e.OldValue + '>' + e.Value); });"
      "var saves = 0;"
      "function save() {"
      "  var rows = g.saveData();"
      "  for (var i = 0; i < rows.length; ++i) db.update('lines', 'id', ['note', 'qty', 'price'], rows[i]);"
      "  ++saves; }"
      "var deferMs = 1;"
      "function deferSave() { setTimeout(null, save, deferMs); }"
      "var button = new Button(); button.Name = 'saveButton'; button.Text = '保存 Alt+&S'; button.add_Click(this, "
      "save);"
      "var later = new Button(); later.Name = 'laterButton'; later.Text = '稍后 Alt+&D';"
      " later.add_Click(this, deferSave);"
      "var main = new VPanel(); main.addControl(g); main.addControl(button); main.addControl(later);"
      "form.addControl(main); form.showModaless();";

enum OrderColumn { Note, Qty, Price };

} // namespace

class TestEditDoors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void everyDoorDecidesTheSame_data();
    void everyDoorDecidesTheSame();
    void workerMessagesTakeNothingTyped_data();
    void workerMessagesTakeNothingTyped();
    void keysWhileATimerWaitsAreNotItsOwn_data();
    void keysWhileATimerWaitsAreNotItsOwn();
    void closedWithRefusedTypingTheProgramEnds_data();
    void closedWithRefusedTypingTheProgramEnds();
    void deferredSaveTakesWhatItsKeyLeft_data();
    void deferredSaveTakesWhatItsKeyLeft();

private:
    void addWindowManagerRows();
    // The order form shown, the keyboard on the cell of `column`.
    bool showOrder(int column);
    // Opens the current cell with its text selected, for typing over it.
    bool openForTyping();
    QString storedPrice() { return stored(QStringLiteral("price")); }
    QString stored(const QString &field);
    // Goes through a door: a key, or "click cell" / "click button".
    bool goThrough(const QString &door);
    QString editorText() const;
    QWidget *openEditor() const { return m_table->indexWidget(m_table->currentIndex()); }
    int saves() const { return m_script.eval(QStringLiteral("saves")).toInt32(); }
    QStringList log() const { return m_script.eval(QStringLiteral("log")).toVariant().toStringList(); }

    HostScript m_script;
    QTemporaryDir m_dir;
    QString m_dbPath;
    int m_runs = 0;
    QPointer<Form> m_form;
    QDataGrid *m_table = nullptr;
};

void TestEditDoors::initTestCase()
{
    if (!XWindows::available())
        QSKIP("xdotool is not installed");
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

void TestEditDoors::cleanup()
{
    // A refusal of what a case left typed answers itself.
    MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
    delete m_form;
    m_script.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (QSqlDatabase::contains(QStringLiteral("readback")))
        QSqlDatabase::removeDatabase(QStringLiteral("readback"));
}

void TestEditDoors::addWindowManagerRows()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

bool TestEditDoors::showOrder(int column)
{
    m_script.reset(new Host);
    if (!m_script.host()->initEngine())
        return false;
    m_dbPath = m_dir.filePath(QStringLiteral("order%1.db").arg(++m_runs));
    QFile file(m_dbPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    m_script.engine()->globalObject().setProperty(QStringLiteral("dbPath"), m_dbPath);
    m_script.eval(QString::fromUtf8(kOrder));
    m_form = qobject_cast<Form *>(m_script.global("form").toQObject());
    auto *grid = qobject_cast<DataGrid *>(m_script.global("g").toQObject());
    if (!m_form || !grid || !m_form->window())
        return false;
    QWidget *window = m_form->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    m_table = grid->tableWidget();
    m_table->setFocus();
    m_table->setCurrentCell(0, column);
    return QTest::qWaitFor([&] { return XWindows::hasKeyboard(window) && m_table->hasFocus(); }, 10000);
}

bool TestEditDoors::openForTyping()
{
    return XWindows::keys({ QStringLiteral("F2"), QStringLiteral("ctrl+a") })
        && QTest::qWaitFor([&] { return openEditor() != nullptr; }, 5000);
}

QString TestEditDoors::stored(const QString &field)
{
    QSqlDatabase db = QSqlDatabase::contains(QStringLiteral("readback"))
        ? QSqlDatabase::database(QStringLiteral("readback"))
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("readback"));
    db.setDatabaseName(m_dbPath);
    if (!db.isOpen() && !db.open())
        return QStringLiteral("(no database)");
    QSqlQuery query(db);
    query.exec(QStringLiteral("select %1 from lines where id = 1").arg(field));
    return query.next() ? query.value(0).toString() : QStringLiteral("(no row)");
}

QString TestEditDoors::editorText() const
{
    QWidget *editor = openEditor();
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->text();
    return QString();
}

bool TestEditDoors::goThrough(const QString &door)
{
    if (door == QLatin1String("click cell")) {
        QWidget *viewport = m_table->viewport();
        return XWindows::click(viewport, m_table->visualRect(m_table->model()->index(0, Note)).center());
    }
    if (door == QLatin1String("click button")) {
        auto *button = m_form->window()->findChild<QAbstractButton *>(QStringLiteral("saveButton"));
        return button && XWindows::click(button, button->rect().center());
    }
    return XWindows::keys({ door });
}

void TestEditDoors::everyDoorDecidesTheSame_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QString>("door");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    // What the application's box said, and whether the typing was taken.
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("taken");
    const QStringList doors { "Return", "Tab", "shift+Tab", "click cell", "click button", "alt+s" };
    for (bool windowManager : { false, true }) {
        for (const QString &door : doors) {
            // Under a window manager, the doors the window system takes part in.
            if (windowManager && !door.startsWith(QLatin1String("click")) && door != QLatin1String("alt+s"))
                continue;
            const QByteArray wm = windowManager ? "openbox" : "no window manager";
            const QByteArray name = wm + ", " + door.toUtf8();
            QTest::addRow("%s, whole number refuses 1.5", name.constData())
                << windowManager << door << int(Qty) << "1.5" << QStringList() << false;
            QTest::addRow("%s, application refuses 5", name.constData())
                << windowManager << door << int(Price) << "5" << QStringList({ QString::fromUtf8("价格至少为 10") })
                << false;
            QTest::addRow("%s, 125 is taken", name.constData())
                << windowManager << door << int(Price) << "125" << QStringList() << true;
        }
    }
}

// The same typing gives the same outcome at every door. Refused, by the
// editor or by the application's Cancel and its box (said once), the editor
// stays open on its cell with the typing and the keyboard, nothing moves and
// nothing of it is stored, also by the click on 保存. Taken, the door goes
// on, and a save then stores the typing.
void TestEditDoors::everyDoorDecidesTheSame()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, door);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QStringList, messages);
    QFETCH(bool, taken);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showOrder(column));
    MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
    answerer.answerOnceActive();
    QVERIFY(openForTyping());
    QPointer<QWidget> editor = openEditor();
    QVERIFY(XWindows::type(typed));
    QTRY_COMPARE(editorText(), typed);
    QVERIFY(goThrough(door));
    const QString field = column == Qty ? QStringLiteral("qty") : QStringLiteral("price");
    const QString before = column == Qty ? QStringLiteral("2") : QStringLiteral("20");
    if (!taken) {
        QTest::qWait(600);
        QCOMPARE(answerer.messages(), messages);
        QVERIFY(editor && openEditor() == editor);
        QCOMPARE(editorText(), typed);
        QCOMPARE(m_table->currentColumn(), column);
        QTRY_VERIFY(editor->hasFocus());
        QCOMPARE(stored(field), before);
        // The keyboard is still in the editor: the typing can be mended.
        QVERIFY(XWindows::keys({ QStringLiteral("ctrl+a") }));
        QVERIFY(XWindows::type(QStringLiteral("30")));
        QTRY_COMPARE(editorText(), QStringLiteral("30"));
        QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
        QTRY_VERIFY(!editor);
        m_script.eval(QStringLiteral("save()"));
        QCOMPARE(stored(field), QStringLiteral("30"));
        return;
    }
    QTRY_VERIFY(saves() > 0 || !editor || door == QLatin1String("alt+s"));
    m_script.eval(QStringLiteral("save()"));
    QCOMPARE(stored(field), typed);
    QCOMPARE(answerer.messages(), messages);
}

void TestEditDoors::workerMessagesTakeNothingTyped_data()
{
    addWindowManagerRows();
}

// A Thread posts every 300 ms and its OnNotify saves. 1, 2, 5 typed half a
// second apart into the price: no end of the edit is raised, no box opens,
// the database keeps 20 and the editor all three keys; Enter then ends the
// edit once and the next message's save stores 125.
void TestEditDoors::workerMessagesTakeNothingTyped()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showOrder(Price));
    MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
    QVERIFY(openForTyping());
    QPointer<QWidget> editor = openEditor();
    m_script.eval(QStringLiteral("var t = new Thread(); t.add_Notify(this, save);"
                                 "var ended = false; t.add_Terminated(this, function () { ended = true; });"
                                 "t.run('editdoors/jobs.js', 'Poster', 'post', { thread: t, count: 20, ms: 300 });"));
    QTRY_VERIFY_WITH_TIMEOUT(saves() >= 1, 5000);
    QSet<QString> storedWhileTyping;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] { storedWhileTyping.insert(storedPrice()); });
    watch.start(40);
    QVERIFY(XWindows::xdotool(
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("500"), QStringLiteral("125") }));
    QTRY_COMPARE(editorText(), QStringLiteral("125"));
    const int typed = saves();
    QTRY_VERIFY_WITH_TIMEOUT(saves() >= typed + 2, 5000);
    watch.stop();
    QCOMPARE(answerer.messages(), QStringList());
    QCOMPARE(log(), QStringList());
    QCOMPARE(storedWhileTyping, QSet<QString>({ QStringLiteral("20") }));
    QVERIFY(editor && openEditor() == editor);
    QVERIFY(XWindows::keys({ QStringLiteral("Return") }));
    QTRY_VERIFY(!editor);
    QTRY_COMPARE_WITH_TIMEOUT(storedPrice(), QStringLiteral("125"), 5000);
    QCOMPARE(log(), QStringList({ "end 125", "change 20>125" }));
    QCOMPARE(answerer.messages(), QStringList());
    // The worker ends before its engine does.
    QTRY_VERIFY_WITH_TIMEOUT(m_script.eval(QStringLiteral("ended")).toBool(), 20000);
}

void TestEditDoors::keysWhileATimerWaitsAreNotItsOwn_data()
{
    addWindowManagerRows();
}

// A timer's handler waits two seconds on an HTTP answer, then saves; the
// user types 5 into the price meanwhile. The keys are the user's, the save
// is still the timer's: it raises nothing, opens no box, stores 20, and the
// editor keeps the 5.
void TestEditDoors::keysWhileATimerWaitsAreNotItsOwn()
{
    QFETCH(bool, windowManager);
    RUN_UNDER_OPENBOX_IF(windowManager);
    LocalHttpServer server;
    LocalHttpServer::Answer slow;
    slow.body = "ok";
    slow.delayMs = 2000;
    server.answer(QStringLiteral("/slow"), slow);
    QVERIFY(showOrder(Price));
    MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
    QVERIFY(openForTyping());
    QPointer<QWidget> editor = openEditor();
    m_script.engine()->globalObject().setProperty(
        QStringLiteral("slowUrl"), QStringLiteral("http://127.0.0.1:%1/slow").arg(server.port()));
    m_script.eval(QStringLiteral("var asked = false; var tick = setInterval(null, function () {"
                                 "  tick.clearInterval(); asked = true;"
                                 "  SyncHttp.downloadFile(slowUrl, true); save(); }, 50);"));
    QTRY_VERIFY(m_script.eval(QStringLiteral("asked")).toBool());
    QVERIFY(XWindows::type(QStringLiteral("5")));
    QTRY_VERIFY_WITH_TIMEOUT(saves() == 1, 10000);
    QTest::qWait(200);
    QCOMPARE(answerer.messages(), QStringList());
    QCOMPARE(log(), QStringList());
    QCOMPARE(storedPrice(), QStringLiteral("20"));
    QVERIFY(editor && openEditor() == editor);
    QCOMPARE(editorText(), QStringLiteral("5"));
}

void TestEditDoors::deferredSaveTakesWhatItsKeyLeft_data()
{
    QTest::addColumn<bool>("windowManager");
    // The deferral of the save, and a key typed while it waits ("" for none).
    QTest::addColumn<int>("deferMs");
    QTest::addColumn<QString>("keyBetween");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("events");
    for (bool windowManager : { false, true }) {
        const char *wm = windowManager ? "openbox" : "no window manager";
        QTest::addRow("%s, 1 ms", wm) << windowManager << 1 << QString() << "125"
                                      << "125" << QStringList({ "end 125", "change 20>125" });
        QTest::addRow("%s, key while it waits", wm) << windowManager << 1500 << "7"
                                                    << "20"
                                                    << "1257" << QStringList();
    }
}

// 125 typed over 20, then Alt+D, whose handler saves from setTimeout: with
// nothing typed since, the save is the key's and stores 125 as the button's
// own save would; a key typed while it waits makes it take nothing.
void TestEditDoors::deferredSaveTakesWhatItsKeyLeft()
{
    QFETCH(bool, windowManager);
    QFETCH(int, deferMs);
    QFETCH(QString, keyBetween);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QStringList, events);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QVERIFY(showOrder(Price));
    MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
    m_script.eval(QStringLiteral("deferMs = %1;").arg(deferMs));
    QVERIFY(openForTyping());
    QVERIFY(XWindows::type(QStringLiteral("125")));
    QTRY_COMPARE(editorText(), QStringLiteral("125"));
    QVERIFY(XWindows::keys({ QStringLiteral("alt+d") }));
    if (!keyBetween.isEmpty()) {
        QVERIFY(XWindows::type(keyBetween));
        QTRY_COMPARE(editorText(), QStringLiteral("125") + keyBetween);
    }
    QTRY_VERIFY_WITH_TIMEOUT(saves() == 1, 5000);
    QCOMPARE(storedPrice(), stored);
    QCOMPARE(editorText(), shown);
    QCOMPARE(log(), events);
    QCOMPARE(answerer.messages(), QStringList());
}

void TestEditDoors::closedWithRefusedTypingTheProgramEnds_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QString>("typed");
    // On a bare X server: under openbox the driving of a second program's
    // window from here is not reliable enough to tell anything.
    QTest::addRow("refused 1.5") << false << "1.5";
    QTest::addRow("valid 7") << false << "7";
}

// The real program: its only form closed by Alt+X and the question answered
// 否 (the typing given up) ends the program, whatever the cell holds.
void TestEditDoors::closedWithRefusedTypingTheProgramEnds()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, typed);
    RUN_UNDER_OPENBOX_IF(windowManager);
    VeskProgram program;
    QVERIFY(program.isValid() && program.addFixturePackage(QStringLiteral("editdoors")));
    QVERIFY(QFile::copy(QStringLiteral(VESK_BIN_DIR "/vesk.cfg"), program.path(QStringLiteral("vesk.cfg"))));
    QProcess vesk;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), program.folder());
    vesk.setProcessEnvironment(env);
    vesk.setWorkingDirectory(program.folder());
    vesk.start(program.path(QStringLiteral("vesk")), { QStringLiteral("editdoors/close.js") });
    QVERIFY(vesk.waitForStarted());
    // The form's window, once shown: the keyboard goes to it, and to the cell.
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QProcess search;
            search.start(QStringLiteral("xdotool"),
                { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(vesk.processId()), QStringLiteral("--name"), QStringLiteral(".*") });
            search.waitForFinished();
            window = QString::fromLatin1(search.readAllStandardOutput()).split(QLatin1Char('\n')).value(0).trimmed();
            return !window.isEmpty();
        }(),
        15000);
    if (windowManager)
        QVERIFY(XWindows::xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }));
    QTest::qWait(500);
    // A click on the cell's row, as the user reaches it.
    QVERIFY(XWindows::xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("60"),
        QStringLiteral("40"), QStringLiteral("click"), QStringLiteral("1") }));
    QTest::qWait(500);
    QVERIFY(XWindows::keys({ QStringLiteral("F2"), QStringLiteral("ctrl+a") }));
    QVERIFY(XWindows::type(typed));
    QTest::qWait(300);
    QVERIFY(XWindows::keys({ QStringLiteral("alt+x") }));
    QTest::qWait(1500);
    QVERIFY(XWindows::keys({ QStringLiteral("n") }));
    const bool ended = vesk.state() == QProcess::NotRunning || vesk.waitForFinished(8000);
    if (!ended) {
        vesk.kill();
        vesk.waitForFinished();
    }
    QVERIFY2(program.log().contains(QStringLiteral("R:closing")), qPrintable(program.log()));
    QVERIFY2(ended, qPrintable(QStringLiteral("the program outlived its last window: ") + program.log().right(600)));
}

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("VESK_EDITDOORS_SUITE_FOLDER")) {
        QCoreApplication app(argc, argv);
        return runInOwnProgramFolder(
            "VESK_EDITDOORS_SUITE_FOLDER", { QStringLiteral("editdoors") }, app.arguments().mid(1));
    }
    QApplication app(argc, argv);
    TestEditDoors test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editdoors.moc"
