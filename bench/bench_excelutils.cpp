// Reading a 50,000-row .xlsx into a row list with ExcelUtils against
// openpyxl's read-only mode (Debian's python3-openpyxl) on the same file.
//
// Then a large CSV file: ExcelUtils.read run by a script in the engine
// against Python's csv.DictReader into a list, each a process of its own on
// one processor, whole-process time and peak resident size side by side;
// and the peak of ExcelUtils.getRowCount alone. The engine measured is the
// build's, or the program named as the first argument (another build of it).
#include "testfiles.h"
#include "utils/excelutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The workbook holds this many data rows under one header row.
const int rowCount = 50000;
// Number of timed reads per ExcelUtils reader; each run gets a copy of the workbook of its own,
// and only the fastest is printed. benchCsv reads its own count from the environment instead.
const int runs = 3;

// Run through python3 -c, so sys.argv[1] is the path to write and sys.argv[2] the row count. The
// columns mix integers, text, floats, dates and booleans, and the note column is empty on nine
// rows in ten.
const char makeWorkbook[] = R"PY(
import sys, datetime, openpyxl
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Sales")
ws.append(["id", "sku", "name", "qty", "price", "amount", "day", "paid", "note", "shop"])
start = datetime.date(2024, 1, 1)
for i in range(int(sys.argv[2])):
    ws.append([i + 1, "%08d" % (i * 7919 % 100000000), "商品 %d" % (i % 997), i % 13, 9.5 + i % 50,
               (9.5 + i % 50) * (i % 13), start + datetime.timedelta(days=i % 365), i % 3 == 0,
               "note, with \"quotes\"" if i % 10 == 0 else "", "门店%d" % (i % 7)])
wb.save(sys.argv[1])
)PY";

// Loads each path given in read-only mode and turns every row into a list, keeping the shortest
// time. It prints that time as whole milliseconds and the row count of the last load, header row
// included, separated by one space.
const char readOnly[] = R"PY(
import sys, time, openpyxl
best = None
for path in sys.argv[1:]:
    t = time.perf_counter()
    wb = openpyxl.load_workbook(path, read_only=True)
    rows = [list(r) for r in wb.worksheets[0].iter_rows(values_only=True)]
    wb.close()
    elapsed = (time.perf_counter() - t) * 1000
    best = elapsed if best is None else min(best, elapsed)
print("%d %d" % (best, len(rows)))
)PY";

// Runs the script with python3 -c and the arguments, waiting with no time limit. On a failed
// start, a crash or a non-zero exit it prints python's error output and returns an empty array,
// which callers see as a missing file or a figure of 0.
QByteArray python(const char *script, const QStringList &arguments)
{
    QProcess process;
    process.start(
        QStringLiteral("/usr/bin/python3"), QStringList { QStringLiteral("-c"), QLatin1String(script) } + arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::printf("python3 failed: %s\n", process.readAllStandardError().constData());
        return {};
    }
    return process.readAllStandardOutput();
}

// Each run reads a copy of its own, so that no run finds the sheet that the
// one before it kept.
template <typename Read>
qint64 bestMilliseconds(const QStringList &copies, Read read, int *rows)
{
    // -1 stands for no run yet, so the first elapsed time is taken as it is; with no copies the
    // result stays -1 and *rows is left alone.
    qint64 best = -1;
    for (const QString &copy : copies) {
        QElapsedTimer timer;
        timer.start();
        *rows = read(copy);
        const qint64 elapsed = timer.elapsed();
        best = best < 0 ? elapsed : std::min(best, elapsed);
    }
    return best;
}

// A price list as a shop keeps one: a few of its names hold a comma, so
// that they are quoted.
const char makeCsv[] = R"PY(
import sys
n = int(sys.argv[2])
with open(sys.argv[1], "w", encoding="utf-8-sig", newline="") as f:
    f.write("\u7f16\u53f7,\u6761\u7801,\u54c1\u540d,\u6570\u91cf,\u5355\u4ef7\r\n")
    for i in range(n - 1):
        name = "\u5546\u54c1%d" % (i % 997)
        if i % 10 == 0:
            name = '"%s,\u5927\u53f7"' % name
        f.write("%d,69%011d,%s,%d,%.2f\r\n" % (i + 1, i * 7919 % 100000000000, name, i % 50, 9.5 + i % 50))
)PY";

// A list whose values never repeat, in any column: nothing is shared, every
// value costs what a string costs in each reader.
const char makeUniqueCsv[] = R"PY(
import sys
n = int(sys.argv[2])
with open(sys.argv[1], "w", encoding="utf-8-sig", newline="") as f:
    f.write("\u7f16\u53f7,\u6761\u7801,\u54c1\u540d,\u5907\u6ce8,\u5355\u4ef7\r\n")
    for i in range(n - 1):
        f.write("%d,69%011d,\u5546\u54c1%d,B%08d,%d.%02d\r\n" % (i + 1, i * 7919 % 100000000000, i, 3 * n - i, i, i % 100))
)PY";

const char dictReader[] = R"PY(
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8-sig") as f:
    rows = list(csv.DictReader(f))
print("%d %s" % (len(rows), rows[-1]["\u7f16\u53f7"]))
)PY";

const char readScript[] = R"JS(
function _Main(file) {
    var rows = ExcelUtils.read(file);
    // The keys come in the order of their names: the number is the last.
    var last = rows[rows.length - 1], number;
    for (var key in last)
        number = last[key];
    FileUtils.writeText(file + ".out", rows.length + " " + number);
    quit();
}
)JS";

const char countScript[] = R"JS(
function _Main(file) {
    FileUtils.writeText(file + ".out", ExcelUtils.getRowCount(file) + " " + ExcelUtils.getColumnCount(file));
    quit();
}
)JS";

// One CSV to measure: a label, the Python script that writes it, and the number of lines including
// the header, since each script writes one header line and lines - 1 data lines.
struct CsvCase
{
    const char *name;
    const char *maker;
    int lines;
};
// The two price lists differ only in size, so the label repeats and the lines column tells them
// apart.
const QVector<CsvCase> csvCases {
    { "price list", makeCsv, 200000 },
    { "price list", makeCsv, 600000 },
    { "unique values", makeUniqueCsv, 200000 },
};

// Both fields stay -1 when the child could not run or failed; the caller tests seconds.
struct Usage
{
    double seconds = -1;
    double peakMb = -1;
};

// Runs the program on the one processor, with its output thrown away, and
// takes its wall time and the system's own account of its peak.
Usage measure(const QString &program, const QStringList &arguments, const QString &folder, int cpu)
{
    // The byte arrays must outlive execv, because argv holds pointers into them; the pointers are
    // taken only once every string is appended, so no reallocation moves them.
    QVector<QByteArray> strings { QFile::encodeName(program) };
    for (const QString &argument : arguments)
        strings.append(argument.toLocal8Bit());
    QVector<char *> argv;
    for (QByteArray &string : strings)
        argv.append(string.data());
    argv.append(nullptr);
    const QByteArray directory = QFile::encodeName(folder);
    QElapsedTimer clock;
    // Started before fork, so the time covers starting, running and reaping the child.
    clock.start();
    const pid_t child = fork();
    // In the child: pin to the one processor, enter the folder, and send output to /dev/null. Exit
    // codes 126 and 127 mark a failed chdir or exec, which the parent reads as failure.
    if (child == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof(set), &set);
        if (chdir(directory.constData()) != 0)
            _exit(126);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execv(argv.at(0), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    // wait4 gives this child's resource usage; anything but a normal exit with status 0 returns
    // the -1 Usage. On Linux ru_maxrss is in kilobytes, hence the division by 1024 for MB.
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return { clock.nsecsElapsed() / 1e9, usage.ru_maxrss / 1024.0 };
}

// Sorts its own copy and takes the element at size / 2. That is the middle of an odd count and the
// upper of the two middles of an even one (4 values give the third smallest); an empty list gives
// -1.
double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

// The first three fields of /proc/loadavg, the 1, 5 and 15 minute load averages, or ? when the
// file cannot be opened.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("?");
}

// The processor the children run on: VESK_BENCH_CPU, else the last one this
// process may use.
int benchCpu()
{
    bool ok = false;
    // The variable is taken as it stands, without a check against the affinity mask.
    const int chosen = qEnvironmentVariableIntValue("VESK_BENCH_CPU", &ok);
    if (ok)
        return chosen;
    cpu_set_t set;
    CPU_ZERO(&set);
    // If sched_getaffinity fails, the set stays cleared and processor 0 is returned.
    sched_getaffinity(0, sizeof(set), &set);
    int last = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            last = cpu;
    }
    return last;
}

// A program folder whose package holds the two scripts.
bool prepareEngine(const QString &folder, const QString &engineBuild)
{
    // The engine is copied in as vesk and made executable. vesk.cfg names read.js as the home
    // page, and both scripts go under stage/resource/bench, which 7z then packs as bench.rap.
    // QFile::copy refuses an existing target, so the folder must be fresh.
    const QString vesk = folder + QStringLiteral("/vesk");
    if (!QFile::copy(engineBuild, vesk)
        || !QFile::copy(QStringLiteral(VESK_BIN_DIR "/lib.rap"), folder + QStringLiteral("/lib.rap"))
        || !writeFile(folder + QStringLiteral("/vesk.cfg"), "[System]\nHomePage=bench/read.js\n")
        || !writeFile(folder + QStringLiteral("/stage/resource/bench/read.js"), readScript)
        || !writeFile(folder + QStringLiteral("/stage/resource/bench/count.js"), countScript))
        return false;
    QFile::setPermissions(vesk, QFile::permissions(vesk) | QFileDevice::ExeOwner);
    QProcess pack;
    pack.setWorkingDirectory(folder + QStringLiteral("/stage"));
    pack.start(
        QStringLiteral(VESK_SEVENZIP), { "a", "-t7z", "-ms=off", "-bd", "-y", folder + "/bench.rap", "resource" });
    // A pack that takes over a minute or exits non-zero counts as failure.
    return pack.waitForFinished(60000) && pack.exitCode() == 0;
}

int benchCsv(const QString &engineBuild)
{
    // Shadows the .xlsx run count; a set value below 1, or one that is not a number, becomes 1.
    const int runs = qEnvironmentVariableIsSet("VESK_BENCH_CSV_RUNS")
        ? std::max(1, qEnvironmentVariableIntValue("VESK_BENCH_CSV_RUNS"))
        : 3;
    const int cpu = benchCpu();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("program"));
    if (!QDir().mkpath(folder) || !prepareEngine(folder, engineBuild)) {
        std::printf("cannot prepare the program folder\n");
        return 1;
    }
    // Set in this process before any fork, so every engine run inherits the offscreen Qt platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString loadBefore = loadAverage();
    std::printf("\nCSV of 5 fields, UTF-8 with a byte-order mark; each process on processor %d, median of %d runs\n",
        cpu, runs);
    std::printf("%-13s %8s %9s | %-22s | %-22s | %-13s | %s\n", "", "lines", "MB", "ExcelUtils.read",
        "csv.DictReader (list)", "ratio (goal)", "getRowCount");
    std::fflush(stdout);
    for (const CsvCase &csvCase : csvCases) {
        const int lines = csvCase.lines;
        const QString csv = dir.filePath(QStringLiteral("prices%1.csv").arg(lines));
        // The script's result is not checked here: a CSV that was not written makes the first run
        // fail the check below.
        python(csvCase.maker, { csv, QString::number(lines) });
        // The number of data lines, one fewer than lines; the last of them carries this number in
        // its first column.
        const QString expected = QString::number(lines - 1);
        QVector<double> readTimes, readPeaks, pythonTimes, pythonPeaks, countTimes, countPeaks;
        for (int run = 0; run < runs; ++run) {
            const Usage read = measure(folder + QStringLiteral("/vesk"),
                { QStringLiteral("bench/read.js"), QStringLiteral("x"), csv }, folder, cpu);
            // Read before the count run, which writes the same .out file.
            const QString readOut = QString::fromUtf8(readFile(csv + QStringLiteral(".out")));
            const Usage reference = measure(QStringLiteral("/usr/bin/python3"),
                { QStringLiteral("-c"), QLatin1String(dictReader), csv }, folder, cpu);
            const Usage count = measure(folder + QStringLiteral("/vesk"),
                { QStringLiteral("bench/count.js"), QStringLiteral("x"), csv }, folder, cpu);
            const QString countOut = QString::fromUtf8(readFile(csv + QStringLiteral(".out")));
            // read.js must print the row count and the last row's number, both lines - 1 (200000
            // lines give 199999 199999). count.js must report every line, header included, and
            // five columns. Any mismatch or failed process ends the bench with 1.
            if (read.seconds < 0 || reference.seconds < 0 || count.seconds < 0
                || readOut != QStringLiteral("%1 %1").arg(expected) || countOut != QStringLiteral("%1 5").arg(lines)) {
                std::printf("a run failed: read %s, count %s\n", qPrintable(readOut), qPrintable(countOut));
                return 1;
            }
            readTimes.append(read.seconds);
            readPeaks.append(read.peakMb);
            pythonTimes.append(reference.seconds);
            pythonPeaks.append(reference.peakMb);
            countTimes.append(count.seconds);
            countPeaks.append(count.peakMb);
        }
        // t / pt and m / pm below are the time and peak memory ratios of the engine to Python; the
        // goals in brackets are only printed, never compared.
        const double t = median(readTimes), m = median(readPeaks);
        const double pt = median(pythonTimes), pm = median(pythonPeaks);
        std::printf("%-13s %8d %9.1f | %6.2f s %8.0f MB    | %6.2f s %8.0f MB    | %4.2fx (3x)   | %5.2f s %4.0f MB\n",
            csvCase.name, lines, QFileInfo(csv).size() / 1048576.0, t, m, pt, pm, t / pt, median(countTimes),
            median(countPeaks));
        // A second line with the memory ratio under the ratio column.
        std::printf("%-13s %8s %9s | %-22s | %-22s | %4.2fx (2x)   |\n", "", "", "", "", "", m / pm);
        std::fflush(stdout);
        // Removed before the next case; its .out file goes with the temporary folder.
        QFile::remove(csv);
    }
    std::printf("load average %s before, %s after\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The engine under test is the first argument, else the build's own vesk. VESK_BENCH_CSV_ONLY
    // skips the .xlsx part.
    const QString engineBuild = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VESK_BIN_DIR "/vesk");
    if (qEnvironmentVariableIsSet("VESK_BENCH_CSV_ONLY"))
        return benchCsv(engineBuild);
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("sales.xlsx"));
    python(makeWorkbook, { book, QString::number(rowCount) });
    // python() reports failure only on stdout, so a missing workbook is what stops the bench.
    if (!QFile::exists(book))
        return 1;
    QStringList mapsCopies;
    QStringList listCopies;
    // Separate copies for the two readers, so neither reads a file the other already read.
    for (int run = 0; run < runs; ++run) {
        mapsCopies.append(dir.filePath(QStringLiteral("maps%1.xlsx").arg(run)));
        listCopies.append(dir.filePath(QStringLiteral("lists%1.xlsx").arg(run)));
        QFile::copy(book, mapsCopies.last());
        QFile::copy(book, listCopies.last());
    }

    // One ExcelUtils instance serves every run of both readers.
    ExcelUtils excel;
    int mapRows = 0;
    int listRows = 0;
    const qint64 maps = bestMilliseconds(
        mapsCopies, [&](const QString &file) { return excel.read(file).size(); }, &mapRows);
    const qint64 lists = bestMilliseconds(
        listCopies, [&](const QString &file) { return excel.readRow(file, 0, rowCount + 1).size(); }, &listRows);
    // openpyxl gets the same workbook three times, times all three loads itself, and answers
    // milliseconds then rows; an empty answer reads as 0 ms and no row count.
    const QList<QByteArray> reference = python(readOnly, { book, book, book }).trimmed().split(' ');
    const qint64 openpyxl = reference.value(0).toLongLong();

    std::printf("%d-row .xlsx, best of %d runs\n", rowCount, runs);
    std::printf("  ExcelUtils.read (row maps):             %6lld ms (%d rows)\n", maps, mapRows);
    std::printf("  ExcelUtils.readRow (row lists):         %6lld ms (%d rows)\n", lists, listRows);
    std::printf(
        "  openpyxl read-only (row lists):         %6lld ms (%s rows)\n", openpyxl, reference.value(1).constData());
    // Ratios are printed only when both times are above zero, so a sub-millisecond read never
    // divides by zero.
    if (maps > 0 && lists > 0)
        std::printf(
            "  openpyxl / read: %.1fx, openpyxl / readRow: %.1fx\n", double(openpyxl) / maps, double(openpyxl) / lists);
    std::fflush(stdout);
    // The CSV part follows, and its result is the exit code.
    return benchCsv(engineBuild);
}
