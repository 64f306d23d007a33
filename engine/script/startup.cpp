#include "script/startup.h"

#include "core/appfiles.h"
#include "core/logutils.h"
#include "core/resourceloader.h"
#include "core/sysconfig.h"
#include "net/webclient.h"
#include "platform/processterminator.h"
#include "platform/screencolormap.h"
#include "platform/spreadsheetbackend.h"
#include "platform/terminationsignals.h"
#include "script/host.h"
#include "script/updatemodes.h"
#include "ui/qtmessagebox.h"
#include "ui/uiutils.h"
#include "uitest/uitesthost.h"
#include "uitest/uitestthread.h"
#include "workers/systhread.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QOpenGLContext>
#include <QPointer>
#include <QSaveFile>
#include <QScriptEngine>
#include <QSharedMemory>
#include <QStandardPaths>
#include <QTextCodec>
#include <QTextStream>
#include <QThread>
#include <QTranslator>

#include <cstdio>

namespace {

const char HomePageKey[] = "System/HomePage";
const char LocaleKey[] = "System/Locale";
const char DefaultLocaleName[] = "zh_CN";

// How long the end of the process waits for worker scripts to stop.
const int WorkerStopTimeoutMs = 5000;
const int UITestStopTimeoutMs = 5000;
// How long a logout's SIGTERM (or a SIGHUP, a Ctrl+C) waits for the event
// loop to come round before the process ends where it stands; sessions
// send SIGKILL some seconds later.
const int SignalEndBoundMs = 3000;

// A start script whose file name begins with "test" (with case) is a unit test.
bool isUnitTestScript(const QString &path)
{
    const int slash = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString fileName = path.mid(slash + 1);
    return fileName.section(QLatin1Char('.'), 0, 0).startsWith(QLatin1String("test"));
}

QString homePage()
{
    return SysConfig::getString(QLatin1String(HomePageKey));
}

// The UI test thread's own host, as the harness sees it.
class TestThreadHost : public IUITestHost
{
public:
    bool initEngine() override { return m_host.initEngine(); }
    QScriptEngine *engine() const override { return m_host.engine(); }
    bool runJsUnit() override { return m_host.runJsUnit(); }
    bool evaluateFile(const QString &path, const QString &parameters) override
    {
        return m_host.runFile(path, parameters);
    }
    void showJSUnitResult() override { emit m_host.signalShowJSUnitResult(); }
    void beginTesting() override { Host::beginTesting(); }
    bool hasTestResult() const override { return Host::hasTestResult(); }
    QScriptValue takeTestResult() override { return Host::takeTestResult(); }

private:
    Host m_host;
};

// Qt's own dialogs, context menus and the print preview speak the widgets'
// language. A catalogue beside the program wins over the system's, so a
// deployment can ship one where the system has none. The catalogue of an
// earlier call goes, so the language follows the latest choice.
void installQtTranslation(const QLocale &locale)
{
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QStringList folders { QCoreApplication::applicationDirPath(),
        QLibraryInfo::location(QLibraryInfo::TranslationsPath) };
    for (const QString &folder : folders) {
        if (translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            installed = translator;
            return;
        }
    }
    delete translator;
}

// The segment lives as long as the process: its existence is the rule.
QSharedMemory *s_instanceSegment = nullptr;

} // namespace

int Startup::main(int argc, char **argv)
{
    // The engine reads .xls files through a child of its own; that child
    // needs no application object, display or start script.
    const int xlsReaderExit = SpreadsheetBackend::runXlsReader(argc, argv);
    if (xlsReaderExit >= 0)
        return xlsReaderExit;
    // Nothing in the engine draws with OpenGL, yet the X platform's GL
    // integration maps a software renderer of some 40 MB for the first
    // window. A choice the user made in the environment stays; otherwise the
    // integration is left out for this process only, so that programs
    // started from it inherit no such setting.
    const char glIntegration[] = "QT_XCB_GL_INTEGRATION";
    const bool chooseGl = !qEnvironmentVariableIsSet(glIntegration);
    if (chooseGl)
        qputenv(glIntegration, "none");
    QApplication app(argc, argv);
    if (chooseGl) {
        // The platform reads the setting when it is first asked about
        // OpenGL, not when it connects: ask now, then forget it.
        QOpenGLContext::supportsThreadedOpenGL();
        qunsetenv(glIntegration);
    }
    // A logout ends the program as quit() does, not as a kill: the files
    // downloads were writing go with it.
    TerminationSignals::watch(&ProcessTerminator::terminateBySignal, SignalEndBoundMs);
    installTranslations();
    installLocale();
    ScreenColormap::useScreensForAll();
    installApplicationFont();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return run(arguments);
}

void Startup::installTranslations()
{
    if (QTextCodec *codec = QTextCodec::codecForName("System"))
        QTextCodec::setCodecForLocale(codec);
}

void Startup::installLocale()
{
    QString name = SysConfig::getString(QLatin1String(LocaleKey)).trimmed();
    if (name.isEmpty())
        name = QLatin1String(DefaultLocaleName);
    QLocale locale(name);
    // QLocale reads a name it does not know as the C locale.
    if (locale.language() == QLocale::C && name != QLatin1String("C") && name != QLatin1String("POSIX")) {
        LogUtils::warn(QString::fromUtf8("vesk.cfg 中的 System/Locale 无法识别：") + name);
        locale = QLocale(QLatin1String(DefaultLocaleName));
    }
    // Numbers keep the digits they always had: no group separators in grids
    // and edits, whatever the language.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    QLocale::setDefault(locale);
    installQtTranslation(locale);
}

void Startup::installApplicationFont()
{
    QDir::setCurrent(AppFiles::getAppPath());
    substituteChineseFamilies();
    const QString fontFile
        = QStandardPaths::writableLocation(QStandardPaths::FontsLocation) + QLatin1String("/msyh.ttf");
    // Adding a font reads the whole system font configuration first, which
    // costs more than the rest of start-up; a missing file can never be added.
    const bool added = QFileInfo(fontFile).isFile() && QFontDatabase::addApplicationFont(fontFile) >= 0;
    QApplication::setFont(QFont(added ? QString::fromUtf8("微软雅黑") : QString::fromUtf8("宋体"), 10));
}

void Startup::substituteChineseFamilies()
{
    // Where these families are missing Qt draws Latin in one font and falls
    // back to another for Chinese; the CJK family of the install draws both.
    const QString family = QStringLiteral("WenQuanYi Micro Hei");
    for (const char *requested : { "宋体", "微软雅黑", "msyh" })
        QFont::insertSubstitution(QString::fromUtf8(requested), family);
}

int Startup::applySingleInstanceRule(const QStringList &arguments)
{
    if (SysConfig::getString(QStringLiteral("System/Instance")) != QLatin1String("signalInstance"))
        return -1;
    auto *segment = new QSharedMemory(QDir::currentPath() + arguments.join(QString()));
    // A first successful attach may be a segment left by a process that died:
    // detaching the last user removes it, so only a second attach proves a peer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!segment->attach(QSharedMemory::ReadOnly))
            break;
        if (attempt == 1) {
            delete segment;
            return 0;
        }
        segment->detach();
    }
    if (!segment->create(1))
        return 0;
    s_instanceSegment = segment;
    return -1;
}

int Startup::run(const QStringList &arguments)
{
    if (!UpdateModes::finishInterruptedApply())
        return 0;
    const int instanceExit = applySingleInstanceRule(arguments);
    if (instanceExit >= 0)
        return instanceExit;

    QString startScript;
    QString parameters;
    bool uiTestRun = false;
    if (arguments.isEmpty()) {
        startScript = homePage();
        if (startScript.isEmpty()) {
            QtMessageBox::error(QString::fromUtf8("vesk.cfg 中没指定 System/HomePage"));
            return 1;
        }
    } else {
        const QString first = arguments.first();
        if (first == QLatin1String("-getProxy")) {
            if (arguments.size() < 3) {
                QtMessageBox::show(QStringLiteral("vesk -getProxy url filename"));
                return 0;
            }
            // The caller learns of a failed query from the exit code too.
            return runGetProxy(arguments.at(1), arguments.at(2)) ? 0 : 1;
        }
        const int updateExit = UpdateModes::run(first);
        if (updateExit >= 0)
            return updateExit;
        if (first == QLatin1String("-getParams")) {
            startScript = arguments.value(1);
        } else {
            startScript = first;
            parameters = arguments.value(1);
            uiTestRun = Host::hasScriptSuffix(parameters);
            // Only a script the loader finds becomes the home page: a mistyped
            // name must not break every later start without arguments.
            if (Host::hasScriptSuffix(startScript) && ResourceLoader::resourceExists(startScript))
                SysConfig::setValue(QLatin1String(HomePageKey), startScript);
        }
    }
    if (!Host::hasScriptSuffix(startScript))
        startScript = homePage();

    Host host;
    if (!runStartScript(host, startScript, uiTestRun, parameters))
        return 1;
    if (!uiTestRun && arguments.size() >= 3) {
        QScriptEngine *engine = host.engine();
        engine->globalObject().setProperty(QStringLiteral("params"), arguments.at(2), QScriptValue::KeepExistingFlags);
        host.reportEvaluationError(engine->evaluate(QStringLiteral("_Main(params);"), QString(), 1));
    }
    // A refusal's balloon still up as the last window goes (typing given up
    // by the close) would keep the program alive with nothing to answer: it
    // goes with the window, and the program ends as it would without it.
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, [] {
        UIUtils::hideHint();
        if (QGuiApplication::quitOnLastWindowClosed())
            QCoreApplication::quit();
    });
    const int exitCode = QApplication::exec();
    // A UI test run ends with its result line, which a build machine waits for.
    if (!UITestThread::finishBeforeExit(UITestStopTimeoutMs))
        ProcessTerminator::terminateNow(exitCode);
    // Workers use the process-wide settings and logs, which go with the
    // statics after this returns. One that will not stop (a blocking native
    // call) leaves the process without destructors: nothing is written at
    // exit, so nothing is lost.
    if (!SysThread::stopAllWorkers(WorkerStopTimeoutMs)) {
        LogUtils::warn(QString::fromUtf8("工作线程未能在退出前结束，程序立即退出"));
        ProcessTerminator::terminateNow(exitCode);
    }
    return exitCode;
}

bool Startup::runGetProxy(const QString &url, const QString &fileName)
{
    WebClient client;
    client.set_RequestContentType(QStringLiteral("application/json; charset=utf-8"));
    client.setRequestHeader(QStringLiteral("X-ClientType"), QStringLiteral("Vesk"));
    client.set_IsAsync(false);
    client.get(url);
    // The caller is often a script or a service: the reason goes to standard
    // error, and a box only where someone can close it.
    const auto refuse = [](const QString &why) {
        fprintf(stderr, "vesk -getProxy: %s\n", why.toLocal8Bit().constData());
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
            QtMessageBox::show(why);
        return false;
    };
    if (client.get_HasError())
        return refuse(client.get_Error());
    QSaveFile file(AppFiles::appFilePath(fileName));
    if (!file.open(QIODevice::WriteOnly))
        return refuse(file.errorString());
    QTextStream stream(&file);
    stream.setCodec(QTextCodec::codecForLocale());
    stream << client.get_Result();
    stream.flush();
    if (!file.commit())
        return refuse(file.errorString());
    return true;
}

bool Startup::runStartScript(Host &host, const QString &startScript, bool uiTestRun, const QString &parameters)
{
    if (!host.initEngine())
        return true;
    const bool unitTest = isUnitTestScript(startScript);
    if (unitTest && !host.runJsUnit())
        return true;

    const QFileInfo parameterFile(parameters);
    const QString globalParams
        = parameterFile.isFile() && parameterFile.suffix() == QLatin1String("sql") ? parameters : QString();

    if (host.runFile(startScript, globalParams)) {
        if (uiTestRun) {
            startUITest(host, parameters);
        } else if (unitTest) {
            emit host.signalShowJSUnitResult();
        }
        return true;
    }
    if (ResourceLoader::resourceExists(startScript))
        return true;
    QtMessageBox::error(QString::fromUtf8("文件不存在：") + startScript);
    return false;
}

UITestThread *Startup::startUITest(Host &host, const QString &testScript)
{
    auto *thread = new UITestThread(testScript, new TestThreadHost, host.engine());
    if (!thread->prepare()) {
        // A build machine reads the outcome from the log: a test that never
        // ran must not look like one still running.
        LogUtils::error(QString::fromUtf8("UI 测试脚本未能启动：") + testScript);
        return nullptr;
    }
    thread->start(QThread::InheritPriority);
    return thread;
}
