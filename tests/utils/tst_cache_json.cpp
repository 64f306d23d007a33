/*
 * Tests the static Cache store and JSON.serialize, both called from C++ and from a QScriptEngine
 * in which initTestCase publishes a Cache object and the JSON additions. The one engine lives as
 * long as the test object, so globals set in one slot stay visible in later ones. The Cache slots
 * cover the empty key, null writes, copies on read, freed objects and concurrent writers; the
 * serialize slots cover key order, number forms, failure on NaN or infinity, the depth limit and
 * cycles.
 */
#include "utils/cache.h"
#include "utils/json.h"

#include <QAtomicInt>
#include <QScriptEngine>
#include <QThread>
#include <QtTest>

#include <limits>
#include <memory>
#include <vector>

class TestCacheJson : public QObject
{
    Q_OBJECT

private:
    QScriptEngine m_engine;

private slots:
    void initTestCase()
    {
        // ScriptOwnership hands the Cache object to the engine, which deletes it when it collects
        // it.
        m_engine.globalObject().setProperty(
            QStringLiteral("Cache"), m_engine.newQObject(new Cache(), QScriptEngine::ScriptOwnership));
        JSON::publish(&m_engine);
    }

    void cacheKeys()
    {
        // The empty key reads as an empty map, and a write to the empty key below leaves it so.
        const QVariant empty = Cache::getData(QString());
        QCOMPARE(int(empty.type()), int(QVariant::Map));
        QVERIFY(empty.toMap().isEmpty());
        QVERIFY(!Cache::getData(QStringLiteral("never stored")).isValid());

        Cache::setData(QStringLiteral("k"), 1);
        // An invalid value is not stored: the earlier 1 stays.
        Cache::setData(QStringLiteral("k"), QVariant());
        QCOMPARE(Cache::getData(QStringLiteral("k")), QVariant(1));
        Cache::setData(QStringLiteral("k"), QStringLiteral("two"));
        QCOMPARE(Cache::getData(QStringLiteral("k")), QVariant(QStringLiteral("two")));

        Cache::setData(QString(), 5);
        QVERIFY(Cache::getData(QString()).toMap().isEmpty());
    }

    void cacheFromScript()
    {
        // undefined and null writes are ignored like an invalid QVariant, and the push on the
        // first read leaves the stored list at three items.
        const QScriptValue result = m_engine.evaluate(QStringLiteral(
            "Cache.setData('order', {items: [1, 2, {sku: 'A'}], total: 9.5});"
            "Cache.setData('order', undefined);"
            "Cache.setData('order', null);"
            "var first = Cache.getData('order');"
            "first.items.push(4);" // a copy: the stored value stays as it was
            "var second = Cache.getData('order');"
            "[second.items.length, second.items[2].sku, second.total, typeof Cache.getData('missing')].join(',')"));
        QVERIFY2(!m_engine.hasUncaughtException(), qPrintable(result.toString()));
        QCOMPARE(result.toString(), QStringLiteral("3,A,9.5,undefined"));
    }

    void cachedObjectFreedReadsAsNull()
    {
        QObject kept;
        kept.setObjectName(QStringLiteral("kept"));
        auto *freed = new QObject;
        m_engine.globalObject().setProperty(QStringLiteral("kept"), m_engine.newQObject(&kept));
        m_engine.globalObject().setProperty(QStringLiteral("freed"), m_engine.newQObject(freed));
        m_engine.evaluate(QStringLiteral("Cache.setData('controls', {kept: kept, freed: freed, list: [freed, 1]});"
                                         "Cache.setData('one', freed);"));
        QVERIFY(!m_engine.hasUncaughtException());
        // Once freed, the object reads back as null wherever it was stored, alone, in a map or in
        // a list; join writes null as empty text, hence kept,,,1,.
        delete freed;
        const QScriptValue result = m_engine.evaluate(
            QStringLiteral("var c = Cache.getData('controls');"
                           "[c.kept.objectName, c.freed, c.list[0], c.list[1], Cache.getData('one')].join(',')"));
        QVERIFY2(!m_engine.hasUncaughtException(), qPrintable(result.toString()));
        QCOMPARE(result.toString(), QStringLiteral("kept,,,1,"));
        // Read alone, the freed entry is a real null, not undefined.
        QCOMPARE(m_engine.evaluate(QStringLiteral("Cache.getData('one') === null")).toBool(), true);
    }

    void cacheFromSeveralThreads()
    {
        // Eight threads each write their own key and one shared key 2000 times, checking each
        // read.
        const int threadCount = 8, rounds = 2000;
        QAtomicInt failures;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back(QThread::create([t, &failures] {
                const QString own = QStringLiteral("own%1").arg(t);
                for (int i = 0; i < rounds; ++i) {
                    // The list repeats thread and round so a reader can check that the map it got
                    // is whole.
                    const QVariantMap value { { "thread", t }, { "round", i }, { "list", QVariantList { t, i } } };
                    Cache::setData(own, value);
                    Cache::setData(QStringLiteral("shared"), value);
                    if (Cache::getData(own).toMap() != value)
                        failures.ref();
                    const QVariantMap shared = Cache::getData(QStringLiteral("shared")).toMap();
                    const QVariantList list = shared.value("list").toList();
                    // The shared value must read whole: its list matches its own thread and round,
                    // never a mix of two writers.
                    if (list.size() != 2 || list[0] != shared.value("thread") || list[1] != shared.value("round"))
                        failures.ref();
                }
            }));
        }
        for (auto &thread : threads)
            thread->start();
        for (auto &thread : threads)
            QVERIFY(thread->wait(60000));
        QCOMPARE(failures.loadRelaxed(), 0);
        // Each thread's last write, round 1999, is what remains under its own key.
        for (int t = 0; t < threadCount; ++t)
            QCOMPARE(Cache::getData(QStringLiteral("own%1").arg(t)).toMap().value("round").toInt(), rounds - 1);
    }

    void serialize_data()
    {
        QTest::addColumn<QVariantMap>("object");
        QTest::addColumn<QString>("expected");
        // Inner keys z, a, m come out as a, m, z; an invalid QVariant is written as null and an
        // empty map as {}.
        const QVariantMap inner { { "z", true }, { "a", QVariant() }, { "m", QVariantMap {} } };
        QTest::newRow("nested, keys ascending at every level")
            << QVariantMap { { "list", QVariantList { 1, "x", inner, QVariantList {} } }, { "b", 2.5 },
                   { "a", QString::fromUtf8("中文\"\n") } }
            << QString::fromUtf8(
                   "{\"a\":\"中文\\\"\\n\",\"b\":2.5,\"list\":[1,\"x\",{\"a\":null,\"m\":{},\"z\":true},[]]}");
        QTest::newRow("empty") << QVariantMap {} << "{}";
        // 9007199254740991 is 2^53 − 1; integers are written whole, without exponent or fraction.
        QTest::newRow("integers written whole") << QVariantMap { { "n", Q_INT64_C(9007199254740991) }, { "m", -7 },
            { "u", 123456789012ULL } } << "{\"m\":-7,\"n\":9007199254740991,\"u\":123456789012}";
        QTest::newRow("string list") << QVariantMap { { "s", QStringList { "a", "b" } } } << "{\"s\":[\"a\",\"b\"]}";
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // NaN or infinity at any depth makes the whole result the empty text.
        QTest::newRow("nan fails") << QVariantMap { { "a", 1 }, { "b", nan } } << "";
        QTest::newRow("infinity deep inside fails")
            << QVariantMap { { "a", QVariantList { 1, QVariantMap { { "x", -inf } } } } } << "";
    }
    void serialize()
    {
        QFETCH(QVariantMap, object);
        QFETCH(QString, expected);
        const QString text = JSON::serialize(object);
        QCOMPARE(text, expected);
        // A failure gives empty text, never a null string.
        QVERIFY(!text.isNull());
    }

    // serialize sits beside the engine's own parse and stringify.
    void serializeFromScript()
    {
        // JSON.stringify keeps insertion order b, a while serialize sorts keys at every level; a
        // NaN gives '' and the method declares one parameter.
        const QScriptValue result = m_engine.evaluate(QStringLiteral(
            "var o = JSON.parse('{\"b\": 1, \"a\": {\"d\": [1, 2.5, \"q\"], \"c\": true}}');"
            "[JSON.serialize(o), JSON.stringify(JSON.parse(JSON.serialize(o))), JSON.stringify(o),"
            " JSON.serialize({x: 0/0}) === '', typeof JSON.parse('[]'), JSON.serialize.length].join('|')"));
        QVERIFY2(!m_engine.hasUncaughtException(), qPrintable(result.toString()));
        QCOMPARE(result.toString(),
            QStringLiteral("{\"a\":{\"c\":true,\"d\":[1,2.5,\"q\"]},\"b\":1}|{\"a\":{\"c\":true,\"d\":[1,2.5,"
                           "\"q\"]},\"b\":1}|{\"b\":1,\"a\":{\"d\":[1,2.5,\"q\"],\"c\":true}}|true|object|1"));
        // Arguments that are no object fail as a call of the method does.
        m_engine.evaluate(QStringLiteral("JSON.serialize()"));
        QVERIFY(m_engine.hasUncaughtException());
        m_engine.clearExceptions();
    }

    // Nesting that would exhaust the stack, in the script engine's conversion
    // or in the writer, gives the empty text.
    void serializeDeepNesting_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("written");
        QTest::newRow("a few levels") << 20 << true;
        // 512 levels are the most written; 513 already gives the empty text.
        QTest::newRow("the deepest written") << 512 << true;
        QTest::newRow("one more") << 513 << false;
        QTest::newRow("ten thousand") << 10000 << false;
        QTest::newRow("a hundred thousand") << 100000 << false;
    }
    void serializeDeepNesting()
    {
        QFETCH(int, depth);
        QFETCH(bool, written);
        // Maps and arrays alternate: both count as levels.
        const QScriptValue result = m_engine.evaluate(
            QStringLiteral("var o = {}; for (var i = %1 - 1; i >= 1; --i) o = (i % 2) ? {k: o} : [o];"
                           "var t = JSON.serialize(o); t.length > 0 ? t.substring(0, 7) : ''")
                .arg(depth));
        QVERIFY2(!m_engine.hasUncaughtException(), qPrintable(result.toString()));
        // The loop runs i from depth − 1 down to 1 around an innermost {}: odd i wraps in a map,
        // even in an array, so depth 20 gives 20 levels and the text starts {"k":[{.
        QCOMPARE(result.toString(), QString(written ? "{\"k\":[{" : ""));

        // Natively built maps as deep as the script's would not even be
        // destroyed without exhausting the stack.
        if (depth <= 10000) {
            // Maps alone, depth levels counting the innermost empty one; serialize must succeed or
            // fail just as for the script's object.
            QVariantMap native;
            for (int i = 1; i < depth; ++i)
                native = QVariantMap { { "k", native } };
            QCOMPARE(JSON::serialize(native).isEmpty(), !written);
        }
    }

    // The script engine's conversion breaks a cycle with an empty value.
    void serializeCycles()
    {
        const QScriptValue result
            = m_engine.evaluate(QStringLiteral("var a = {n: 1}; a.self = a; var l = [1]; l.push(l); "
                                               "[JSON.serialize(a), JSON.serialize({l: l})].join('|')"));
        QVERIFY2(!m_engine.hasUncaughtException(), qPrintable(result.toString()));
        // Each self-reference is cut to an empty object or array of its kind.
        QCOMPARE(result.toString(), QString("{\"n\":1,\"self\":{}}|{\"l\":[1,[]]}"));
    }
};

QTEST_GUILESS_MAIN(TestCacheJson)
#include "tst_cache_json.moc"
