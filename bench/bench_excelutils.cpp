// Reading a 50,000-row .xlsx into a row list with ExcelUtils against
// openpyxl's read-only mode (Debian's python3-openpyxl) on the same file.
#include "utils/excelutils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

const int rowCount = 50000;
const int runs = 3;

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("sales.xlsx"));
    python(makeWorkbook, { book, QString::number(rowCount) });
    if (!QFile::exists(book))
        return 1;
    QStringList mapsCopies;
    QStringList listCopies;
    for (int run = 0; run < runs; ++run) {
        mapsCopies.append(dir.filePath(QStringLiteral("maps%1.xlsx").arg(run)));
        listCopies.append(dir.filePath(QStringLiteral("lists%1.xlsx").arg(run)));
        QFile::copy(book, mapsCopies.last());
        QFile::copy(book, listCopies.last());
    }

    ExcelUtils excel;
    int mapRows = 0;
    int listRows = 0;
    const qint64 maps = bestMilliseconds(
        mapsCopies, [&](const QString &file) { return excel.read(file).size(); }, &mapRows);
    const qint64 lists = bestMilliseconds(
        listCopies, [&](const QString &file) { return excel.readRow(file, 0, rowCount + 1).size(); }, &listRows);
    const QList<QByteArray> reference = python(readOnly, { book, book, book }).trimmed().split(' ');
    const qint64 openpyxl = reference.value(0).toLongLong();

    std::printf("%d-row .xlsx, best of %d runs\n", rowCount, runs);
    std::printf("  ExcelUtils.read (row maps):             %6lld ms (%d rows)\n", maps, mapRows);
    std::printf("  ExcelUtils.readRow (row lists):         %6lld ms (%d rows)\n", lists, listRows);
    std::printf(
        "  openpyxl read-only (row lists):         %6lld ms (%s rows)\n", openpyxl, reference.value(1).constData());
    if (maps > 0 && lists > 0)
        std::printf(
            "  openpyxl / read: %.1fx, openpyxl / readRow: %.1fx\n", double(openpyxl) / maps, double(openpyxl) / lists);
    return 0;
}
