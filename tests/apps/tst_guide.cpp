// docs/guide.md, run as a reader would run it: its script files (the js
// blocks that begin with "// hello/<file>.js") are written out, packed with
// the guide's own packing commands, and every `build/bin/vesk` command of the
// guide is run on the real engine. The examples that state their results
// ("// → value", "// throws ...") run section by section and must give them.
// An example that fails, a result the engine no longer gives, or a printed log
// that the engine no longer writes, fails here.
#include "localhttpserver.h"
#include "testfiles.h"
#include "uitestrun.h"
#include "veskprogram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

struct Block
{
    QString language;
    QString text;
    QString section; // the "## " heading the block stands under
    int firstLine = 0; // the guide's line number of the block's first line
};

QString guideText()
{
    return QString::fromUtf8(readFile(QStringLiteral(VESK_FIXTURE_DIR "/../../docs/guide.md")));
}

QList<Block> guideBlocks()
{
    const QStringList lines = guideText().split(QLatin1Char('\n'));
    const QString fence = QStringLiteral("```");
    QList<Block> blocks;
    QString section;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(QLatin1String("## "))) {
            section = lines.at(i).mid(3);
            continue;
        }
        if (!lines.at(i).startsWith(fence))
            continue;
        Block block { lines.at(i).mid(fence.size()), QString(), section, i + 2 };
        int end = i + 1;
        for (; end < lines.size() && lines.at(end) != fence; ++end)
            block.text += lines.at(end) + QLatin1Char('\n');
        if (end < lines.size())
            blocks.append(block);
        i = end;
    }
    return blocks;
}

// The text of a "## " section, its heading left out.
QString sectionText(const QString &title)
{
    const QString guide = guideText();
    const int heading = guide.indexOf(QStringLiteral("\n## %1\n").arg(title));
    if (heading < 0)
        return QString();
    const int start = guide.indexOf(QLatin1Char('\n'), heading + 1) + 1;
    const int end = guide.indexOf(QLatin1String("\n## "), start);
    return guide.mid(start, end < 0 ? -1 : end - start);
}

// A section's examples that state their results, as one script: they follow
// on from one another. A line "expression; // → value" checks that the
// expression gives the value, "statement; // throws "text"" that the
// statement raises a script error whose message begins with the text.
struct CheckedSection
{
    QString title;
    QString body;
    int checks = 0;
    QVector<int> guideLines; // the guide's line of each line of the body
};

QList<CheckedSection> checkedSections(const QList<Block> &blocks)
{
    static const QRegularExpression result(
        QStringLiteral("^(\\s*)(.+?);\\s*// \u2192 (.+)$"), QRegularExpression::MultilineOption);
    static const QRegularExpression thrown(
        QStringLiteral("^(\\s*)(.+?);\\s*// throws (\".*\")$"), QRegularExpression::MultilineOption);
    // Script files ("// hello/start.js") run as the guide starts them.
    static const QRegularExpression scriptFile(QStringLiteral("^// [\\w/]+\\.js\\b"));
    const auto isExample = [](const Block &block) {
        return block.language == QLatin1String("js") && !scriptFile.match(block.text).hasMatch();
    };
    // Every example of a section that states a result runs, the ones that
    // only prepare the next included.
    QSet<QString> checked;
    for (const Block &block : blocks) {
        if (isExample(block) && (result.match(block.text).hasMatch() || thrown.match(block.text).hasMatch()))
            checked.insert(block.section);
    }
    QList<CheckedSection> sections;
    for (const Block &block : blocks) {
        if (!isExample(block) || !checked.contains(block.section))
            continue;
        if (sections.isEmpty() || sections.last().title != block.section)
            sections.append({ block.section, QString(), 0, {} });
        CheckedSection &section = sections.last();
        QStringList lines = block.text.split(QLatin1Char('\n'));
        lines.removeLast(); // after the block's last line break
        for (int i = 0; i < lines.size(); ++i) {
            const int guideLine = block.firstLine + i;
            QString line = lines.at(i);
            if (const QRegularExpressionMatch match = result.match(line); match.hasMatch()) {
                line = QStringLiteral(
                    "%1__guide.expect(%2, function () { return (%3); }, function () { return (%4); });")
                           .arg(match.captured(1))
                           .arg(guideLine)
                           .arg(match.captured(2), match.captured(3));
                ++section.checks;
            } else if (const QRegularExpressionMatch match = thrown.match(line); match.hasMatch()) {
                line = QStringLiteral("%1__guide.throws(%2, function () { %3; }, %4);")
                           .arg(match.captured(1))
                           .arg(guideLine)
                           .arg(match.captured(2), match.captured(3));
                ++section.checks;
            }
            section.body += line + QLatin1Char('\n');
            section.guideLines.append(guideLine);
        }
    }
    return sections;
}

// Runs a checked section and quits. Results are compared by value, arrays
// and objects member by member, so that the order of an object's members
// does not matter; failures are logged with the guide's line.
const char checkHarness[] = R"(var __guide = {
    passed: 0,
    failed: 0,
    same: function (a, b) {
        if (a === b)
            return true;
        if (a === null || b === null || typeof a !== "object" || typeof b !== "object"
            || (a instanceof Array) !== (b instanceof Array))
            return false;
        var keysOf = function (o) { var keys = []; for (var key in o) keys.push(key); return keys.sort(); };
        var ka = keysOf(a), kb = keysOf(b);
        if (ka.length !== kb.length)
            return false;
        for (var i = 0; i < ka.length; ++i) {
            if (ka[i] !== kb[i] || !__guide.same(a[ka[i]], b[kb[i]]))
                return false;
        }
        return true;
    },
    text: function (value) {
        return value === undefined ? "undefined" : JSON.stringify(value);
    },
    fail: function (line, text) {
        ++this.failed;
        LogUtils.info("guide check failed: guide.md:" + line + ": " + text);
    },
    expect: function (line, actual, expected) {
        var value;
        try {
            value = actual();
        } catch (e) {
            this.fail(line, "threw '" + e.message + "'");
            return;
        }
        if (this.same(value, expected()))
            ++this.passed;
        else
            this.fail(line, "gave " + this.text(value) + ", the guide says " + this.text(expected()));
    },
    throws: function (line, action, text) {
        try {
            action();
        } catch (e) {
            if (String(e.message).indexOf(text) === 0)
                ++this.passed;
            else
                this.fail(line, "threw '" + e.message + "', the guide says '" + text + "'");
            return;
        }
        this.fail(line, "threw nothing, the guide says '" + text + "'");
    }
};
try {
)";

QString checkScript(const CheckedSection &section)
{
    return QString::fromUtf8(checkHarness) + section.body
        + QStringLiteral("} catch (e) {\n"
                         "    __guide.fail(\"script line \" + e.lineNumber, \"threw '\" + e.message + \"'\");\n"
                         "}\n"
                         "LogUtils.info(\"guide checks: \" + __guide.passed + \" passed, \" + __guide.failed + \" "
                         "failed\");\n"
                         "quit();\n");
}

// The guide's line of a script line that a failure names, for its message.
QString withGuideLines(const QString &log, const CheckedSection &section)
{
    const int bodyStart = QString::fromUtf8(checkHarness).count(QLatin1Char('\n')) + 1;
    static const QRegularExpression scriptLine(QStringLiteral("guide.md:script line (\\d+)"));
    QString out = log;
    QRegularExpressionMatch match;
    while ((match = scriptLine.match(out)).hasMatch()) {
        const int guideLine = section.guideLines.value(match.captured(1).toInt() - bodyStart, 0);
        out.replace(match.capturedStart(), match.capturedLength(), QStringLiteral("guide.md:%1").arg(guideLine));
    }
    return out;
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
    void fetchExampleLearnsHowItEnded();
    void errorEntryMatchesThePrintedOne();
    void uiTestExamplesRun();
    void checkedExamplesGiveTheirResults();
    void lockWaitIsTheStatedOne();
    void brokenRequireIsTheStatedOne();
    void desktopEntryIsWhole();

private:
    // Writes the guide's files (hello/start.js changed by `edit`) and packs
    // them with the guide's commands into the program folder.
    bool pack(const std::function<QString(const QString &, const QString &)> &edit = nullptr);
    // A package of start scripts, one per example, that run the example and
    // then end the engine once it has settled.
    bool packDrivers(const QList<QStringList> &commands);
    // Packs the files name -> text as members of the package named by the
    // names' first folder, in the program folder.
    bool packScripts(const QMap<QString, QString> &scripts);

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
    QMap<QString, QString> drivers;
    for (const QStringList &command : commands) {
        const QString script = command.last();
        // A driver named like the example: a unit-test script's name begins
        // with "test", so that the engine loads the unit-test library first.
        drivers.insert(QStringLiteral("guiderun/") + baseName(script),
            QStringLiteral("require(\"%1\");\n"
                           "setTimeout(this, function () {\n"
                           "    var failed = typeof JsUnit === \"object\" ? JsUnit.counts().failed : 0;\n"
                           "    LogUtils.info(\"guide: %1 ran, \" + failed + \" failed\");\n"
                           "    quit();\n"
                           "}, 300);\n")
                .arg(script));
    }
    return packScripts(drivers);
}

bool TestGuide::packScripts(const QMap<QString, QString> &scripts)
{
    QTemporaryDir stage;
    QString package;
    for (auto it = scripts.cbegin(); it != scripts.cend(); ++it) {
        package = it.key().section(QLatin1Char('/'), 0, 0);
        if (!writeFile(stage.filePath(QStringLiteral("resource/") + it.key()), it.value().toUtf8()))
            return false;
    }
    QProcess sevenZip;
    sevenZip.setWorkingDirectory(stage.path());
    sevenZip.start(QStringLiteral(VESK_SEVENZIP),
        { QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-ms=off"),
            m_program->path(package + QLatin1String(".rap")), QStringLiteral("resource") });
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

// The getFile example hears of a failure from its event and of the file's
// arrival from the end of its object: against a server of the test's own
// it logs the lines of the file, and with no server the failure.
void TestGuide::fetchExampleLearnsHowItEnded()
{
    LocalHttpServer server;
    server.answer(QStringLiteral("/prices.txt"), 200, "A001 12\nA002 30\nA003 7");
    const QString guideUrl = QStringLiteral("http://127.0.0.1:9/prices.txt");
    for (const bool served : { true, false }) {
        QVERIFY(pack([&](const QString &name, const QString &text) {
            if (name != QLatin1String("hello/fetch.js") || !served)
                return text;
            QString edited = text;
            return edited.replace(guideUrl, server.base() + QStringLiteral("/prices.txt"));
        }));
        const QString expected
            = served ? QStringLiteral("prices: 3 lines") : QStringLiteral("prices: not fetched, -1 ");
        QProcess process;
        m_program->startProcess(process, { QStringLiteral("-getParams"), QStringLiteral("hello/fetch.js") });
        QTRY_VERIFY_WITH_TIMEOUT(m_program->log().contains(expected), 30000);
        process.kill();
        process.waitForFinished(10000);
    }
    QCOMPARE(server.requests, (QStringList { "/prices.txt", "/prices.txt" }));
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
        const QString shipped
            = QString::fromUtf8(readFile(QStringLiteral(VESK_FIXTURE_DIR "/../../apps/") + match.captured(1)));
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

// Every example that states its result gives it in the real engine, the
// database section's among them; a section runs as one script, in the order
// the guide prints its examples.
void TestGuide::checkedExamplesGiveTheirResults()
{
    const QList<CheckedSection> sections = checkedSections(m_blocks);
    const auto database = std::find_if(sections.cbegin(), sections.cend(),
        [](const CheckedSection &section) { return section.title == QLatin1String("The database"); });
    QVERIFY2(database != sections.cend() && database->checks >= 10, "the database section states too few results");
    QMap<QString, QString> scripts;
    for (int i = 0; i < sections.size(); ++i)
        scripts.insert(QStringLiteral("guidecheck/section%1.js").arg(i), checkScript(sections.at(i)));
    QVERIFY(packScripts(scripts));
    QStringList failures;
    for (int i = 0; i < sections.size(); ++i) {
        const CheckedSection &section = sections.at(i);
        QFile::remove(m_program->path(QStringLiteral("data/vesk.elf")));
        const VeskRun run
            = m_program->run({ QStringLiteral("-getParams"), QStringLiteral("guidecheck/section%1.js").arg(i) }, 60000);
        const QString log = m_program->log();
        const QString done = QStringLiteral("guide checks: %1 passed, 0 failed").arg(section.checks);
        if (!run.finished || run.crashed || !log.contains(done) || log.contains(QLatin1String(" ERROR  - ")))
            failures.append(section.title + QLatin1String(":\n") + withGuideLines(log, section));
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

// While another program holds the database for writing, a statement waits as
// long as the database section says, handling no events meanwhile, and then
// fails as it says; the section's busy_timeout example shortens the wait to
// the time it names.
void TestGuide::lockWaitIsTheStatedOne()
{
    const QString text = sectionText(QStringLiteral("The database")).simplified();
    const QRegularExpressionMatch stated = QRegularExpression(QStringLiteral("for it up to (\\d+) s")).match(text);
    QVERIFY2(stated.hasMatch(), "the database section names no wait");
    QVERIFY(text.contains(QLatin1String("throws \"database is locked\"")));
    const auto pragma = std::find_if(m_blocks.cbegin(), m_blocks.cend(), [](const Block &block) {
        return block.section == QLatin1String("The database") && block.text.contains("busy_timeout");
    });
    QVERIFY(pragma != m_blocks.cend());
    const QRegularExpressionMatch shorter
        = QRegularExpression(QStringLiteral("busy_timeout = (\\d+)")).match(pragma->text);
    QVERIFY(shorter.hasMatch());

    // The other program: a connection of this test that has begun writing.
    const QString path = m_program->path(QStringLiteral("clinic.db"));
    const QString holderName = QStringLiteral("guide-lock-holder");
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holderName);
        holder.setDatabaseName(path);
        QVERIFY(holder.open());
        QSqlQuery query(holder);
        QVERIFY(query.exec(QStringLiteral("create table visit (day integer)")));
        QVERIFY(query.exec(QStringLiteral("begin immediate")));
    }
    const QString script = QStringLiteral(
        "var db = new ClientDb();\n"
        "db.DbName = \"clinic.db\";\n"
        "var ticks = 0;\n"
        "setInterval(this, function () { ++ticks; }, 20);\n"
        "function attempt(label) {\n"
        "    var before = ticks, start = new Date().getTime(), message = \"\";\n"
        "    try {\n"
        "        db.insert(\"visit\", [\"day\"], { day: 1 });\n"
        "    } catch (e) {\n"
        "        message = String(e.message).split(\"\\n\")[0];\n"
        "    }\n"
        "    LogUtils.info(\"lock \" + label + \": \" + (new Date().getTime() - start) + \" ms, \" + (ticks - before)\n"
        "        + \" ticks, \" + message);\n"
        "}\n"
        "setTimeout(this, function () {\n"
        "    attempt(\"engine\");\n"
        "%1"
        "    attempt(\"set\");\n"
        "    quit();\n"
        "}, 300);\n")
                               .arg(pragma->text);
    QVERIFY(packScripts({ { QStringLiteral("guidelock/lock.js"), script } }));
    const VeskRun run = m_program->run({ QStringLiteral("-getParams"), QStringLiteral("guidelock/lock.js") }, 120000);
    QSqlDatabase::database(holderName, false).rollback();
    QSqlDatabase::removeDatabase(holderName);
    const QString log = m_program->log();
    QVERIFY2(run.finished && !run.crashed, qPrintable(log));

    static const QRegularExpression entry(QStringLiteral("lock (\\w+): (\\d+) ms, (\\d+) ticks, (.*)"));
    QMap<QString, QRegularExpressionMatch> attempts;
    for (auto it = entry.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        attempts.insert(match.captured(1), match);
    }
    QVERIFY2(attempts.size() == 2, qPrintable(log));
    const auto check = [&](const QString &label, int statedMs) {
        const QRegularExpressionMatch &match = attempts.value(label);
        const int waited = match.captured(2).toInt();
        // A margin above for a busy machine, whose naps run long.
        return waited >= statedMs - 1000 && waited <= statedMs + 15000 && match.captured(3) == QLatin1String("0")
            && match.captured(4).startsWith(QLatin1String("database is locked"));
    };
    QVERIFY2(check(QStringLiteral("engine"), stated.captured(1).toInt() * 1000), qPrintable(log));
    QVERIFY2(check(QStringLiteral("set"), shorter.captured(1).toInt()), qPrintable(log));
}

// A required file with a syntax error goes as "Where errors go" says: the
// first require logs the file and its line and throws to its caller, a second
// one runs nothing and throws nothing, and the file's functions stay
// undefined.
void TestGuide::brokenRequireIsTheStatedOne()
{
    const QString text = sectionText(QStringLiteral("Where errors go")).simplified();
    QVERIFY(text.contains(QStringLiteral("then throws \"出错了\" to the script that called it")));
    QVERIFY(text.contains(QLatin1String("a second `require` of it runs nothing, throws nothing and returns `null`")));
    QVERIFY(text.contains(QLatin1String("fails with a `ReferenceError`")));
    const QString script = QStringLiteral(
        "function attempt() {\n"
        "    try {\n"
        "        return \"returned \" + require(\"guidebroken/rules.js\");\n"
        "    } catch (e) {\n"
        "        return \"threw \" + e.message;\n"
        "    }\n"
        "}\n"
        "var first = attempt();\n"
        "var second = attempt();\n"
        "var call = \"\";\n"
        "try {\n"
        "    dueDays();\n"
        "} catch (e) {\n"
        "    call = e.name;\n"
        "}\n"
        "LogUtils.info(\"broken require: \" + first + \"; \" + second + \"; \" + typeof dueDays + \"; \" + call);\n"
        "quit();\n");
    QVERIFY(
        packScripts({ { QStringLiteral("guidebroken/rules.js"),
                          QStringLiteral("var lendingDays = 14;\nfunction dueDays( {\n    return lendingDays;\n}\n") },
            { QStringLiteral("guidebroken/start.js"), script } }));
    const VeskRun run = m_program->run({ QStringLiteral("-getParams"), QStringLiteral("guidebroken/start.js") }, 60000);
    const QString log = m_program->log();
    QVERIFY2(run.finished && !run.crashed, qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("broken require: threw 出错了; returned null; undefined; ReferenceError")),
        qPrintable(log));
    // One entry, of the first require, naming the file and the line.
    QCOMPARE(log.count(QLatin1String("[b]fileName[/b]: guidebroken/rules.js")), 1);
    QVERIFY2(log.contains(QLatin1String("[b]lineNumber[/b]: 2")), qPrintable(log));
}

// The desktop-entry example, run as printed in a home and a folder of the
// test's own, leaves an entry whose program and icon are there.
void TestGuide::desktopEntryIsWhole()
{
    QVERIFY(pack());
    const auto entry = std::find_if(m_blocks.cbegin(), m_blocks.cend(), [](const Block &block) {
        return block.language == QLatin1String("sh") && block.text.contains(QLatin1String("hello.desktop"));
    });
    QVERIFY2(entry != m_blocks.cend(), "the guide writes no desktop entry");
    QTemporaryDir home;
    QTemporaryDir opt;
    QVERIFY(home.isValid() && opt.isValid());
    QString commands = entry->text;
    commands.replace(QLatin1String("/opt/hello"), opt.filePath(QStringLiteral("hello")));
    QProcess bash;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    bash.setProcessEnvironment(env);
    bash.setWorkingDirectory(m_tree->path());
    bash.start(
        QStringLiteral("bash"), { QStringLiteral("-euo"), QStringLiteral("pipefail"), QStringLiteral("-c"), commands });
    QVERIFY(bash.waitForFinished(60000));
    QVERIFY2(bash.exitCode() == 0, bash.readAllStandardError().constData());

    const QString desktop
        = QString::fromUtf8(readFile(home.filePath(QStringLiteral(".local/share/applications/hello.desktop"))));
    static const QRegularExpression icon(QStringLiteral("^Icon=(.*)$"), QRegularExpression::MultilineOption);
    static const QRegularExpression exec(
        QStringLiteral("^Exec=\"([^\"]*)\" (\\S+)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch iconLine = icon.match(desktop);
    const QRegularExpressionMatch execLine = exec.match(desktop);
    QVERIFY2(iconLine.hasMatch() && execLine.hasMatch(), qPrintable(desktop));
    QVERIFY2(readFile(iconLine.captured(1)).startsWith("<svg"), qPrintable(iconLine.captured(1)));
    QVERIFY2(QFileInfo(execLine.captured(1)).isExecutable(), qPrintable(execLine.captured(1)));
    QCOMPARE(execLine.captured(2), QStringLiteral("hello/start.js"));
}

QTEST_GUILESS_MAIN(TestGuide)
#include "tst_guide.moc"
