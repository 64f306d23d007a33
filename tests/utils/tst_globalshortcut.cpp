// vesk-test: xvfb
// Hot keys grab real keys on an X display: this suite runs under Xvfb and
// presses keys with xdotool.

#include "hostscript.h"
#include "platform/globalhotkey.h"
#include "script/scriptclasses.h"
#include "utils/globalshortcut.h"

#include <QApplication>
#include <QProcess>
#include <QTextStream>
#include <QtTest>

namespace {

bool pressKeys(const QString &keys)
{
    return QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), keys }) == 0;
}

} // namespace

class TestGlobalShortcut : public QObject
{
    Q_OBJECT

    HostScript m_script;

    QScriptValue eval(const QString &program) { return m_script.eval(program); }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // The published objects and classes are enough here; the script
        // library is not needed.
        m_script.reset(new Host);
        ScriptClasses::publishGlobals(m_script.host(), m_script.engine());
        ScriptClasses::registerClasses(m_script.engine());
        ScriptClasses::registerConversions(m_script.engine());
    }

    void addPressRemoveAddAgain()
    {
        QCOMPARE(eval(QStringLiteral("var hits = [];"
                                     "var keys = new GlobalShortcut();"
                                     "[keys.addHotKey('Ctrl+Alt+K', null, function(s, e) { hits.push(e.Key); }),"
                                     " keys.addHotKey('Ctrl+Alt+K', null, function() { hits.push('twice'); })].join()"))
                     .toString(),
            QStringLiteral("true,false"));

        QVERIFY(pressKeys(QStringLiteral("ctrl+alt+k")));
        QTRY_COMPARE(eval(QStringLiteral("hits.join()")).toString(), QStringLiteral("Ctrl+Alt+K"));

        // The key text reaches the handler as the script spelled it; Num Lock
        // being on does not stop the combination.
        QVERIFY(
            eval(QStringLiteral("keys.removeHotKey('F9');"
                                "keys.removeHotKey('Ctrl+Alt+K');"
                                "keys.addHotKey('ctrl+alt+k', null, function(s, e) { hits.push('again ' + e.Key); })"))
                .toBool());
        QVERIFY(pressKeys(QStringLiteral("Num_Lock")));
        QVERIFY(pressKeys(QStringLiteral("ctrl+alt+k")));
        QVERIFY(pressKeys(QStringLiteral("Num_Lock")));
        QTRY_COMPARE(eval(QStringLiteral("hits.join()")).toString(), QStringLiteral("Ctrl+Alt+K,again ctrl+alt+k"));

        // A combination the handler does not hold stays with its owner.
        QVERIFY(pressKeys(QStringLiteral("ctrl+alt+l")));
        QTest::qWait(100);
        QCOMPARE(eval(QStringLiteral("hits.length")).toInt32(), 2);
        eval(QStringLiteral("keys.free()"));
    }

    void keyHeldByAnotherProgram()
    {
        // A second process of this suite grabs Ctrl+Alt+J and keeps it.
        QProcess holder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VESK_HOLD_HOTKEY"), QStringLiteral("Ctrl+Alt+J"));
        holder.setProcessEnvironment(environment);
        holder.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

        QCOMPARE(eval(QStringLiteral("var other = new GlobalShortcut();"
                                     "other.addHotKey('Ctrl+Alt+J', null, function() {})"))
                     .toBool(),
            false);
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        // Once the other program let go, the key is free for us.
        bool added = false;
        QTRY_VERIFY(
            added = added || eval(QStringLiteral("other.addHotKey('Ctrl+Alt+J', null, function() {})")).toBool());
        eval(QStringLiteral("other.free()"));
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString held = qEnvironmentVariable("VESK_HOLD_HOTKEY");
    if (!held.isEmpty()) {
        GlobalHotKey hotKey { QKeySequence(held) };
        QTextStream(stdout) << (hotKey.isRegistered() ? "held" : "refused") << Qt::endl;
        QFile input;
        input.open(stdin, QIODevice::ReadOnly);
        input.readAll();
        return 0;
    }
    TestGlobalShortcut test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_globalshortcut.moc"
