// End-to-end runs of the engine program in a throw-away program folder. The
// runs that end in a message box use a copy of this test program instead,
// which runs the same start-up in-process and answers the box itself.

#include "localhttpserver.h"
#include "messageboxanswerer.h"
#include "script/startup.h"
#include "veskprogram.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <functional>

namespace {

// First argument that turns this test program into the start-up child; runChild passes
// Startup::run only what follows it.
const char ChildSwitch[] = "--vesk-startup-child";
// First argument that turns this test program into the child that reports the save dialog's
// buttons.
const char DialogChildSwitch[] = "--vesk-dialog-child";

// The copy of this program: start-up exactly as the engine does it, then the
// texts of the answered message boxes on standard output.
int runChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Translations, locale and font are installed before Startup::run, so any box it shows uses
    // them.
    Startup::installTranslations();
    Startup::installLocale();
    Startup::installApplicationFont();
    // Answers each message box with the button labelled 确定 and keeps the box texts, so a run with
    // a box still ends without a user.
    MessageBoxAnswerer answerer(QString::fromUtf8("确定"));
    // mid(2) drops the program name and the switch, so "child --vesk-startup-child -getProxy url
    // file" hands over "-getProxy url file".
    const int code = Startup::run(app.arguments().mid(2));
    // One "BOX:" line per answered box, in the order they came, which is what the parent compares.
    for (const QString &message : answerer.messages())
        std::printf("BOX:%s\n", message.toUtf8().constData());
    // Flushed before returning so the parent reads every line the child printed.
    std::fflush(stdout);
    // The exit code of Startup::run becomes the child's own, which the parent checks as 0 or 1.
    return code;
}

// The copy of this program that starts up as the engine does, then prints
// the texts of the buttons of Qt's own save dialog.
int runDialogChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    Startup::installTranslations();
    Startup::installLocale();
    QFileDialog dialog;
    // The Qt dialog, not a native one, so its buttons are widgets that findChild can reach.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList texts;
    // Without the mnemonic marks ("&Save", "保存(&S)").
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)|&"));
    // Buttons come in the order the button box lists them, which is the order the expected
    // "Save|Cancel" assumes.
    for (QAbstractButton *button : dialog.findChild<QDialogButtonBox *>()->buttons())
        texts.append(button->text().remove(mnemonic));
    // Printed as one line, for example "BUTTONS:Save|Cancel", followed by the newline the parent's
    // expectation includes.
    std::printf("BUTTONS:%s\n", texts.join(QLatin1Char('|')).toUtf8().constData());
    return 0;
}

// A LocalHttpServer on a thread of its own, so that it answers while the
// test waits for a program it started.
class ServerThread
{
public:
    // The thread is started before the blocking call, since that call waits for the thread's event
    // loop to run the lambda; the server is created there, so it lives on that thread, and the
    // constructor returns only after setUp has given it its answers.
    explicit ServerThread(const std::function<void(LocalHttpServer &)> &setUp)
    {
        thread.start();
        // Moving the context makes every lambda invoked on it run on the server thread.
        context.moveToThread(&thread);
        QMetaObject::invokeMethod(
            &context,
            [this, setUp] {
                server = new LocalHttpServer;
                setUp(*server);
            },
            Qt::BlockingQueuedConnection);
    }
    // The server is deleted on its own thread while the loop still runs; only then is the loop
    // stopped and waited for.
    ~ServerThread()
    {
        QMetaObject::invokeMethod(
            &context, [this] { delete server; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    QString base() const { return server->base(); }
    // The list is copied on the server thread and returned by value, so the test gets a snapshot
    // while the server goes on answering.
    QList<LocalHttpServer::Request> received()
    {
        QList<LocalHttpServer::Request> copy;
        QMetaObject::invokeMethod(
            &context, [&] { copy = server->received; }, Qt::BlockingQueuedConnection);
        return copy;
    }

private:
    // The thread that runs the server's event loop.
    QThread thread;
    // Only used as the target whose thread runs the invoked lambdas.
    QObject context;
    // Created and deleted on the server thread; null until the constructor's blocking call has
    // returned.
    LocalHttpServer *server = nullptr;
};

// Collects, in log order, each text from "T:" to the end of its line that follows " - ", so a line
// ending in " - T:home" gives "T:home".
QStringList markers(const QString &log)
{
    QStringList found;
    static const QRegularExpression marker(QStringLiteral(" - (T:[^\\n]*)"));
    auto it = marker.globalMatch(log);
    while (it.hasNext())
        found.append(it.next().captured(1));
    return found;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private:
    // A program folder with the engine, the library, the fixture package and
    // an update-log folder; vesk.cfg names hostapp/home.js as home page.
    static void prepare(VeskProgram &program, const QVariantMap &extraConfig = {})
    {
        // The program folder must be usable before a package can be added.
        QVERIFY(program.isValid());
        QVERIFY(program.addFixturePackage(QStringLiteral("hostapp")));
        // Entries in extraConfig replace the defaults, so a row can set System/HomePage to "" or
        // add System/Instance.
        QVariantMap config { { QStringLiteral("System/HomePage"), QStringLiteral("hostapp/home.js") } };
        for (auto it = extraConfig.cbegin(); it != extraConfig.cend(); ++it)
            config.insert(it.key(), it.value());
        program.writeConfig(config);
        QVERIFY(QDir().mkpath(program.path(QStringLiteral("data"))));
    }

private slots:
    // _Main is only called when at least three arguments are given, with the third as its text and
    // nothing past it; a UI test file as second argument logs a result line instead, and a script
    // without _Main logs a ReferenceError.
    void mainIsCalledOnlyWithThreeArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("logged");

        const QString start = QStringLiteral("T:start <none>");
        const QString loop = QStringLiteral("T:loop");
        QTest::newRow("one") << QStringList { "hostapp/main.js" } << QStringList { start, loop } << QString();
        QTest::newRow("two") << QStringList { "hostapp/main.js", "p" } << QStringList { start, loop } << QString();
        // The marker shows the third argument and its script type, "string".
        QTest::newRow("three") << QStringList { "hostapp/main.js", "p", "third" }
                               << QStringList { start, "T:_Main third string", loop } << QString();
        QTest::newRow("four") << QStringList { "hostapp/main.js", "p", "3rd", "4th" }
                              << QStringList { start, "T:_Main 3rd string", loop } << QString();
        // Quotes in the third argument must arrive as text, not break the call that passes it.
        QTest::newRow("quote in third") << QStringList { "hostapp/main.js", "p", "it's \"x\"" }
                                        << QStringList { start, "T:_Main it's \"x\" string", loop } << QString();
        QTest::newRow("UI test run") << QStringList { "hostapp/main.js", "cases/ui.Js", "third" }
                                     << QStringList { start, loop }
                                     << QString::fromUtf8("UI 测试结果：cases/ui.Js 通过 0，失败 0，测试脚本不存在");
        QTest::newRow("no _Main defined") << QStringList { "hostapp/home.js", "p", "third" } << QStringList { "T:home" }
                                          << QStringLiteral("ReferenceError");
    }
    void mainIsCalledOnlyWithThreeArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        QFETCH(QString, logged);
        VeskProgram program;
        prepare(program);

        // Blocks until the program has ended, so the log is complete when it is read.
        const VeskRun run = program.run(arguments);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        const QString log = program.log();
        // The whole marker sequence must match, so any extra _Main marker fails the row.
        QCOMPARE(markers(log), expected);
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), qPrintable(log));
    }

    // Which script runs first and what System/HomePage holds afterwards.
    void homePageChoiceAndStorage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("ran");
        QTest::addColumn<QString>("stored");

        // With no arguments the home page from vesk.cfg runs and stays stored.
        QTest::newRow("no arguments") << QStringList {} << "T:home"
                                      << "hostapp/home.js";
        QTest::newRow(".js stored") << QStringList { "hostapp/main.js" } << "T:start <none>"
                                    << "hostapp/main.js";
        // The ending is checked without regard to case, and the name is stored as given.
        QTest::newRow(".JS stored") << QStringList { "hostapp/upper.JS" } << "T:upper"
                                    << "hostapp/upper.JS";
        // A script not ending in .js is not run; the home page runs instead and the stored value
        // stays.
        QTest::newRow("other ending replaced") << QStringList { "hostapp/main.txt" } << "T:home"
                                               << "hostapp/home.js";
        // -getParams runs the named script but leaves the stored home page as it was.
        QTest::newRow("-getParams not stored") << QStringList { "-getParams", "hostapp/main.js" } << "T:start <none>"
                                               << "hostapp/home.js";
    }
    void homePageChoiceAndStorage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, ran);
        QFETCH(QString, stored);
        VeskProgram program;
        prepare(program);

        const VeskRun run = program.run(arguments);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        const QStringList found = markers(program.log());
        // The first marker tells which script ran.
        QVERIFY2(found.value(0) == ran, qPrintable(found.join('|')));
        // With at most one script argument _Main must not be called.
        QVERIFY2(!found.join('|').contains("_Main"), qPrintable(found.join('|')));
        QCOMPARE(program.configValue(QStringLiteral("System/HomePage")), stored);
    }

    void storedHomePageRunsOnNextStart()
    {
        VeskProgram program;
        prepare(program);
        QCOMPARE(program.run({ QStringLiteral("hostapp/main.js") }).exitCode, 0);
        // The second start runs without data/vesk.elf.
        QFile::remove(program.path(QStringLiteral("data/vesk.elf")));
        QCOMPARE(program.run({}).exitCode, 0);
        QCOMPARE(markers(program.log()).value(0), QStringLiteral("T:start <none>"));
    }

    void globalParamsOnlyForExistingSqlFile_data()
    {
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("createFile");
        QTest::addColumn<QString>("expected");

        QTest::newRow("existing .sql") << "params.sql"
                                       << "params.sql"
                                       << "T:start params.sql";
        QTest::newRow("quote in name") << "it's.sql"
                                       << "it's.sql"
                                       << "T:start it's.sql";
        // The exact marker list also proves the name is passed as text: had it run as script,
        // "T:injected" would appear.
        QTest::newRow("script text in name") << "x';LogUtils.info('T:injected');'.sql"
                                             << "x';LogUtils.info('T:injected');'.sql"
                                             << "T:start x';LogUtils.info('T:injected');'.sql";
        // The ending check is case-sensitive here, unlike the .js check above.
        QTest::newRow("suffix in capitals") << "upper.SQL"
                                            << "upper.SQL"
                                            << "T:start <none>";
        QTest::newRow("missing file") << "missing.sql"
                                      << ""
                                      << "T:start <none>";
        // A folder with a .sql name does not count as a file.
        QTest::newRow("folder named .sql") << "folder.sql"
                                           << "folder.sql/"
                                           << "T:start <none>";
        QTest::newRow("UI test script") << "ui.js"
                                        << "ui.js"
                                        << "T:start <none>";
    }
    void globalParamsOnlyForExistingSqlFile()
    {
        QFETCH(QString, parameter);
        QFETCH(QString, createFile);
        QFETCH(QString, expected);
        VeskProgram program;
        prepare(program);
        // A trailing slash means the row needs a folder of that name rather than a file.
        if (createFile.endsWith('/'))
            QVERIFY(QDir().mkpath(program.path(createFile)));
        else if (!createFile.isEmpty())
            QVERIFY(program.writeFile(createFile, "select 1"));

        const VeskRun run = program.run({ QStringLiteral("hostapp/main.js"), parameter });
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        // The start marker followed by the loop marker and nothing else.
        QCOMPARE(markers(program.log()), (QStringList { expected, QStringLiteral("T:loop") }));
    }

    // A name starting with lower-case "test" loads the library before the script; "Test" in
    // capitals runs it as a plain script.
    void unitTestScripts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("test... loads the library first") << "hostapp/testunit.js"
                                                         << "T:jsunit object 1/1";
        QTest::newRow("Test... is no unit test") << "hostapp/Testcaps.js"
                                                 << "T:caps undefined";
    }
    void unitTestScripts()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        VeskProgram program;
        prepare(program);
        const VeskRun run = program.run({ script });
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(markers(program.log()), QStringList { expected });
    }

    // An exception in the start script is logged with its file name, and the program still goes on
    // and exits with 0.
    void throwingStartScriptIsLoggedAndLoopGoesOn()
    {
        VeskProgram program;
        prepare(program);
        const VeskRun run = program.run({ QStringLiteral("hostapp/throws.js") });
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        const QString log = program.log();
        QVERIFY2(log.contains(" ERROR  - Error: start script failed on purpose\n"), qPrintable(log));
        QVERIFY2(log.contains("  [b]fileName[/b]: hostapp/throws.js\n"), qPrintable(log));
        QCOMPARE(markers(log), QStringList { "T:after throw" });
    }

    // With System/Instance set to signalInstance a second copy started with the same arguments
    // ends without running; other arguments run anyway, and any other value turns the rule off.
    void singleInstanceRule_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QStringList>("secondArguments");
        QTest::addColumn<int>("expectedRuns");
        QTest::newRow("same arguments") << "signalInstance" << QStringList { "hostapp/wait.js" } << 1;
        QTest::newRow("other arguments") << "signalInstance" << QStringList { "hostapp/wait.js", "x" } << 2;
        QTest::newRow("rule off") << "other" << QStringList { "hostapp/wait.js" } << 2;
    }
    void singleInstanceRule()
    {
        QFETCH(QString, instance);
        QFETCH(QStringList, secondArguments);
        QFETCH(int, expectedRuns);
        VeskProgram program;
        prepare(program, { { QStringLiteral("System/Instance"), instance } });

        // The first copy is started in the background so the second can start while it is still
        // waiting.
        QProcess first;
        program.startProcess(first, { QStringLiteral("hostapp/wait.js") });
        QVERIFY(first.waitForStarted());
        // The first copy holds the segment once its start script runs.
        QTRY_VERIFY_WITH_TIMEOUT(markers(program.log()).size() == 1, 15000);

        QProcess second;
        program.startProcess(second, secondArguments);
        QVERIFY(second.waitForStarted());
        // When the rule applies, the second copy must end by itself within 15 seconds with exit
        // code 0.
        if (expectedRuns == 1) {
            QVERIFY(second.waitForFinished(15000));
            QCOMPARE(second.exitCode(), 0);
        } else {
            // Otherwise the second copy's start script must log its own marker.
            QTRY_VERIFY_WITH_TIMEOUT(markers(program.log()).size() == 2, 15000);
        }
        // Both copies are expected to end once this file exists in the program folder.
        QVERIFY(program.writeFile(QStringLiteral("release"), "x"));
        for (QProcess *process : { &first, &second }) {
            // The second copy may have ended already, which counts as finished.
            QVERIFY(process->state() == QProcess::NotRunning || process->waitForFinished(15000));
            QCOMPARE(process->exitStatus(), QProcess::NormalExit);
            QCOMPARE(process->exitCode(), 0);
        }
        // One marker per copy that ran its start script: 1 when the rule held, 2 otherwise.
        QCOMPARE(markers(program.log()).size(), expectedRuns);
    }

    void staleSegmentDoesNotBlock()
    {
        // quit() ends the process without detaching: the next start must run.
        VeskProgram program;
        prepare(program, { { QStringLiteral("System/Instance"), QStringLiteral("signalInstance") } });
        QCOMPARE(program.run({ QStringLiteral("hostapp/home.js") }).exitCode, 0);
        QCOMPARE(program.run({ QStringLiteral("hostapp/home.js") }).exitCode, 0);
        // Both starts ran their start script, so the first left nothing that blocked the second.
        QCOMPARE(markers(program.log()), (QStringList { "T:home", "T:home" }));
    }

    void getProxyWritesTheAnswer()
    {
        // The answer carries a Chinese key, encoded as UTF-8, so the test can see the bytes pass
        // through unchanged.
        ServerThread server(
            [](LocalHttpServer &s) { s.answer("/proxy", 200, QString::fromUtf8("{\"代理\":1}").toUtf8()); });
        VeskProgram program;
        prepare(program);
        // -getProxy takes the URL and the file the answer body is written to.
        const VeskRun run = program.run({ "-getProxy", server.base() + "/proxy", "proxy.json" });
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        // The file must hold exactly the body the server sent.
        QCOMPARE(QString::fromUtf8(program.readFile("proxy.json")), QString::fromUtf8("{\"代理\":1}"));
        const QList<LocalHttpServer::Request> received = server.received();
        // Exactly one request, a GET with the client type and JSON content type headers.
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().method, QByteArray("GET"));
        QCOMPARE(received.first().header("X-ClientType"), QByteArray("Vesk"));
        QCOMPARE(received.first().header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        // A successful query writes nothing to the update log.
        QVERIFY(program.updateLog().isEmpty());
    }

    // Too few arguments show the usage, a failed request its error; neither
    // writes a file. Only the usage ends with exit code 0: a failed query
    // (an error status, an answer cut short, no answer at all) says so in
    // the exit code, and its reason on standard error. Without a display
    // (offscreen here) no box waits for a click that cannot come.
    void getProxyShowsWhatWentWrong_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("usage") << QStringList { "-getProxy", "/proxy" } << QString("vesk -getProxy url filename") << 0;
        QTest::newRow("server error") << QStringList { "-getProxy", "/proxy", "proxy.json" }
                                      << QString::fromUtf8("网络错误，错误号 500，服务器返回：\nboom") << 1;
        QTest::newRow("answer cut short")
            << QStringList { "-getProxy", "/cut", "proxy.json" } << QString::fromUtf8("读异常：") << 1;
        QTest::newRow("refused connection")
            << QStringList { "-getProxy", "refused", "proxy.json" } << QString::fromUtf8("读异常：") << 1;
    }
    void getProxyShowsWhatWentWrong()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QFETCH(int, exitCode);
        // /proxy answers with status 500 and body "boom"; /cut announces a 1000-byte body padded
        // with spaces but sends only its first 8 bytes.
        ServerThread server([](LocalHttpServer &s) {
            s.answer("/proxy", 500, "boom");
            // Announced as 1000 bytes, cut after 8.
            LocalHttpServer::Answer cut;
            cut.body = QByteArray("{\"price\":").leftJustified(1000, ' ');
            cut.sendOnly = 8;
            s.answer("/cut", cut);
        });
        // The server goes out of scope at the end of this block, before the child runs, so the row
        // sends its request to an address where that server no longer answers.
        if (arguments[1] == "refused") {
            LocalHttpServer gone;
            arguments[1] = gone.base() + "/proxy";
        } else {
            arguments[1] = server.base() + arguments[1];
        }
        VeskProgram program;
        prepare(program);
        // The child is a copy of this test program placed in the program folder, so it runs
        // start-up the same way the engine does.
        QVERIFY(program.addProgram(QCoreApplication::applicationFilePath(), QStringLiteral("child")));
        const VeskRun run = program.runProgram(QStringLiteral("child"), QStringList { ChildSwitch } + arguments);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode == 0) {
            // The usage box is answered by the child, so its text arrives as the first "BOX:"
            // line.
            QVERIFY2(QString::fromUtf8(run.standardOutput).startsWith(QStringLiteral("BOX:") + message),
                run.standardOutput.constData());
        } else {
            // A failed query shows no box at all.
            QVERIFY2(!run.standardOutput.contains("BOX:"), run.standardOutput.constData());
            // The reason itself follows, in the words of the error table.
            const QString said = QStringLiteral("vesk -getProxy: ") + message;
            const QString error = QString::fromUtf8(run.standardError);
            QVERIFY2(error.contains(said), run.standardError.constData());
            // For a message ending in the full-width colon U+FF1A, such as "读异常：", the colon must
            // not end its line, so a reason follows it; other messages skip this check.
            QVERIFY2(!message.endsWith(QChar(0xFF1A)) || !error.contains(said + '\n'), run.standardError.constData());
        }
        // No row writes the output file, the usage row included.
        QVERIFY(!QFileInfo::exists(program.path("proxy.json")));
    }

    // The widgets name months and weekdays in Chinese unless vesk.cfg
    // chooses another locale; a name nobody knows keeps the Chinese.
    void widgetLocaleFromConfig_data()
    {
        QTest::addColumn<QVariant>("configured");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("warning");

        // With no locale configured, month and weekday names come out in Chinese.
        QTest::newRow("unset") << QVariant() << QString::fromUtf8("T:locale 十二月 星期日") << QString();
        QTest::newRow("English") << QVariant(QStringLiteral("en_US")) << QStringLiteral("T:locale December Sunday")
                                 << QString();
        QTest::newRow("C") << QVariant(QStringLiteral("C")) << QStringLiteral("T:locale December Sunday") << QString();
        // An unknown name keeps the Chinese names and logs a warning naming System/Locale and the
        // bad value.
        QTest::newRow("unknown name") << QVariant(QStringLiteral("nonsense"))
                                      << QString::fromUtf8("T:locale 十二月 星期日") << QStringLiteral("nonsense");
    }
    void widgetLocaleFromConfig()
    {
        QFETCH(QVariant, configured);
        QFETCH(QString, expected);
        QFETCH(QString, warning);
        VeskProgram program;
        QVariantMap config;
        if (configured.isValid())
            config.insert(QStringLiteral("System/Locale"), configured);
        prepare(program, config);

        const VeskRun run = program.run({ QStringLiteral("hostapp/locale.js") });
        QVERIFY(run.finished);
        const QString log = program.log();
        QCOMPARE(markers(log), QStringList { expected });
        // System/Locale is mentioned in the log exactly when a warning is expected.
        QCOMPARE(log.contains(QStringLiteral("System/Locale")), !warning.isEmpty());
        if (!warning.isEmpty())
            QVERIFY2(log.contains(warning), qPrintable(log));
    }

    // Qt's own dialogs follow the same locale as the widgets.
    void qtDialogsSpeakTheWidgetLocale_data()
    {
        QTest::addColumn<QVariant>("configured");
        QTest::addColumn<QString>("buttons");
        // An unset locale and zh_CN both give the Chinese button texts.
        QTest::newRow("unset") << QVariant() << QString::fromUtf8("BUTTONS:保存|取消\n");
        QTest::newRow("Chinese") << QVariant(QStringLiteral("zh_CN")) << QString::fromUtf8("BUTTONS:保存|取消\n");
        QTest::newRow("English") << QVariant(QStringLiteral("en_US")) << QStringLiteral("BUTTONS:Save|Cancel\n");
    }
    void qtDialogsSpeakTheWidgetLocale()
    {
        QFETCH(QVariant, configured);
        QFETCH(QString, buttons);
        VeskProgram program;
        QVariantMap config;
        if (configured.isValid())
            config.insert(QStringLiteral("System/Locale"), configured);
        prepare(program, config);
        QVERIFY(program.addProgram(QCoreApplication::applicationFilePath(), QStringLiteral("child")));

        // The dialog child prints a single line, which must match including the newline printf
        // adds.
        const VeskRun run = program.runProgram(QStringLiteral("child"), QStringList { DialogChildSwitch });
        QVERIFY(run.finished);
        QCOMPARE(QString::fromUtf8(run.standardOutput), buttons);
    }

    void chineseFamiliesDrawWithTheCjkFont_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::newRow("宋体") << QString::fromUtf8("宋体");
        QTest::newRow("微软雅黑") << QString::fromUtf8("微软雅黑");
        QTest::newRow("msyh") << QStringLiteral("msyh");
    }
    // Skipped where the CJK font is missing, since no substitution could resolve to it.
    void chineseFamiliesDrawWithTheCjkFont()
    {
        QFETCH(QString, requested);
        const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
        if (!QFontDatabase().families().contains(cjk))
            QSKIP("the CJK font is not installed");
        // The substitution must be in place before the QFont is built, so QFontInfo resolves the
        // requested family to the CJK font.
        Startup::substituteChineseFamilies();
        const QFont font(requested, 10);
        QCOMPARE(QFontInfo(font).family(), cjk);
        // One family holds both scripts, so nothing falls back to another font.
        const QRawFont raw = QRawFont::fromFont(font);
        QVERIFY(raw.supportsCharacter(QLatin1Char('A')));
        QVERIFY(raw.supportsCharacter(QChar(0x4E2D)));
    }

    // Each row ends with exit code 1 and exactly one box, and the stored home page stays as it
    // was.
    void failuresWithErrorBox_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("homePage");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing start script") << QStringList { "hostapp/nothere.js" } << "hostapp/home.js"
                                              << QString::fromUtf8("文件不存在：hostapp/nothere.js");
        QTest::newRow("missing package") << QStringList { "-getParams", "nopkg/x.js" } << "hostapp/home.js"
                                         << QString::fromUtf8("文件不存在：nopkg/x.js");
        QTest::newRow("mistyped package") << QStringList { "nosuch/start.js" } << "hostapp/home.js"
                                          << QString::fromUtf8("文件不存在：nosuch/start.js");
        // An empty System/HomePage with no arguments shows the box asking for a home page.
        QTest::newRow("no home page") << QStringList {} << "" << QString::fromUtf8("vesk.cfg 中没指定 System/HomePage");
        QTest::newRow("home page empty for other ending")
            << QStringList { "hostapp/main.txt" } << "" << QString::fromUtf8("文件不存在：");
    }
    void failuresWithErrorBox()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, homePage);
        QFETCH(QString, message);
        VeskProgram program;
        prepare(program, { { QStringLiteral("System/HomePage"), homePage } });
        QVERIFY(program.addProgram(QCoreApplication::applicationFilePath(), QStringLiteral("child")));

        const VeskRun run = program.runProgram(QStringLiteral("child"), QStringList { ChildSwitch } + arguments);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        // Exactly one box, its text and the newline the child prints.
        QCOMPARE(QString::fromUtf8(run.standardOutput), QStringLiteral("BOX:") + message + '\n');
        // A start script that was not found never becomes the home page: the
        // next plain start still runs the one before.
        QCOMPARE(program.configValue(QStringLiteral("System/HomePage")), homePage);
        // Only when a home page is configured can a plain start show it still runs; the failed run
        // logged no marker, so the log holds just "T:home".
        if (!homePage.isEmpty()) {
            QCOMPARE(program.run({}).exitCode, 0);
            QCOMPARE(markers(program.log()), QStringList { "T:home" });
        }
    }
};

// The switches are checked before any QApplication is made, because each child function builds its
// own and a process has only one.
int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], ChildSwitch) == 0)
        return runChild(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], DialogChildSwitch) == 0)
        return runDialogChild(argc, argv);
    // Without a switch the program runs the tests.
    QApplication app(argc, argv);
    TestStartup test;
    // Records the source folder so test data can be found relative to this file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
