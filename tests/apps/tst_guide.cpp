// docs/guide.md, run as a reader would run it: its script files (the js
// blocks that begin with "// hello/<file>.js") are written out, packed with
// the guide's own packing commands, and every `build/bin/vesk` command of the
// guide is run on the real engine. An example that fails, or a printed log
// that the engine no longer writes, fails here.
#include "testfiles.h"
#include "uitestrun.h"
#include "veskprogram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

struct Block
{
    QString language;
    QString text;
};

QList<Block> guideBlocks()
{
    const QString guide = QString::fromUtf8(readFile(QStringLiteral(VESK_FIXTURE_DIR "/../../docs/guide.md")));
    static const QRegularExpression fence(QStringLiteral("^```(\\w*)\\n(.*?)^```$"),
        QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    QList<Block> blocks;
    auto it = fence.globalMatch(guide);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        blocks.append({ match.captured(1), match.captured(2) });
    }
    return blocks;
}

// "hello/start.js" -> its text, for every script file the guide prints.
QMap<QString, QString> scriptFiles(const QList<Block> &blocks)
{
    static const QRegularExpression header(QStringLiteral("^// (hello/[\\w/]+\\.js)\\b"));
    QMap<QString, QString> files;
    for (const Block &block : blocks) {
        const QRegularExpressionMatch match = header.match(block.text);
        if (block.language == QLatin1String("js") && match.hasMatch())
            files.insert(match.captured(1), block.text);
    }
    return files;
}

QString packCommands(const QList<Block> &blocks)
{
    for (const Block &block : blocks) {
        if (block.language == QLatin1String("sh") && block.text.contains(QLatin1String("7zz a")))
            return block.text;
    }
    return QString();
}

// The argument lists of the guide's commands that start a script of hello.
QList<QStringList> startCommands(const QList<Block> &blocks)
{
    QList<QStringList> commands;
    for (const Block &block : blocks) {
        if (block.language != QLatin1String("sh"))
            continue;
        for (const QString &line : block.text.split(QLatin1Char('\n'))) {
            QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.value(0) == QLatin1String("build/bin/vesk") && words.last().startsWith(QLatin1String("hello/"))) {
                words.removeFirst();
                commands.append(words);
            }
        }
    }
    return commands;
}

QString baseName(const QString &script)
{
    return script.section(QLatin1Char('/'), -1);
}

// The lines of a log entry that stay the same from run to run: the message
// after the level, and the rest except the script's source id.
QStringList stableLines(const QString &entry)
{
    QStringList lines = entry.split(QLatin1Char('\n'));
    if (!lines.isEmpty())
        lines.first() = lines.first().section(QLatin1String("ERROR  - "), 1);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                    [](const QString &line) { return line.contains(QLatin1String("[b]sourceId[/b]")); }),
        lines.end());
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestGuide : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void examplesRun();
    void workerExampleCounts();
    void errorEntryMatchesThePrintedOne();
    void uiTestExamplesRun();

private:
    // Writes the guide's files (hello/start.js changed by `edit`) and packs
    // them with the guide's commands into the program folder.
    bool pack(const std::function<QString(const QString &, const QString &)> &edit = nullptr);
    // A package of start scripts, one per example, that run the example and
    // then end the engine once it has settled.
    bool packDrivers(const QList<QStringList> &commands);

    QList<Block> m_blocks;
    QScopedPointer<QTemporaryDir> m_tree;
    QScopedPointer<VeskProgram> m_program;
};

void TestGuide::init()
{
    m_blocks = guideBlocks();
    m_tree.reset(new QTemporaryDir);
    m_program.reset(new VeskProgram);
    QVERIFY(m_tree->isValid());
    QVERIFY(m_program->isValid());
    QVERIFY(QDir().mkpath(m_tree->filePath(QStringLiteral("build"))));
    QVERIFY(QFile::link(m_program->folder(), m_tree->filePath(QStringLiteral("build/bin"))));
}

bool TestGuide::pack(const std::function<QString(const QString &, const QString &)> &edit)
{
    const QMap<QString, QString> files = scriptFiles(m_blocks);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString text = edit ? edit(it.key(), it.value()) : it.value();
        if (!writeFile(m_tree->filePath(it.key()), text.toUtf8()))
            return false;
    }
    const QString commands = packCommands(m_blocks);
    if (commands.isEmpty())
        return false;
    QProcess bash;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"),
        QFileInfo(QStringLiteral(VESK_SEVENZIP)).absolutePath() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    bash.setProcessEnvironment(env);
    bash.setWorkingDirectory(m_tree->path());
    bash.start(
        QStringLiteral("bash"), { QStringLiteral("-euo"), QStringLiteral("pipefail"), QStringLiteral("-c"), commands });
    if (!bash.waitForFinished(60000) || bash.exitCode() != 0) {
        qWarning("%s", bash.readAllStandardError().constData());
        return false;
    }
    return QFileInfo::exists(m_program->path(QStringLiteral("hello.rap")));
}

bool TestGuide::packDrivers(const QList<QStringList> &commands)
{
    QTemporaryDir stage;
    for (const QStringList &command : commands) {
        const QString script = command.last();
        // A driver named like the example: a unit-test script's name begins
        // with "test", so that the engine loads the unit-test library first.
        const QString driver
            = QStringLiteral("require(\"%1\");\n"
                             "setTimeout(this, function () {\n"
                             "    var failed = typeof JsUnit === \"object\" ? JsUnit.counts().failed : 0;\n"
                             "    LogUtils.info(\"guide: %1 ran, \" + failed + \" failed\");\n"
                             "    quit();\n"
                             "}, 300);\n")
                  .arg(script);
        if (!writeFile(stage.filePath(QStringLiteral("resource/guiderun/") + baseName(script)), driver.toUtf8()))
            return false;
    }
    QProcess sevenZip;
    sevenZip.setWorkingDirectory(stage.path());
    sevenZip.start(QStringLiteral(VESK_SEVENZIP),
        { QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-ms=off"),
            m_program->path(QStringLiteral("guiderun.rap")), QStringLiteral("resource") });
    return sevenZip.waitForFinished(60000) && sevenZip.exitCode() == 0;
}

// Every command of the guide that starts a script of hello runs it without a
// script error; the unit-test example's cases pass.
void TestGuide::examplesRun()
{
    const QList<QStringList> commands = startCommands(m_blocks);
    QVERIFY2(commands.size() >= 6, "the guide's start commands were not found");
    QVERIFY(pack());
    QVERIFY(packDrivers(commands));
    for (const QStringList &command : commands) {
        const QString script = command.last();
        QVERIFY2(scriptFiles(m_blocks).contains(script), qPrintable(script + " is started but never printed"));
        QFile::remove(m_program->path(QStringLiteral("data/vesk.elf")));
        // The example runs as the start script of its driver, -getParams
        // or not, as the guide's command has it.
        QStringList arguments = command;
        arguments.last() = QStringLiteral("guiderun/") + baseName(script);
        const VeskRun run = m_program->run(arguments, 60000);
        const QString log = m_program->log();
        QVERIFY2(run.finished && !run.crashed, qPrintable(script + ": the engine did not end\n" + log));
        QVERIFY2(!log.contains(QLatin1String(" ERROR  - ")) && !log.contains(QLatin1String(" FATAL  - ")),
            qPrintable(script + ":\n" + log));
        QVERIFY2(log.contains(QStringLiteral("guide: %1 ran, 0 failed").arg(script)), qPrintable(script + ":\n" + log));
    }
}

// The worker example reports what its worker read, as the guide says.
void TestGuide::workerExampleCounts()
{
    QVERIFY(pack());
    QProcess process;
    m_program->startProcess(process, { QStringLiteral("-getParams"), QStringLiteral("hello/stock.js") });
    QTRY_VERIFY_WITH_TIMEOUT(m_program->log().contains(QLatin1String("stock: 3 lines")), 30000);
    process.kill();
    process.waitForFinished(10000);
    QVERIFY2(!m_program->log().contains(QLatin1String(" ERROR  - ")), qPrintable(m_program->log()));
}

// The log entry that the guide prints for a mistake in hello/start.js is the
// one the engine writes for it (apart from the date, thread and source id).
void TestGuide::errorEntryMatchesThePrintedOne()
{
    const QString printed = [this] {
        for (const Block &block : m_blocks) {
            if (block.language.isEmpty() && block.text.contains(QLatin1String(" ERROR  - ")))
                return block.text;
        }
        return QString();
    }();
    QVERIFY(!printed.isEmpty());
    QVERIFY(pack([](const QString &name, const QString &text) {
        if (name != QLatin1String("hello/start.js"))
            return text;
        QStringList lines = text.split(QLatin1Char('\n'));
        lines[2] = QStringLiteral("form.Title = greeting.Text;");
        return lines.join(QLatin1Char('\n'));
    }));
    QProcess process;
    m_program->startProcess(process, { QStringLiteral("-getParams"), QStringLiteral("hello/start.js") });
    // The entry ends with an empty line.
    QTRY_VERIFY_WITH_TIMEOUT(m_program->log().contains(QLatin1String("<global>() at -1\n\n")), 30000);
    process.kill();
    process.waitForFinished(10000);
    QCOMPARE(stableLines(m_program->log()), stableLines(printed));
}

// The UI test scripts the guide prints are the demo's own, and the guide's
// commands that run them pass.
void TestGuide::uiTestExamplesRun()
{
    static const QRegularExpression header(QStringLiteral("^// (nimbo/tests/\\w+\\.js)\\b"));
    int printed = 0;
    for (const Block &block : qAsConst(m_blocks)) {
        const QRegularExpressionMatch match = header.match(block.text);
        if (block.language != QLatin1String("js") || !match.hasMatch())
            continue;
        ++printed;
        const QString shipped = QString::fromUtf8(
            readFile(QStringLiteral(VESK_FIXTURE_DIR "/../../apps/") + match.captured(1)));
        QCOMPARE(block.text, shipped);
    }
    QVERIFY2(printed > 0, "the guide prints no UI test script");

    int commands = 0;
    for (const Block &block : qAsConst(m_blocks)) {
        if (block.language != QLatin1String("sh"))
            continue;
        for (const QString &line : block.text.split(QLatin1Char('\n'))) {
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() != 3 || words.first() != QLatin1String("build/bin/vesk")
                || !words.last().startsWith(QLatin1String("nimbo/tests/")))
                continue;
            ++commands;
            VeskProgram program;
            QVERIFY(program.isValid());
            QVERIFY(addNimboDemo(program));
            program.writeConfig({});
            const UITestOutcome outcome = runUITest(program, words.at(1), words.at(2));
            QVERIFY2(outcome.passed, qPrintable(line + QLatin1Char('\n') + outcome.log));
        }
    }
    QVERIFY2(commands > 0, "the guide runs no UI test");
}

QTEST_GUILESS_MAIN(TestGuide)
#include "tst_guide.moc"
