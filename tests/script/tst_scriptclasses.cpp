// What the publication table gives every engine: the enumeration globals,
// the class constructors, and slots taking a control that accept null.

#include "core/control.h"
#include "hostscript.h"
#include "script/scriptclasses.h"

#include <QApplication>
#include <QScriptContext>
#include <QScriptable>
#include <QtTest>

namespace {

// Counts the script frames above the slot call that asks.
class FrameProbe : public QObject, protected QScriptable
{
    Q_OBJECT
public slots:
    // Walks from the context of the running slot call up through its parent contexts, so the
    // result counts this call's frame plus every script frame above it, or 0 when the slot is not
    // called from script.
    int depth()
    {
        int frames = 0;
        for (QScriptContext *frame = context(); frame; frame = frame->parentContext())
            ++frames;
        return frames;
    }
    // Lets a script read the count that ConstructionProbe recorded, so one call of nested() can
    // return both counts side by side.
    int constructed();
};

// A class made through the constructor template that counts, as it is
// given its engine, the frames of the call that makes it.
class ConstructionProbe : public Control
{
    Q_OBJECT
public:
    // Static because the script makes the instances and the test keeps no handle to them; each
    // construction overwrites it.
    static int lastDepth;
    // The base setup runs first, then the frames live in the engine at that moment are counted
    // from currentContext() upward, so the value shows how deep the `new` that made the object
    // was.
    void setEngine(QScriptEngine *engine)
    {
        Control::setEngine(engine);
        lastDepth = 0;
        for (QScriptContext *frame = engine->currentContext(); frame; frame = frame->parentContext())
            ++lastDepth;
    }
};
int ConstructionProbe::lastDepth = 0;

int FrameProbe::constructed()
{
    return ConstructionProbe::lastDepth;
}

} // namespace

// init() and cleanup() run around every row, so each row gets a fresh Host whose engine holds
// nothing from the row before.
class TestScriptClasses : public QObject
{
    Q_OBJECT

private:
    HostScript m_script;

    // Tests compare the string form of the last expression's value, for example "true", "null" or
    // "20".
    QString run(const QString &program) { return m_script.evalText(program); }

private slots:
    void init()
    {
        // The host must exist before initEngine() can be called on it through host().
        m_script.reset(new Host);
        m_script.host()->initEngine();
    }
    // Resetting with no argument drops the host, so globals a row defined do not carry over.
    void cleanup() { m_script.reset(); }

    void enumerationValues_data()
    {
        QTest::addColumn<QString>("global");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("hasGetter");
        // Each entry pairs a global with its constants and says whether the global also offers
        // get_<Name> functions; PopupMode is the only one without them.
        const struct
        {
            const char *global;
            QList<QPair<const char *, int>> values;
            bool hasGetter;
        } enumerations[] = {
            { "HAlign", { { "Left", 10 }, { "Center", 20 }, { "Right", 30 }, { "Stretch", 40 } }, true },
            { "VAlign", { { "Top", 1 }, { "Center", 2 }, { "Bottom", 3 }, { "Stretch", 4 } }, true },
            { "CursorType", { { "Arrow", 0 }, { "Hand", 1 } }, true },
            { "PopupMode", { { "MouseOver", 0 }, { "MouseDown", 1 } }, false },
            { "ChartMode", { { "Bar", 0 }, { "Pie", 1 }, { "Curve", 2 } }, true },
            { "NumberType", { { "Float", 0 }, { "PositiveFloat", 1 }, { "Int", 2 }, { "PositiveInt", 3 } }, true },
            { "SummaryKind", { { "None", 0 }, { "Sum", 1 } }, true },
            { "ColumnResizeMode", { { "Normal", 0 }, { "Fixed", 1 }, { "Stretch", 2 } }, true },
            { "CellEditMode", { { "Normal", 0 }, { "Click", 1 }, { "DoubleClick", 2 }, { "KeyDown", 3 } }, true },
            { "RowSelectionMode", { { "Single", 0 }, { "Extend", 1 }, { "NoSelect", 2 } }, true },
        };
        for (const auto &enumeration : enumerations) {
            for (const auto &value : enumeration.values) {
                // Rows are named "global.name", for example "HAlign.Center", carrying 20 and
                // hasGetter true.
                QTest::addRow("%s.%s", enumeration.global, value.first)
                    << enumeration.global << value.first << value.second << enumeration.hasGetter;
            }
        }
    }
    void enumerationValues()
    {
        QFETCH(QString, global);
        QFETCH(QString, name);
        QFETCH(int, value);
        QFETCH(bool, hasGetter);
        // For example "VAlign.Bottom", which must read as "3".
        const QString property = global + '.' + name;
        QCOMPARE(run(property), QString::number(value));
        // The getter is a function only where hasGetter is true; for PopupMode.get_MouseDown
        // typeof must give "undefined".
        QCOMPARE(run(QStringLiteral("typeof %1.get_%2").arg(global, name)),
            hasGetter ? QStringLiteral("function") : QStringLiteral("undefined"));
        if (hasGetter)
            QCOMPARE(run(QStringLiteral("%1.get_%2()").arg(global, name)), QString::number(value));
        // Read-only: an assignment leaves the constant as it was.
        run(property + QStringLiteral(" = 99"));
        // After "VAlign.Bottom = 99" the constant must still read "3".
        QCOMPARE(run(property), QString::number(value));
    }

    // The rows cover `new`, extra arguments the constructor does not use, a call without `new`,
    // and a class that is not a widget.
    void constructorsMakeTheirClass_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("className");
        QTest::newRow("new") << "new Button()"
                             << "Button";
        QTest::newRow("arguments ignored") << "new Label('x', 3)"
                                           << "Label";
        QTest::newRow("without new") << "Form()"
                                     << "Form";
        QTest::newRow("made anywhere") << "new ClientDb()"
                                       << "ClientDb";
    }
    void constructorsMakeTheirClass()
    {
        QFETCH(QString, expression);
        QFETCH(QString, className);
        // The object is kept in the script global `made` so it can be compared with a second
        // construction below.
        const QScriptValue made = m_script.eval(QStringLiteral("var made = ") + expression + QStringLiteral("; made"));
        // The constructor must hand back a wrapped QObject, not a plain script object.
        QVERIFY(made.isQObject());
        // The C++ class name must match the script name, so "new Label('x', 3)" must give a Label.
        QCOMPARE(QString::fromLatin1(made.toQObject()->metaObject()->className()), className);
        // Each call makes an object of its own, which its events pass as their sender.
        QCOMPARE(run(QStringLiteral("made === ") + expression), QStringLiteral("false"));
        // The global of that name must itself be callable as a constructor.
        QCOMPARE(run(QStringLiteral("typeof ") + className), QStringLiteral("function"));
    }

    // A script that caught "Maximum call stack size exceeded" goes on in the
    // same run: `new` must still make its objects without corrupting the
    // engine's frames, which a later error report walks.
    void constructorsAfterACaughtStackOverflow()
    {
        FrameProbe probe;
        // Exposed as the global `probe` so the script can ask for its frame depth from inside
        // nested().
        m_script.engine()->globalObject().setProperty(QStringLiteral("probe"), m_script.engine()->newQObject(&probe));
        // Registered through the same template as the built-in classes, so its setEngine sees the
        // frames of a template construction.
        ScriptClasses::registerScriptClass<ConstructionProbe>(m_script.engine(), "ConstructionProbe");
        // nested() makes four objects and returns the two counts; `before` is taken before a
        // caught stack overflow, `after` after five more calls, and last() ends the run with an
        // uncaught ReferenceError.
        const QString program = QStringLiteral(
            "function nested() {"
            "    var b = new Button(); var l = new Label(); var c = ClientDb(); new ConstructionProbe();"
            "    return [probe.depth(), probe.constructed()];"
            "}"
            "var before = nested();"
            "var overflow = '';"
            "try { (function f() { f(); })(); } catch (e) { overflow = e.message; }"
            "for (var i = 0; i < 5; i++) nested();"
            "var after = nested();"
            "(function last() { new Button(); new Form(); noSuchFunction(); })();");
        m_script.engine()->evaluate(program, QStringLiteral("overflow.js"), 1);
        // Set by the call to noSuchFunction inside last().
        QVERIFY(m_script.engine()->hasUncaughtException());
        // The message the engine gives for the overflow, with its closing period.
        QCOMPARE(m_script.global("overflow").toString(), QStringLiteral("Maximum call stack size exceeded."));
        // Both arrays are compared in string form, so neither the slot depth nor the construction
        // depth may change after the overflow and the later constructions.
        QCOMPARE(m_script.global("after").toString(), m_script.global("before").toString());
        const QStringList backtrace = m_script.engine()->uncaughtExceptionBacktrace();
        // The two top frames must be last() and the global code, so no frame left by the overflow
        // or by a construction sits between them.
        QVERIFY2(
            backtrace.value(0).startsWith(QStringLiteral("last() at overflow.js:1")), qPrintable(backtrace.join('\n')));
        QVERIFY2(backtrace.value(1).startsWith(QStringLiteral("<global>() at overflow.js:1")),
            qPrintable(backtrace.join('\n')));
        // Leaves no pending exception in the engine before cleanup() resets the host.
        m_script.engine()->clearExceptions();
    }

    void nullArgumentsAreIgnored_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("expected");
        // Counts the enumerable keys of the value, so an empty result gives "0" and a widget's
        // rectangle gives "10".
        const QString countKeys = QStringLiteral("var r = %1; var n = 0; for (var k in r) ++n; n");
        // saveData() must still work after the null add, showing the form is unharmed.
        QTest::newRow("Form.addControl(null)") << "var f = new Form(); f.addControl(null); f.saveData() !== null"
                                               << "true";
        QTest::newRow("Form.addControl(undefined)") << "new Form().addControl(undefined); 'done'"
                                                    << "done";
        QTest::newRow("Form.addControl(non-widget)") << "new Form().addControl(new ClientDb()); 'done'"
                                                     << "done";
        QTest::newRow("Form.addMenu(null)") << "new Form().addMenu(null); 'done'"
                                            << "done";
        // A null argument must not show the form.
        QTest::newRow("Form.showBottom(null)") << "var f = new Form(); f.showBottom(null); f.isFormVisible()"
                                               << "false";
        // After the null add, a lookup of a name that was never added gives null.
        QTest::newRow("VPanel.addControl(null)") << "var p = new VPanel(); p.addControl(null); p.getControl('x', true)"
                                                 << "null";
        // Removing null gives true rather than failing the call.
        QTest::newRow("HPanel.removeControl(null)") << "new HPanel().removeControl(null)"
                                                    << "true";
        QTest::newRow("Widget.add_Action(null)") << "new Button().add_Action(null); 'done'"
                                                 << "done";
        QTest::newRow("Widget.add_Action(plain object)") << "new Button().add_Action({}); 'done'"
                                                         << "done";
        QTest::newRow("UIUtils.showHint(t, null)") << "UIUtils.showHint('t', null); 'done'"
                                                   << "done";
        QTest::newRow("UIUtils.showHint(t, null, ms)") << "UIUtils.showHint('t', null, 500); 'done'"
                                                       << "done";
        QTest::newRow("UIUtils.getRect(null)") << countKeys.arg("UIUtils.getRect(null)") << "0";
        // A null control gives a screenshot whose string form is empty.
        QTest::newRow("UIUtils.getScreenShot(null)") << "String(UIUtils.getScreenShot(null, 0, 0)).length"
                                                     << "0";
        // The registration must not get in the way of a real control.
        QTest::newRow("a real control still arrives")
            << "var p = new VPanel(); var b = new Button(); b.Name = 'b'; p.addControl(b); p.getControl('b') === b"
            << "true";
        // A real widget's rectangle carries 10 keys, against 0 for null above.
        QTest::newRow("getRect of a real widget") << countKeys.arg("UIUtils.getRect(new Button())") << "10";
    }
    void nullArgumentsAreIgnored()
    {
        QFETCH(QString, program);
        QFETCH(QString, expected);
        QCOMPARE(run(program), expected);
    }
};

// Expands to a main() that runs every private slot, once per data row, with init() before and
// cleanup() after.
QTEST_MAIN(TestScriptClasses)
#include "tst_scriptclasses.moc"
