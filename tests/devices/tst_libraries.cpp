/*
 * Checks how Windows library names map to Linux files, what the log says when a library fails to
 * load, and how the script classes DeviceUtils, CallDll and BillPrint drive the libraries found
 * beside the test program. StubRecord points the VESK_STUB_RECORD environment variable at a
 * temporary file, and the tests expect each called export to append one line to it. initTestCase
 * builds the script host and registers its classes before any slot evaluates script. init clears
 * the record before every test, so each comparison sees only the calls made by that test.
 */
#include "applogtail.h"
#include "devices/billprint.h"
#include "devices/calldll.h"
#include "devices/deviceutils.h"
#include "hostscript.h"
#include "platform/vendorlibrary.h"
#include "script/host.h"
#include "script/scriptclasses.h"

#include <QApplication>
#include <QLibrary>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The stand-in libraries lie beside this suite's program (tests/CMakeLists.txt).
QString programFolder()
{
    // Relative library names resolve against this folder, as the expected paths in namingRule_data
    // show.
    return QCoreApplication::applicationDirPath();
}

// Every call the stand-ins recorded since the last clear, one per line.
class StubRecord
{
public:
    // m_dir is declared before m_path, so it is constructed first and already names a valid folder
    // when filePath is called here.
    StubRecord()
        : m_path(m_dir.filePath(QStringLiteral("calls.txt")))
    {
        // Set in the constructor, which runs before any test slot, so every library loaded later
        // sees the record path.
        qputenv("VESK_STUB_RECORD", QFile::encodeName(m_path));
    }
    QStringList lines() const
    {
        QFile file(m_path);
        // No file means no call has been recorded since the last clear, so the result is an empty
        // list.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // SkipEmptyParts drops the empty piece after the final newline, so the list holds one
        // entry per recorded call.
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The file is removed rather than truncated, and lines() reports a missing file as an empty
    // list.
    void clear() const { QFile::remove(m_path); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

class TestLibraries : public QObject
{
    Q_OBJECT

    StubRecord m_record;
    // Holds the host and engine that eval runs against; it is empty until initTestCase and again
    // after cleanupTestCase.
    HostScript m_script;

    QScriptValue eval(const QString &program) { return m_script.eval(program); }

private slots:
    void initTestCase()
    {
        // Globals, classes and conversions are registered before any eval, so later scripts can
        // use the class names directly.
        m_script.reset(new Host);
        ScriptClasses::publishGlobals(m_script.host(), m_script.engine());
        ScriptClasses::registerClasses(m_script.engine());
        ScriptClasses::registerConversions(m_script.engine());
    }
    void cleanupTestCase() { m_script.reset(); }
    void init() { m_record.clear(); }

    void namingRule_data()
    {
        QTest::addColumn<QString>("windowsName");
        QTest::addColumn<QString>("path");
        const QString here = programFolder() + QLatin1Char('/');
        // "norvikDevice.dll" has a relative path, so it gets the lib prefix, the .so suffix and
        // the program folder.
        QTest::newRow("dll beside the program") << "norvikDevice.dll" << here + "libnorvikDevice.so";
        QTest::newRow("ocx") << "TavikBase.ocx" << here + "libTavikBase.so";
        // The suffix matches regardless of case, and the sub folder is kept under the program
        // folder.
        QTest::newRow("sub folder") << "pos/scale.DLL" << here + "pos/libscale.so";
        QTest::newRow("absolute") << "/opt/pos/scale.dll"
                                  << "/opt/pos/libscale.so";
        QTest::newRow("no suffix") << "scale" << here + "libscale.so";
        // A name that already starts with lib gets no second prefix, so the result is not
        // "liblibscale.so".
        QTest::newRow("lib prefix kept once") << "libscale.dll" << here + "libscale.so";
        QTest::newRow("Linux name") << "libscale.so" << here + "libscale.so";
        // A name with .so already in it, version digits included, is returned unchanged.
        QTest::newRow("versioned Linux name") << "/usr/lib/libscale.so.2"
                                              << "/usr/lib/libscale.so.2";
    }
    void namingRule()
    {
        QFETCH(QString, windowsName);
        QFETCH(QString, path);
        QCOMPARE(VendorLibrary::filePath(windowsName), path);
    }

    // What the log says of a library that does not load names the file
    // looked for, and why, never a name made up from it.
    void loadErrorNamesTheFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // An empty content means no file is written, so the load fails because the path does not
        // exist.
        QTest::newRow("missing") << QByteArray() << QString::fromUtf8("找不到");
        // The library of another system: the loader's own reason.
        QTest::newRow("a Windows file") << QByteArray("MZ").append(QByteArray(4096, '\0'))
                                        << QStringLiteral("invalid ELF header");
    }
    void loadErrorNamesTheFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The path goes through filePath, so the error must quote the mapped .so name and not
        // "scale.dll".
        const QString path = VendorLibrary::filePath(folder.filePath(QStringLiteral("scale.dll")));
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QLibrary library(path);
        QVERIFY(!library.load());
        const QString error = VendorLibrary::loadError(library);
        QVERIFY2(error.contains(path) && error.contains(reason), qPrintable(error));
        // Guards against the lib prefix being added a second time when the error message is built.
        QVERIFY2(!error.contains(QLatin1String("liblib")), qPrintable(error));
    }

    // Three exports of different shapes get exactly the script's arguments.
    void deviceUtilsPassesTheArguments()
    {
        // The record shows a window=0 argument placed before the script's arguments, the array
        // turned into JSON text, and true passed on as 1.
        QCOMPARE(
            eval(QStringLiteral("DeviceUtils.posBillPrint('bill.txt', [{no: 'A1', sum: 12.5}], 3, true)")).toBool(),
            true);
        QCOMPARE(eval(QStringLiteral("DeviceUtils.pos_preview('小票.txt', [{name: '苹果'}], 2)")).toString(),
            QStringLiteral("预览:小票.txt"));
        QCOMPARE(eval(QStringLiteral("DeviceUtils.st_TISum(12.75, 3, -1)")).toBool(), true);
        QCOMPARE(eval(QStringLiteral("DeviceUtils.st_TISum(1, 0, 0)")).toBool(), false);
        // The one-character string arrives as its character code, so 'a' is recorded as 97.
        eval(QStringLiteral("DeviceUtils.st_Gsize('a')"));
        // An export the library lacks gives the empty result.
        QCOMPARE(eval(QStringLiteral("DeviceUtils.printBarDataSet([], 1)")).toInt32(), 0);
        QCOMPARE(m_record.lines(),
            QStringList({
                QStringLiteral("posBillPrint window=0 bill.txt [{\"no\":\"A1\",\"sum\":12.5}] 3 1"),
                QStringLiteral("pos_preview 小票.txt [{\"name\":\"苹果\"}] 2"),
                QStringLiteral("st_TISum 12.75 3 -1"),
                QStringLiteral("st_TISum 1 0 0"),
                QStringLiteral("st_Gsize 97"),
            }));
    }

    void callDllTextCall()
    {
        eval(QStringLiteral("var call = new CallDll(); call.dllName = 'calldllstub.dll';"));
        QCOMPARE(
            eval(QStringLiteral("call.callMethod('查询', {b: 1, a: '甲'})")).toString(), QStringLiteral("已收到 查询"));
        // A call without parameters passes the empty object {}.
        QCOMPARE(eval(QStringLiteral("call.callMethod('ping')")).toString(), QStringLiteral("已收到 ping"));
        QCOMPARE(m_record.lines(),
            QStringList({
                QStringLiteral("SetCallBack"),
                QStringLiteral("TavikInvoke 查询 {\"a\":\"甲\",\"b\":1}"),
                QStringLiteral("TavikInvoke ping {}"),
            }));
        eval(QStringLiteral("call.free()"));
    }

    void callDllBinaryCall_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("params");
        QTest::addColumn<QString>("returnType");
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("numbers and text, Long")
            << "four" << QVariant(QVariantList { 1.0, 2, QStringLiteral("ab") }) << "Long" << QVariant(-2139095295)
            << "four [01 00 00 00 02 00 00 00 61 62] 10";
        // An "Array" result turns each byte into a signed value, so 0xFF reads as -1 and 0x80
        // reads as -128.
        QTest::newRow("signed bytes") << "four" << QVariant(QVariantList()) << "Array"
                                      << QVariant(QVariantList { 1, -1, 127, -128 }) << "four [] 0";
        // A map parameter is passed as its JSON text {"k":1}, which is 7 bytes. The result bytes
        // 34 12 read little-endian as 0x1234, which is 4660.
        QTest::newRow("Long of a two-byte result") << "short" << QVariant(QVariantMap { { QStringLiteral("k"), 1 } })
                                                   << "Long" << QVariant(4660) << "short [7b 22 6b 22 3a 31 7d] 7";
        // An empty return type gives the raw bytes, as many as the library reported.
        QTest::newRow("bytes of the reported length")
            << "short" << QVariant(QVariantList()) << "" << QVariant(QByteArray("\x34\x12")) << "short [] 0";
    }
    void callDllBinaryCall()
    {
        QFETCH(QString, method);
        QFETCH(QVariant, params);
        QFETCH(QString, returnType);
        QFETCH(QVariant, result);
        QFETCH(QString, recorded);
        CallDll call;
        call.set_dllName(QStringLiteral("calldllstub.dll"));
        // Every non-null result is followed by a FreePtr call, and context=same shows that the
        // context handed back to the library is the one it was given.
        QCOMPARE(call.callMethod_Binary(method, params, returnType), result);
        QCOMPARE(m_record.lines(),
            QStringList({ QStringLiteral("SetCallBack"), QStringLiteral("TavikInvoke_Binary context=same ") + recorded,
                QStringLiteral("FreePtr") }));
        // A null result: 0, and nothing to release.
        m_record.clear();
        // The return type is omitted here; a null result gives 0 and records no FreePtr.
        QCOMPARE(call.callMethod_Binary(QStringLiteral("none"), QVariantList()), QVariant(0));
        QCOMPARE(m_record.lines(), QStringList({ QStringLiteral("TavikInvoke_Binary context=same none [] 0") }));
    }

    void callDllCallbackRaisesOnEvent()
    {
        eval(QStringLiteral("var heard = []; var call = new CallDll(); call.dllName = 'calldllstub.dll';"
                            "call.addListener(this, function (sender, name, value) {"
                            "    heard.push((sender === call) + ' ' + name + ' ' + value); });"));
        // heard is checked right after this call, so the library's callback must reach the
        // listener before callMethod returns.
        eval(QStringLiteral("call.callMethod('fire')"));
        QCOMPARE(eval(QStringLiteral("heard.join('|')")).toString(), QStringLiteral("true 扫码 6901234567892"));

        // The library calls back after the object is gone: nothing happens,
        // also when a new object took the old one's memory.
        QLibrary stub(VendorLibrary::filePath(QStringLiteral("calldllstub.dll")));
        using Fire = int (*)(const char *, const char *);
        // Resolves the export from the same file that CallDll loaded, so the test can invoke the
        // library's callback directly.
        auto fire = reinterpret_cast<Fire>(stub.resolve("StubFire"));
        QVERIFY(fire);
        eval(QStringLiteral("call.free()"));
        // Runs any deferred deletion requested by free, so the object is really gone before the
        // late callback arrives.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A callback aimed at the destroyed object returns 0 and reaches no listener.
        QCOMPARE(fire("late", nullptr), 0);
        // A new object may reuse the freed memory, and the late callback must still not reach its
        // listener.
        eval(QStringLiteral(
            "var other = new CallDll(); other.addListener(this, function () { heard.push('other'); });"));
        QCOMPARE(fire("late", "1"), 0);
        // heard still holds only the entry from the first fire.
        QCOMPARE(eval(QStringLiteral("heard.join('|')")).toString(), QStringLiteral("true 扫码 6901234567892"));
        eval(QStringLiteral("other.free()"));
    }

    void billPrintTablesInKeyOrder()
    {
        // Columns and cells follow sorted key order, so a (单号) comes before b (日期). HeaderData key
        // c has no column and is not sent. The second body row lacks name, so that cell is set to
        // empty text.
        eval(QStringLiteral("var bill = new BillPrint();"
                            "bill.HeaderColumns = {b: '日期', a: '单号'};"
                            "bill.HeaderData = {a: 'A1', b: '2026-12-13', c: '不发送'};"
                            "bill.BodyColumns = {qty: '数量', name: '品名'};"
                            "bill.BodyData = [{name: '苹果', qty: 2}, {qty: 1}];"
                            "bill.print();"));
        QCOMPARE(m_record.lines(),
            QStringList({
                QStringLiteral("Create"),
                QStringLiteral("AddTable 表1"),
                QStringLiteral("AddColumn 0 单号 1"),
                QStringLiteral("AddColumn 0 日期 1"),
                QStringLiteral("AddRow 0"),
                QStringLiteral("SetCellText 0 0 0 A1"),
                QStringLiteral("SetCellText 0 0 1 2026-12-13"),
                QStringLiteral("AddTable 表2"),
                QStringLiteral("AddColumn 1 品名 1"),
                QStringLiteral("AddColumn 1 数量 1"),
                QStringLiteral("AddRow 1"),
                QStringLiteral("SetCellText 1 0 0 苹果"),
                QStringLiteral("SetCellText 1 0 1 2"),
                QStringLiteral("AddRow 1"),
                QStringLiteral("SetCellText 1 1 0 "),
                QStringLiteral("SetCellText 1 1 1 1"),
                QStringLiteral("RunReport lszd 0 1"),
                QStringLiteral("Release"),
                QStringLiteral("unloaded, objects left 0"),
            }));
        m_record.clear();
        // Array columns give a table with a row but no AddColumn. design() ends in RunReport with
        // 1 as its second argument, where print() passes 0.
        eval(QStringLiteral("bill.HeaderColumns = ['x']; bill.design();"));
        QCOMPARE(m_record.lines().mid(0, 3),
            QStringList({ QStringLiteral("Create"), QStringLiteral("AddTable 表1"), QStringLiteral("AddRow 0") }));
        QVERIFY(m_record.lines().contains(QStringLiteral("RunReport lszd 1 1")));
        eval(QStringLiteral("bill.free()"));
    }

    // A failing call ends the print; the object is released and the library
    // unloaded all the same.
    void billPrintReleasesAfterAFailure()
    {
        AppLogTail log;
        eval(QStringLiteral("var bill = new BillPrint(); bill.HeaderColumns = {a: '甲'}; bill.HeaderData = {a: '失败'};"
                            "bill.BodyColumns = {a: '甲'}; bill.BodyData = [{a: 1}]; bill.print(); bill.free();"));
        // mid(4) skips Create, AddTable, AddColumn and AddRow. The failing SetCellText is the last
        // call before Release, and no RunReport follows.
        QCOMPARE(m_record.lines().mid(4),
            QStringList({ QStringLiteral("SetCellText 0 0 0 失败"), QStringLiteral("Release"),
                QStringLiteral("unloaded, objects left 0") }));
        // Only log text written after log was constructed counts.
        QVERIFY2(log.newText().contains(QStringLiteral("SetCellText 失败")), qPrintable(log.newText()));
    }
};

QTEST_MAIN(TestLibraries)
#include "tst_libraries.moc"
