// vesk-test: xvfb
// What a form's save takes of a field the user is typing into, with the real
// keyboard on the kiosk and under openbox, read back from an SQLite database
// the way an application stores it. A save the user makes (Ctrl+S) takes the
// typing as the focus leaving would, with the field's OnChange first, so a
// value the application derives there is saved with it. A save a timer makes
// takes nothing of the typing: no event, no word, the text left as it is,
// and the database keeps what was committed until the user ends the edit.
// A click on another field or on the save button with typing the field
// refuses keeps the keyboard in the field: the reason shows, the other field
// gets nothing and the save stores nothing; typing the field takes goes with
// the click.
#include "containers/hintbox.h"
#include "ui/uiutils.h"

#include "hintsseen.h"
#include "shownform.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include "openbox.h"
#include "xwindows.h"

namespace {

const int kPatience = 10000;

// A record of a number, a name and a day, each with something the
// application derives from it in the field's OnChange: `derived` is saved
// beside the field's value. `save()` writes the form's data, if it gave any.
const char *const kForm
    = "var db = new ClientDb(); db.DbName = path; db.DatabaseKind = 'QSQLITE';"
      "db.executeNonQuerySQL('create table t (id integer primary key, n numeric, name text, day text, derived text)');"
      "db.insert('t', ['id', 'n', 'name', 'day', 'derived'], { id: 1, n: 5, name: 'old', day: '2025-3-4', derived: "
      "'none' });"
      "form.Width = 360; form.Height = 200;"
      "var n = new NumberEdit(); n.Name = 'n'; n.DataField = 'n'; n.MaxValue = 1000; n.Value = 5;"
      "var name = new TextEdit(); name.Name = 'name'; name.DataField = 'name'; name.Top = 30; name.Value = 'old';"
      "var day = new DateEdit(); day.Name = 'day'; day.DataField = 'day'; day.Top = 60; day.Value = new Date(2025, 2, "
      "4);"
      "var other = new TextEdit(); other.Name = 'other'; other.Top = 90;"
      "var ok = new Button(); ok.Text = '保存'; ok.Top = 120; ok.ShortCut = 'Ctrl+S';"
      "form.addControl(n); form.addControl(name); form.addControl(day); form.addControl(other); form.addControl(ok);"
      "function ymd(v) { return v ? v.getFullYear() + '-' + (v.getMonth() + 1) + '-' + v.getDate() : null; }"
      "var derived = 'none', changes = 0;"
      "n.add_Change(this, function () { ++changes; derived = 'n*3=' + n.Value * 3; });"
      "name.add_Change(this, function () { ++changes; derived = 'upper=' + name.Value.toUpperCase(); });"
      "day.add_Change(this, function () { ++changes; derived = 'year=' + day.Value.getFullYear(); });"
      "var saves = 0;"
      "function save() { ++saves; var d = form.saveData(); if (d.n === undefined) return false;"
      " db.update('t', 'id', ['n', 'name', 'day', 'derived'],"
      " { id: 1, n: d.n, name: d.name, day: ymd(d.day), derived: derived }); return true; }"
      "ok.add_Click(this, save); ok.add_ShortCut(this, save);"
      "function stored() { var r = db.selectFirstRow('select n, name, day, derived from t where id = 1', []);"
      " return [r.n, r.name, r.day, r.derived].join('|'); }";

struct Typing
{
    const char *field;
    const char *typed;
    // What the database holds once the typing is taken: n|name|day|derived.
    const char *stored;
};

const Typing kTypings[] = {
    { "n", "30", "30|old|2025-3-4|n*3=90" },
    { "name", "hello", "5|hello|2025-3-4|upper=HELLO" },
    { "day", "20010203", "5|old|2001-2-3|year=2001" },
};

// Typing and a click on the control `target`: `stored` is what the database
// holds after it; empty when the field refuses the typing, and the click
// goes nowhere.
struct Click
{
    const char *field;
    const char *typed;
    const char *target;
    const char *stored;
};

const Click kClicks[] = {
    { "day", "19900230", "ok", "" },
    { "n", "5000", "other", "" },
    { "n", "5000", "ok", "" },
    { "n", "30", "ok", "30|old|2025-3-4|n*3=90" },
    { "day", "20010203", "ok", "5|old|2001-2-3|year=2001" },
};

QString hintText()
{
    Widget *hint = UIUtils::currentHint();
    return hint ? hint->property("Text").toString() : QString();
}

} // namespace

class TestFormSaveTyping : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void userSaveTakesTheTypingWithItsChange_data();
    void userSaveTakesTheTypingWithItsChange();
    void timerSaveTakesNothingTyped_data();
    void timerSaveTakesNothingTyped();
    void clickDecidesTheTyping_data();
    void clickDecidesTheTyping();

private:
    // The form shown with the keyboard in `field`, its text selected to be typed over.
    QWidget *showForm(const QString &field);
    void addRows();

    ScriptFixture m_fx;
    QTemporaryDir m_dir;
    QPointer<Form> m_form;
    int m_files = 0;
};

void TestFormSaveTyping::initTestCase()
{
    if (!XWindows::available() || !XWindows::display())
        QSKIP("needs xdotool and an X display");
    QVERIFY(m_dir.isValid());
    ScriptClasses::registerClasses(&m_fx.engine);
    // The application's timers.
    ScriptClasses::publishFunctions(&m_fx.engine);
    UIUtils::setHintBoxFactory(createHintBox);
}

void TestFormSaveTyping::cleanup()
{
    m_fx.eval(QStringLiteral("try { if (typeof ticker !== 'undefined') ticker.clearInterval(); } catch (e) {}"
                             "try { db.free(); } catch (e) {}"));
    delete m_form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    UIUtils::hideHint();
}

QWidget *TestFormSaveTyping::showForm(const QString &field)
{
    m_form = m_fx.newForm();
    const QString path = m_dir.filePath(QStringLiteral("typing%1.db").arg(++m_files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.close();
    m_fx.engine.globalObject().setProperty(QStringLiteral("path"), path);
    m_fx.eval(QString::fromUtf8(kForm));
    auto *control = qobject_cast<Widget *>(m_fx.eval(field).toQObject());
    if (!control || !ScriptFixture::showActive(m_form))
        return nullptr;
    // A date's spin box takes the keyboard itself; the other fields' line edits do.
    QWidget *edit = control->widget();
    if (!qobject_cast<QAbstractSpinBox *>(edit)) {
        if (auto *line = edit->findChild<QLineEdit *>())
            edit = line;
    }
    edit->setFocus();
    const bool ready
        = QTest::qWaitFor([&] { return XWindows::hasKeyboard(m_form->window()) && edit->hasFocus(); }, kPatience);
    if (!ready)
        return nullptr;
    // Typed over, as the user selects what is there first.
    if (!XWindows::keys({ QStringLiteral("ctrl+a") }))
        return nullptr;
    return edit;
}

void TestFormSaveTyping::addRows()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    for (bool windowManager : { false, true }) {
        for (const Typing &typing : kTypings) {
            QTest::addRow("%s, %s", windowManager ? "openbox" : "no window manager", typing.field)
                << windowManager << QString::fromLatin1(typing.field) << QString::fromLatin1(typing.typed)
                << QString::fromUtf8(typing.stored);
        }
    }
}

void TestFormSaveTyping::userSaveTakesTheTypingWithItsChange_data()
{
    addRows();
}

// Typed, then Ctrl+S with the keyboard still in the field: the field's
// OnChange comes before the save collects, so what it derives is saved with
// the value; the keyboard stays, and leaving the field raises nothing again.
void TestFormSaveTyping::userSaveTakesTheTypingWithItsChange()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QWidget *edit = showForm(field);
    QVERIFY(edit);
    QVERIFY(XWindows::type(typed));
    QVERIFY(XWindows::keys({ QStringLiteral("ctrl+s") }));
    QTRY_COMPARE(m_fx.eval(QStringLiteral("saves")).toInt32(), 1);
    QCOMPARE(m_fx.eval(QStringLiteral("stored()")).toString(), stored);
    QCOMPARE(m_fx.eval(QStringLiteral("changes")).toInt32(), 1);
    QVERIFY(edit->hasFocus());

    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_VERIFY(!edit->hasFocus());
    QCOMPARE(m_fx.eval(QStringLiteral("changes")).toInt32(), 1);
    QCOMPARE(hintText(), QString());
}

void TestFormSaveTyping::timerSaveTakesNothingTyped_data()
{
    addRows();
}

// One key every 0.4 s while the application's timer saves every 150 ms:
// between the keys the database keeps what it held, no event and no word
// comes, and the field shows just what was typed. Tab ends the edit: its
// change comes once, and the next tick stores the whole value.
void TestFormSaveTyping::timerSaveTakesNothingTyped()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QWidget *edit = showForm(field);
    QVERIFY(edit);
    const QString before = m_fx.eval(QStringLiteral("stored()")).toString();
    m_fx.eval(QStringLiteral("var ticker = setInterval(this, save, 150);"));
    HintsSeen hints;
    for (const QChar key : typed) {
        QVERIFY(XWindows::type(QString(key)));
        const int saves = m_fx.eval(QStringLiteral("saves")).toInt32();
        QTRY_VERIFY(m_fx.eval(QStringLiteral("saves")).toInt32() >= saves + 2);
        QCOMPARE(m_fx.eval(QStringLiteral("stored()")).toString(), before);
        QCOMPARE(m_fx.eval(QStringLiteral("changes")).toInt32(), 0);
        QCOMPARE(hints.texts(), QString());
        QVERIFY(edit->hasFocus());
    }
    QVERIFY(XWindows::keys({ QStringLiteral("Tab") }));
    QTRY_COMPARE(m_fx.eval(QStringLiteral("stored()")).toString(), stored);
    QCOMPARE(m_fx.eval(QStringLiteral("changes")).toInt32(), 1);
    QCOMPARE(hints.texts(), QString());
}

void TestFormSaveTyping::clickDecidesTheTyping_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("stored");
    for (bool windowManager : { false, true }) {
        for (const Click &click : kClicks) {
            QTest::addRow("%s, %s %s, click on %s", windowManager ? "openbox" : "no window manager", click.field,
                click.typed, click.target)
                << windowManager << QString::fromLatin1(click.field) << QString::fromLatin1(click.typed)
                << QString::fromLatin1(click.target) << QString::fromUtf8(click.stored);
        }
    }
}

// Typed, then a click with the real pointer. Refused: the field's reason
// shows, once; the keyboard is back in the field with the typing; a click on
// another field reaches nothing, a click on the button saves nothing, and
// the database keeps its row. Taken: the field's OnChange comes once, then the
// click's save, which stores the value with what OnChange derived.
void TestFormSaveTyping::clickDecidesTheTyping()
{
    QFETCH(bool, windowManager);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, target);
    QFETCH(QString, stored);
    RUN_UNDER_OPENBOX_IF(windowManager);
    QWidget *edit = showForm(field);
    QVERIFY(edit);
    const QString before = m_fx.eval(QStringLiteral("stored()")).toString();
    QVERIFY(XWindows::type(typed));
    const QString shown = m_fx.eval(field + QStringLiteral(".Text")).toString();
    auto *clicked = qobject_cast<Widget *>(m_fx.eval(target).toQObject());
    QVERIFY(clicked && clicked->widget());
    // The reason said at the key that made the typing refused, if any, is
    // the first seen; the click says it once more, and only once.
    const QString typingHint = hintText();
    HintsSeen hints;
    QVERIFY(XWindows::click(clicked->widget(), clicked->widget()->rect().center()));
    if (stored.isEmpty()) {
        QTRY_VERIFY(!hintText().isEmpty());
        QTRY_VERIFY(edit->hasFocus());
        QTest::qWait(300);
        QVERIFY(edit->hasFocus());
        QCOMPARE(hints.texts(), typingHint.isEmpty() ? hintText() : typingHint + QLatin1Char('\n') + hintText());
        QCOMPARE(m_fx.eval(field + QStringLiteral(".Text")).toString(), shown);
        // The button acts with the keyboard in the field, as its Alt key
        // would: its save is refused and stores nothing.
        QCOMPARE(m_fx.eval(QStringLiteral("saves")).toInt32(), target == QLatin1String("ok") ? 1 : 0);
        QCOMPARE(m_fx.eval(QStringLiteral("stored()")).toString(), before);
        QCOMPARE(m_fx.eval(QStringLiteral("changes")).toInt32(), 0);
        return;
    }
    QTRY_COMPARE(m_fx.eval(QStringLiteral("saves")).toInt32(), 1);
    QCOMPARE(m_fx.eval(QStringLiteral("stored()")).toString(), stored);
    QCOMPARE(m_fx.eval(QStringLiteral("changes")).toInt32(), 1);
    QCOMPARE(hints.texts(), QString());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestFormSaveTyping test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_formsavetyping.moc"
