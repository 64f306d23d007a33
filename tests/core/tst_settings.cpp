/*
 * Tests the SysConfig, UserConfig and CustomConfig settings classes and the autostart desktop
 * entry. Most checks call ProgramCopy::run with a scenario name that runScenario dispatches on,
 * either "script" or "writers", and compare the exit status and the printed output. The "script"
 * scenario evaluates a script with the three settings objects and a ScenarioTools object published
 * as globals, then prints the result as JSON. The "writers" scenario drives the settings from
 * several threads at once. init resets the copy before each row, so each scenario starts from the
 * files that row writes, while the autostart tests point XDG_CONFIG_HOME at a temporary folder
 * around a single write.
 */
#include "core/customconfig.h"
#include "core/sysconfig.h"
#include "core/userconfig.h"
#include "platform/autostartentry.h"

#include "programcopy.h"
#include "testfiles.h"
#include "veskprogram.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScriptEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// What a script engine's host does on set-up, plus file access for the
// scenarios. Objects made by newHost stay alive like those of a worker host.
class ScenarioTools : public QObject
{
    Q_OBJECT
public slots:
    // Makes a new set of the three settings objects, as a new host would, parented to the tools
    // object so they live until dropHost or until the tools object goes; the "new host" rows
    // expect a later getValue to see a file changed on disk.
    void newHost()
    {
        new SysConfig(this);
        new UserConfig(this);
        new CustomConfig(this);
    }
    // Deletes every object below the tools object, which includes those that newHost made.
    void dropHost() { qDeleteAll(findChildren<QObject *>()); }
    // Writes the text as UTF-8 and replaces any old content; if the file cannot be opened, nothing
    // is written and the script sees no error.
    void writeFile(const QString &name, const QString &text)
    {
        QFile file(name);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }
};

// Exit status 0 means the result was printed as JSON and 3 means an uncaught exception; the three
// settings objects are published under their class names and the tools object as T.
int runScript(const QString &program)
{
    QScriptEngine engine;
    ScenarioTools tools;
    auto publish = [&engine](const char *name, QObject *object) {
        engine.globalObject().setProperty(QLatin1String(name), engine.newQObject(object));
    };
    // Declared after the engine, these objects are destroyed before it, and with newQObject's
    // default ownership the engine does not delete them itself.
    SysConfig sys;
    UserConfig user;
    CustomConfig custom;
    publish("SysConfig", &sys);
    publish("UserConfig", &user);
    publish("CustomConfig", &custom);
    publish("T", &tools);
    const QScriptValue result = engine.evaluate(program);
    // The exception text goes to standard output, so a failing row shows it in the compared
    // output.
    if (engine.hasUncaughtException()) {
        printf("exception: %s\n", qPrintable(result.toString()));
        return 3;
    }
    // JSON.stringify of the script's last value gives the text the rows expect, such as
    // [null,"x"]; it is printed with no newline, so the output compares byte for byte.
    const QScriptValue json = engine.globalObject()
                                  .property("JSON")
                                  .property("stringify")
                                  .call(QScriptValue(), QScriptValueList() << result);
    printf("%s", json.toString().toUtf8().constData());
    return 0;
}

// Worker engines and the GUI thread share the settings while new hosts keep
// resetting them.
int runWriters(int threads, int entries)
{
    QList<QThread *> workers;
    for (int t = 0; t < threads; ++t) {
        // Thread t writes T<t>/k<i> = i through the static SysConfig calls and reads it back at
        // once, printing a "lost" line on a mismatch; it also overwrites the single UserConfig key
        // T<t>/k, which therefore ends at entries - 1.
        workers << QThread::create([t, entries] {
            for (int i = 0; i < entries; ++i) {
                SysConfig::setValue(QStringLiteral("T%1/k%2").arg(t).arg(i), i);
                if (SysConfig::getValue(QStringLiteral("T%1/k%2").arg(t).arg(i)).toInt() != i)
                    printf("lost T%d/k%d\n", t, i);
                UserConfig::setValue(QStringLiteral("T%1/k").arg(t), i);
            }
        });
    }
    for (QThread *worker : qAsConst(workers))
        worker->start();
    // While the workers run, the GUI thread builds and drops a SysConfig and a UserConfig 200
    // times, yielding between rounds.
    for (int i = 0; i < 200; ++i) {
        SysConfig sys;
        UserConfig user;
        QThread::yieldCurrentThread();
    }
    // All threads are joined before they are deleted and before the function returns, so every
    // write has finished when the scenario exits.
    for (QThread *worker : qAsConst(workers)) {
        worker->wait();
        delete worker;
    }
    return 0;
}

} // namespace

// Unknown names exit with 2; QStringList::value gives an empty string for a missing argument, so
// "writers" without arguments runs zero threads.
int runScenario(const QString &name, const QStringList &args)
{
    if (name == QLatin1String("script"))
        return runScript(args.value(0));
    if (name == QLatin1String("writers"))
        return runWriters(args.value(0).toInt(), args.value(1).toInt());
    return 2;
}

class TestSettings : public QObject
{
    Q_OBJECT
private:
    // Made once for the whole test object and deleted in cleanupTestCase.
    ProgramCopy *m_copy = nullptr;

private slots:
    void initTestCase()
    {
        m_copy = new ProgramCopy;
        // QtTest skips the remaining tests when initTestCase fails, and every test here needs the
        // copy.
        QVERIFY(m_copy->isValid());
    }
    void cleanupTestCase() { delete m_copy; }
    // Runs before each row of each test function.
    void init() { m_copy->reset(); }

    // Each row runs a script in a fresh program folder holding the files a.ini
    // and b.ini; `expected` is the JSON of the script's result, `files` the
    // files of the folder afterwards with a piece of their content.
    void scriptsInAFreshInstallation_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("files");

        // Reading a missing key gives null and writes nothing, so the folder holds only a.ini and
        // b.ini; Version and get_Version return the same text.
        QTest::newRow("SysConfig read creates no file")
            << "[SysConfig.getValue('System/HomePage'), SysConfig.Version, SysConfig.get_Version()]"
            << "[null,\"2.0.0.292\",\"2.0.0.292\"]" << QStringList {};
        QTest::newRow("SysConfig writes vesk.cfg in the program folder")
            << "SysConfig.setValue('System/HomePage', 'nimbo/a.js'); SysConfig.getValue('System/HomePage')"
            << "\"nimbo/a.js\"" << QStringList { "vesk.cfg=[System]\nHomePage=nimbo/a.js\n" };
        // A key without '/' goes to the [General] section and stays apart from System/HomePage.
        QTest::newRow("key without section goes to General")
            << "SysConfig.setValue('HomePage', 'x'); [SysConfig.getValue('System/HomePage'), "
               "SysConfig.getValue('HomePage')]"
            << "[null,\"x\"]" << QStringList { "vesk.cfg=[General]\nHomePage=x\n" };
        QTest::newRow("values in the locale codec")
            << "SysConfig.setValue('System/ProductName', '收银台'); SysConfig.getValue('System/ProductName')"
            << "\"收银台\"" << QStringList { "vesk.cfg=ProductName=收银台\n" };
        // "data=" with nothing after the '=' requires the folder to exist without checking any
        // content.
        QTest::newRow("UserConfig read creates only the folder data") << "[UserConfig.getValue('System/CustomerNo')]"
                                                                      << "[null]" << QStringList { "data=" };
        // Both keys go to data/user.cfg, with [General] written before [System].
        QTest::newRow("UserConfig writes data/user.cfg")
            << "UserConfig.setValue('System/CustomerNo', '42'); UserConfig.setValue('UpdateSkip', 0); "
               "UserConfig.getValue('System/CustomerNo')"
            << "\"42\""
            << QStringList { "data=", "data/user.cfg=[General]\nUpdateSkip=0\n\n[System]\nCustomerNo=42\n" };
        // T.writeFile replaces vesk.cfg under SysConfig; the first read gave null, and after
        // T.newHost the second read sees the new value.
        QTest::newRow("new host reopens a file changed meanwhile")
            << "var a = SysConfig.getValue('System/ProductName'); "
               "T.writeFile('vesk.cfg', '[System]\\nProductName=quendal\\n'); T.newHost(); "
               "[a, SysConfig.getValue('System/ProductName')]"
            << "[null,\"quendal\"]" << QStringList { "vesk.cfg=quendal" };
        QTest::newRow("CustomConfig switches files")
            << "CustomConfig.setFileNameAndPath('a.ini'); var a = CustomConfig.getValue('S/k'); "
               "CustomConfig.setFileNameAndPath('b.ini'); [a, CustomConfig.getValue('S/k'), "
               "CustomConfig.getFileNameAndPath()]"
            << "[\"fromA\",\"fromB\",\"b.ini\"]" << QStringList {};
        // With no path chosen, setValue has no file to write to, getValue returns null and the
        // path reads as an empty string.
        QTest::newRow("CustomConfig without a path touches no file")
            << "CustomConfig.setValue('S/k', 'v'); [CustomConfig.getValue('S/k'), "
               "CustomConfig.getFileNameAndPath()]"
            << "[null,\"\"]" << QStringList {};
        QTest::newRow("CustomConfig path chosen after an early read")
            << "var early = CustomConfig.getValue('S/k'); CustomConfig.setFileNameAndPath('a.ini'); "
               "[early, CustomConfig.getValue('S/k')]"
            << "[null,\"fromA\"]" << QStringList {};
        // After T.newHost the path reads empty, yet a.ini's value is still returned; the later
        // write to b.ini keeps b.ini's old key.
        QTest::newRow("a new host forgets the path but not the file")
            << "CustomConfig.setFileNameAndPath('a.ini'); CustomConfig.getValue('S/k'); T.newHost(); "
               "var kept = [CustomConfig.getFileNameAndPath(), CustomConfig.getValue('S/k')]; "
               "CustomConfig.setFileNameAndPath('b.ini'); CustomConfig.setValue('S/n', 'new'); "
               "kept.concat([CustomConfig.getValue('S/k')])"
            << "[\"\",\"fromA\",\"fromB\"]" << QStringList { "a.ini=[S]\nk=fromA\n", "b.ini=n=new" };
        // A CustomConfig path inside data creates that folder and writes the file there.
        QTest::newRow("CustomConfig writes and syncs the chosen file")
            << "CustomConfig.setFileNameAndPath('data/vesk.cfg'); "
               "CustomConfig.setValue('System/UpdateOnlyIfDoesntExist', 'a.dll b.dll'); "
               "CustomConfig.getValue('System/UpdateOnlyIfDoesntExist')"
            << "\"a.dll b.dll\"" << QStringList { "data=", "data/vesk.cfg=UpdateOnlyIfDoesntExist=a.dll b.dll" };
    }
    void scriptsInAFreshInstallation()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QFETCH(QStringList, files);
        // Fresh a.ini and b.ini before every run: 'a' gives "[S]\nk=fromA\n" and 'b' gives
        // "[S]\nk=fromB\n".
        for (const char *name : { "a", "b" }) {
            QFile file(m_copy->filePath(QStringLiteral("%1.ini").arg(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("[S]\nk=from%1\n").arg(QChar(name[0]).toUpper()).toUtf8());
        }
        QByteArray output;
        QCOMPARE(m_copy->run("script", { script }, &output), 0);
        QCOMPARE(QString::fromUtf8(output), expected);

        QStringList expectedNames { "a.ini", "b.ini" };
        for (const QString &file : files) {
            // Each entry is "name=part", split at the first '='; section('=', 1) keeps any later
            // '=' in the part, so "vesk.cfg=[System]\nHomePage=nimbo/a.js\n" gives the name
            // vesk.cfg and the part "[System]\nHomePage=nimbo/a.js\n".
            const QString name = file.section('=', 0, 0);
            if (!expectedNames.contains(name))
                expectedNames << name;
            const QString part = file.section('=', 1);
            // An empty part checks only that the entry exists, as for the data folder.
            if (!part.isEmpty())
                QVERIFY2(QString::fromUtf8(readFile(m_copy->filePath(name))).contains(part), qPrintable(name));
        }
        QStringList found;
        // Lists every file and folder below the copy's folder, hidden ones and subfolders
        // included, so any extra file a settings class creates fails the comparison.
        QDirIterator it(
            m_copy->folder(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QDir(m_copy->folder()).relativeFilePath(it.next());
            // The folder also holds a file named like this test's own executable, which the
            // listing leaves out.
            if (path != QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                found << path;
        }
        // Both lists are sorted, so only the set of names matters and not the order in which files
        // were made or listed.
        found.sort();
        expectedNames.sort();
        QCOMPARE(found, expectedNames);
    }

    // An owner's settings file saved by a Chinese desktop's editor: every
    // settings class reads it in its encoding, and a value set keeps the
    // encoding, the mark, the line ends and the other lines, so that a fresh
    // process (and the editor) reads it all back.
    void filesInAnEditorsEncoding_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("settings"); // the script's settings object
        QTest::addColumn<QByteArray>("codec");
        QTest::addColumn<bool>("mark");
        // The three lists are indexed together: the class, the file it reads, and the script
        // expression that yields it; three classes times three encodings give nine rows.
        const QStringList classes { "SysConfig", "UserConfig", "CustomConfig" };
        const QStringList files { "vesk.cfg", "data/user.cfg", "teahouse.ini" };
        // The comma operator sets CustomConfig's file first and then yields the object itself.
        const QStringList objects { "SysConfig", "UserConfig",
            "(CustomConfig.setFileNameAndPath('teahouse.ini'), CustomConfig)" };
        for (int i = 0; i < classes.size(); ++i) {
            const QByteArray name = classes.at(i).toLatin1();
            QTest::addRow("%s GBK", name.constData()) << files.at(i) << objects.at(i) << QByteArray("GBK") << false;
            QTest::addRow("%s UTF-16LE with its mark", name.constData())
                << files.at(i) << objects.at(i) << QByteArray("UTF-16LE") << true;
            QTest::addRow("%s UTF-8 with its mark", name.constData())
                << files.at(i) << objects.at(i) << QByteArray("UTF-8") << true;
        }
    }
    void filesInAnEditorsEncoding()
    {
        QFETCH(QString, file);
        QFETCH(QString, settings);
        QFETCH(QByteArray, codec);
        QFETCH(bool, mark);
        // The mark written once, as the editor writes it.
        const std::unique_ptr<QTextEncoder> encoder(
            QTextCodec::codecForName(codec)->makeEncoder(QTextCodec::IgnoreHeader));
        const auto encoded = [&](const QString &text) {
            return encoder->fromUnicode((mark ? QString(QChar(0xFEFF)) : QString()) + text);
        };
        // A comment line, a group and two keys, all with CRLF line ends.
        const QString owners = QString::fromUtf8("; 清风茶馆\r\n[店铺]\r\n名称=清风茶馆\r\n地址=西湖路1号\r\n");
        QVERIFY(writeFile(m_copy->filePath(file), encoded(owners)));

        QByteArray output;
        // The script reads both keys, sets a key in a new group, and returns what it read.
        const QString script
            = QStringLiteral("var c = %1; var read = [c.getValue('店铺/名称'), c.getValue('店铺/地址')];"
                             " c.setValue('设置/主题', '绿'); read")
                  .arg(settings);
        QCOMPARE(m_copy->run("script", { script }, &output), 0);
        QCOMPARE(QString::fromUtf8(output), QString::fromUtf8("[\"清风茶馆\",\"西湖路1号\"]"));
        // Compared byte for byte: the original text is kept whole and the new group is appended
        // after a blank line with CRLF ends, in the row's encoding and behind the same mark.
        QCOMPARE(readFile(m_copy->filePath(file)), encoded(owners + QString::fromUtf8("\r\n[设置]\r\n主题=绿\r\n")));

        // A second scenario run reads an old key and the new one back from the rewritten file.
        const QString again
            = QStringLiteral("var c = %1; [c.getValue('店铺/名称'), c.getValue('设置/主题')]").arg(settings);
        QCOMPARE(m_copy->run("script", { again }, &output), 0);
        QCOMPARE(QString::fromUtf8(output), QString::fromUtf8("[\"清风茶馆\",\"绿\"]"));
    }

    // The same through the engine itself: a script of the owner's
    // application reads teahouse.ini and sets a value in it, and the next run
    // of the engine reads both back.
    void ownersFileThroughTheEngine_data()
    {
        QTest::addColumn<QByteArray>("codec");
        QTest::newRow("GBK") << QByteArray("GBK");
        QTest::newRow("UTF-16LE with its mark") << QByteArray("UTF-16LE");
    }
    void ownersFileThroughTheEngine()
    {
        QFETCH(QByteArray, codec);
        const std::unique_ptr<QTextEncoder> encoder(
            QTextCodec::codecForName(codec)->makeEncoder(QTextCodec::IgnoreHeader));
        // Only the UTF-16LE row writes a mark; the GBK row writes none.
        const QString mark = codec == "GBK" ? QString() : QString(QChar(0xFEFF));
        const QString owners = QString::fromUtf8("[店铺]\r\n名称=清风茶馆\r\n");
        VeskProgram program;
        QVERIFY(program.isValid());
        // The script logs "T:" followed by the name, '|', the theme, '|' and the list of groups,
        // then sets the theme and quits after 20 ms so that each run ends by itself.
        const QByteArray script
            = "var ini = new IniConfig();\n"
              "ini.createSetting(\"teahouse.ini\");\n"
              "LogUtils.info(\"T:\" + ini.getValue(\"店铺/名称\") + \"|\" + ini.getValue(\"设置/主题\")"
              " + \"|\" + ini.childGroups().join(\",\"));\n"
              "ini.setValue(\"设置/主题\", \"绿\");\n"
              "setTimeout(null, function () { quit(); }, 20);\n";
        QVERIFY(program.addPackage(QStringLiteral("teahouse"), { { QStringLiteral("main.js"), script } }));
        // The home page setting points the program at the package's main.js.
        program.writeConfig({ { "System/HomePage", "teahouse/main.js" } });
        QVERIFY(program.writeFile(QStringLiteral("teahouse.ini"), encoder->fromUnicode(mark + owners)));

        // On the first run the theme is not yet set, so the log shows the name, an empty theme and
        // one group; afterwards the file holds the original bytes plus the new group in the same
        // encoding.
        QVERIFY(program.run({ QStringLiteral("teahouse/main.js") }).finished);
        QVERIFY2(program.log().contains(QStringLiteral("T:清风茶馆||店铺")), qPrintable(program.log()));
        QCOMPARE(program.readFile(QStringLiteral("teahouse.ini")),
            encoder->fromUnicode(mark + owners + QStringLiteral("\r\n[设置]\r\n主题=绿\r\n")));

        // On the second run, over the rewritten file, both values and both groups are read back.
        QVERIFY(program.run({ QStringLiteral("teahouse/main.js") }).finished);
        QVERIFY2(program.log().contains(QStringLiteral("T:清风茶馆|绿|店铺,设置")), qPrintable(program.log()));
    }

    // Script workers reach the same settings objects from their threads.
    void concurrentEnginesShareTheFiles()
    {
        const int threads = 6;
        const int entries = 40;
        QByteArray output;
        QCOMPARE(m_copy->run("writers", { QString::number(threads), QString::number(entries) }, &output), 0);
        // Empty output means no worker printed a "lost" line.
        QCOMPARE(output, QByteArray());
        QSettings sys(m_copy->filePath("vesk.cfg"), QSettings::IniFormat);
        // vesk.cfg must hold exactly the groups T0 to T5, each with all 40 keys of its thread.
        QCOMPARE(sys.childGroups().size(), threads);
        for (int t = 0; t < threads; ++t) {
            for (int i = 0; i < entries; ++i)
                QCOMPARE(sys.value(QStringLiteral("T%1/k%2").arg(t).arg(i)).toInt(), i);
        }
        QSettings user(m_copy->filePath("data/user.cfg"), QSettings::IniFormat);
        // Each UserConfig key holds the last value its thread wrote, here 39.
        for (int t = 0; t < threads; ++t)
            QCOMPARE(user.value(QStringLiteral("T%1/k").arg(t)).toInt(), entries - 1);
    }

    // Switching autostart off keeps the entry and hides it.
    void autoRunEntry()
    {
        QTemporaryDir config;
        // XDG_CONFIG_HOME points at a temporary folder, so the entry lands in
        // autostart/vesk.desktop below it; the old value is restored before any check can return
        // early.
        const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        const QString entry = config.filePath("autostart/vesk.desktop");
        const QString program = QCoreApplication::applicationFilePath();

        // Switching on and then off writes the same entry twice, and both texts are kept for the
        // checks below.
        SysConfig::setAutoRun(true);
        const QString on = QString::fromUtf8(readFile(entry));
        SysConfig::setAutoRun(false);
        const QString off = QString::fromUtf8(readFile(entry));
        qputenv("XDG_CONFIG_HOME", previous);

        QVERIFY2(on.startsWith("[Desktop Entry]\n"), qPrintable(on));
        QVERIFY(on.contains("\nType=Application\n"));
        QVERIFY(on.contains("\nExec=\"" + program + "\"\n"));
        QVERIFY(on.contains("\nHidden=false\n"));
        // Switching off keeps the Exec line and only sets Hidden to true.
        QVERIFY(off.contains("\nExec=\"" + program + "\"\n"));
        QVERIFY(off.contains("\nHidden=true\n"));
    }

    void autoRunExecQuoting_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        // The path is wrapped in double quotes and a percent sign is doubled. In the last row each
        // of ", $ and ` gets two backslashes before it and a backslash becomes four, so
        // /opt/a"b$c`d\e/vesk gives Exec="/opt/a\\"b\\$c\\`d\\\\e/vesk".
        QTest::newRow("plain") << "/opt/vesk/vesk"
                               << "Exec=\"/opt/vesk/vesk\"";
        QTest::newRow("blank") << "/opt/my shop/vesk"
                               << "Exec=\"/opt/my shop/vesk\"";
        QTest::newRow("percent doubled") << "/opt/100%/vesk"
                                         << "Exec=\"/opt/100%%/vesk\"";
        QTest::newRow("shell characters escaped") << "/opt/a\"b$c`d\\e/vesk"
                                                  << "Exec=\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e/vesk\"";
    }
    void autoRunExecQuoting()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QTemporaryDir config;
        const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        QVERIFY(AutostartEntry::write("vesk", program, true));
        qputenv("XDG_CONFIG_HOME", previous);
        // Splitting at newlines makes the check match a whole line and not a piece of one.
        const QStringList lines = QString::fromUtf8(readFile(config.filePath("autostart/vesk.desktop"))).split('\n');
        QVERIFY2(lines.contains(exec), qPrintable(lines.join('|')));
    }

    void autoRunUnwritableIsNotFatal()
    {
        QTemporaryDir config;
        // A plain file named autostart takes the place of the folder, so the entry cannot be
        // written.
        QFile blocker(config.filePath("autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // write reports the failure by returning false; the test only needs the call to return.
        QVERIFY(!AutostartEntry::write("vesk", "/opt/vesk/vesk", true));
        qputenv("XDG_CONFIG_HOME", previous);
    }
};

VESK_TEST_MAIN_WITH_SCENARIOS(TestSettings)
#include "tst_settings.moc"
