/*
 * Exercises Control through two local subclasses. Item records each initialize call in the shared
 * list s_initialized and exposes script-facing slots and an OnPing signal. Box adds its own
 * ControlCollection so it can act as an IControlContainer. Each TestControl slot builds its own
 * controls and checks one behaviour: name binding to a wrapped QObject, deferred deletion by free,
 * duplicate-free collections, first-only owner assignment, single initialization, depth-first
 * child initialization, script value caching, script error propagation and event handler wiring.
 * Slots that read s_initialized clear it first, since every Item initialization in the process
 * appends to it.
 */
#include "core/control.h"

#include <QPointer>
#include <QScriptEngine>
#include <QtTest>

namespace {

// Shared by all Item instances and all test slots. Only the slots that compare it clear it before
// use, so initializations from earlier slots do not leak into their results.
QStringList s_initialized;

class Item : public Control
{
    Q_OBJECT
public:
    explicit Item(const QString &name) { set_Name(name); }
    // Appending the name lets a test see how many initialize calls ran and in what order.
    // Capturing isInitialized() here lets ensureInitializedRunsOnce check that the flag is still
    // false while initialize runs.
    void initialize() override
    {
        s_initialized.append(get_Name());
        initializedFlagDuringInitialize = isInitialized();
    }
    using Control::setWrappedObject;
    // Starts true, so the expected false can only come from an initialize call that actually ran.
    bool initializedFlagDuringInitialize = true;

signals:
    void OnPing(QScriptValue sender, int value);

public slots:
    // The receiver is passed along with the function, and eventsCallHandlersWithReceiverAsThis
    // checks that handlers see it as this.
    void add_Ping(QScriptValue receiver, QScriptValue function)
    {
        connectScriptEvent(SIGNAL(OnPing(QScriptValue, int)), receiver, function);
    }
    void remove_Ping(QScriptValue receiver, QScriptValue function)
    {
        disconnectScriptEvent(SIGNAL(OnPing(QScriptValue, int)), receiver, function);
    }
    // When the first argument is true, checkParameterEmpty reports an error to the calling script.
    // The early return leaves lastText empty, which scriptErrorsReachTheCallingScript expects for
    // the failing row.
    void require(const QString &text)
    {
        if (checkParameterEmpty(text.isEmpty(), QStringLiteral("text")))
            return;
        lastText = text;
    }
    // Raises two script errors in one call. The data row last error wins expects the script to
    // catch only the second message.
    void failTwice()
    {
        throwScriptError(QStringLiteral("first"));
        throwScriptError(QStringLiteral("second"));
    }

public:
    QString lastText;
};

class Box : public Item, public IControlContainer
{
    Q_OBJECT
    Q_INTERFACES(IControlContainer)
public:
    explicit Box(const QString &name)
        : Item(name)
    {
    }
    // Hands out the embedded collection so tests can fill it directly and initializeChildren can
    // walk it.
    ControlCollection *controls() override { return &m_controls; }

private:
    ControlCollection m_controls;
};

} // namespace

class TestControl : public QObject
{
    Q_OBJECT

private slots:
    void nameFollowsTheWrappedObject()
    {
        Item item(QStringLiteral("before"));
        QCOMPARE(item.get_Name(), QStringLiteral("before"));

        QObject wrapped;
        wrapped.setObjectName(QStringLiteral("inner"));
        item.setWrappedObject(&wrapped);
        // A name given before binding is not copied over.
        QCOMPARE(item.get_Name(), QStringLiteral("inner"));
        // Once bound, set_Name writes through to the wrapped object's objectName rather than to a
        // separate field.
        item.set_Name(QStringLiteral("after"));
        QCOMPARE(wrapped.objectName(), QStringLiteral("after"));
        QCOMPARE(item.get_Name(), QStringLiteral("after"));

        // A control built without a name still reports a non-null string.
        QVERIFY(!Control().get_Name().isNull());
    }

    void freeDeletesTheWrappedObjectOrTheControl()
    {
        auto *wrapped = new QObject;
        auto *child = new Item(QStringLiteral("child"));
        // child is owned by wrapped and also wraps it, so freeing child must delete wrapped, and
        // with it child through Qt parent ownership.
        child->setParent(wrapped);
        child->setWrappedObject(wrapped);
        QPointer<QObject> wrappedGuard = wrapped;
        QPointer<Item> childGuard = child;

        auto *alone = new Item(QStringLiteral("alone"));
        QPointer<Item> aloneGuard = alone;

        child->free();
        alone->free();
        QVERIFY(wrappedGuard && childGuard && aloneGuard); // deferred to the event loop
        // Runs the deleteLater requests queued by free without entering an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!wrappedGuard);
        QVERIFY(!childGuard);
        QVERIFY(!aloneGuard);
    }

    void collectionsKeepEachControlOnce()
    {
        Item a(QStringLiteral("a")), b(QStringLiteral("b")), c(QStringLiteral("c"));
        ControlCollection list;
        list.appendUnique(&a);
        list.appendUnique(&b);
        // The repeated a is skipped, and the first insertion order is kept.
        list.appendUnique(&a);
        QCOMPARE(list, (ControlCollection() << &a << &b));

        ControlCollection other;
        other << &c << &b << &c << &a;
        // Only c is new. The duplicates inside other and the entries already in list are dropped,
        // so c lands at the end.
        list.appendAllUnique(other);
        QCOMPARE(list, (ControlCollection() << &a << &b << &c));

        // The factory returns a heap collection that the caller owns.
        std::unique_ptr<ControlCollection> made(createControlCollection());
        QVERIFY(made->isEmpty());
    }

    void ownerIsSetOnlyOnce()
    {
        Item form1(QStringLiteral("f1")), form2(QStringLiteral("f2"));
        Item item(QStringLiteral("i"));
        item.setOwner(&form1);
        // Ignored, because an owner is already set.
        item.setOwner(&form2);
        QCOMPARE(item.owner(), &form1);

        Item initialized(QStringLiteral("j"));
        initialized.ensureInitialized();
        // Once the control is initialized, setOwner has no effect, even when no owner was set
        // before.
        initialized.setOwner(&form1);
        QCOMPARE(initialized.owner(), nullptr);
    }

    void ensureInitializedRunsOnce()
    {
        s_initialized.clear();
        Item item(QStringLiteral("once"));
        item.ensureInitialized();
        // The second call must not run initialize again.
        item.ensureInitialized();
        QCOMPARE(s_initialized, QStringList { "once" });
        QVERIFY(!item.initializedFlagDuringInitialize);
        QVERIFY(item.isInitialized());
    }

    void initializeChildrenDepthFirst()
    {
        s_initialized.clear();
        Box outer(QStringLiteral("outer")), inner(QStringLiteral("inner"));
        Item a(QStringLiteral("a")), b(QStringLiteral("b")), c(QStringLiteral("c"));
        *outer.controls() << &a << &inner << &c;
        *inner.controls() << &b;

        Item notContainer(QStringLiteral("plain"));
        // Passing a control that is not a container returns true and initializes nothing.
        QVERIFY(outer.initializeChildren(&notContainer));
        QVERIFY(s_initialized.isEmpty());

        // Each control in outer's list is initialized in turn, and inner's children are walked
        // right after inner, giving a, inner, b, c. outer itself is not recorded.
        QVERIFY(outer.initializeChildren(&outer));
        QCOMPARE(s_initialized, (QStringList { "a", "inner", "b", "c" }));

        // A control added to an initialised container is reached by the next walk.
        Item late(QStringLiteral("late"));
        inner.controls()->append(&late);
        s_initialized.clear();
        // Children that are already initialized are skipped, so only late is recorded.
        QVERIFY(outer.initializeChildren(&outer));
        QCOMPARE(s_initialized, QStringList { "late" });
    }

    void scriptValueIsMadeOnceWithTheEngine()
    {
        Item item(QStringLiteral("v"));
        // No script value exists without an engine.
        QVERIFY(!item.scriptValue().isValid());
        QScriptEngine engine;
        item.setEngine(&engine);
        const QScriptValue first = item.scriptValue();
        QVERIFY(first.isQObject());
        QCOMPARE(first.toQObject(), &item);
        // Later calls return the same wrapper object rather than making a new one.
        QVERIFY(item.scriptValue().strictlyEquals(first));
    }

    void scriptErrorsReachTheCallingScript_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("message");
        // The expected text is the message checkParameterEmpty builds for the parameter named
        // text.
        QTest::newRow("empty parameter") << "item.require('')" << QString::fromUtf8("参数 text 不能为空");
        QTest::newRow("given parameter") << "item.require('x')"
                                         << "";
        QTest::newRow("last error wins") << "item.failTwice()"
                                         << "second";
    }
    void scriptErrorsReachTheCallingScript()
    {
        QFETCH(QString, call);
        QFETCH(QString, message);
        QScriptEngine engine;
        Item item(QStringLiteral("e"));
        item.setEngine(&engine);
        engine.globalObject().setProperty("item", item.scriptValue());
        // The result is the caught message, or an empty string when the call throws nothing.
        const QScriptValue result = engine.evaluate("try { " + call + "; '' } catch (e) { e.message }");
        QCOMPARE(result.toString(), message);
        // lastText is set only when require succeeds, which is the row with an empty message.
        QCOMPARE(item.lastText, message.isEmpty() ? QStringLiteral("x") : QString());
    }

    void eventsCallHandlersWithReceiverAsThis()
    {
        QScriptEngine engine;
        Item item(QStringLiteral("sender"));
        item.setEngine(&engine);
        engine.globalObject().setProperty("item", item.scriptValue());
        // The handler records this.tag, the sender's Name and the value. Its first field therefore
        // shows whether the receiver became this.
        engine.evaluate("var seen = []; var receiver = { tag: 'r' };"
                        "function onPing(sender, value) { seen.push(this.tag + ':' + sender.Name + ':' + value); }"
                        "item.add_Ping(receiver, onPing);");
        emit item.OnPing(item.scriptValue(), 1);
        // Removing the handler a second time must be harmless. After removal the second emit
        // reaches no handler, so only the entry for value 1 remains.
        engine.evaluate("item.remove_Ping(receiver, onPing); item.remove_Ping(receiver, onPing);");
        emit item.OnPing(item.scriptValue(), 2);
        QCOMPARE(engine.evaluate("seen.join()").toString(), QStringLiteral("r:sender:1"));
    }

    void eventArgumentsCarryHandlerChanges()
    {
        QObject raiser;
        // Parented to raiser, so args is destroyed with it at the end of the slot.
        auto *args = new KeyDownEventArgs(&raiser);
        args->setKey(Qt::Key_F5);
        QScriptEngine engine;
        args->setEngine(&engine);
        engine.globalObject().setProperty("args", args->scriptValue());
        // The script sets Handled only if it reads back the key set from C++. Its assignment to
        // Key must leave the C++ value unchanged.
        engine.evaluate("if (args.Key == 0x01000034) args.Handled = true; args.Key = 1;");
        QVERIFY(args->get_Handled());
        QCOMPARE(args->get_Key(), int(Qt::Key_F5)); // read only for scripts
        QCOMPARE(args->parent(), &raiser);

        CloseEventArgs close;
        close.setEngine(&engine);
        engine.globalObject().setProperty("close", close.scriptValue());
        // Unlike Key, Cancel is writable from scripts.
        engine.evaluate("close.Cancel = true");
        QVERIFY(close.get_Cancel());
    }
};

QTEST_MAIN(TestControl)
#include "tst_control.moc"
