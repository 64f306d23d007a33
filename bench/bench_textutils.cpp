// Pinyin initials of 100,000 Chinese names against a loop that only reads
// their characters, and the lunar date of every day of 1900-2100 against a
// loop that only steps through the days.
#include "chinesenames.h"
#include "utils/dateutils.h"
#include "utils/stringutils.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

namespace {

// The report label below spells this count out, so a change here should also change that text.
const int nameCount = 100000;

// Best of five runs, in microseconds; the checksum keeps the loop's work alive.
qint64 bestMicroseconds(const std::function<qint64()> &run, qint64 *checksum)
{
    // A value of -1 means there is no run yet, so the first run's time is always taken.
    qint64 best = -1;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        *checksum = run();
        // Nanoseconds divided by 1000 give microseconds: 2,500,000 ns becomes 2500.
        const qint64 elapsed = timer.nsecsElapsed() / 1000;
        if (best < 0 || elapsed < best)
            best = elapsed;
    }
    return best;
}

void report(const char *what, qint64 work, qint64 plain)
{
    std::printf("%s: %.1f ms, plain loop %.1f ms, ratio %.1f\n", what, work / 1000.0, plain / 1000.0,
        plain > 0 ? double(work) / double(plain) : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The fixed seed yields the same names on every run, so timings from different runs compare.
    const QStringList names = chineseNames(nameCount, 20240101);

    QElapsedTimer firstCall;
    firstCall.start();
    // This call is timed apart and made before the loops, so its one-off setup cost stays out of
    // the best-of-five figures.
    StringUtils::getPinyinCode(names.first(), false);
    std::printf("first pinyin call (builds the character index): %.1f ms\n", firstCall.nsecsElapsed() / 1e6);

    qint64 sum = 0;
    // The baseline sums the code units, so the ratio shows the cost of the pinyin lookup beyond
    // reading each character.
    const qint64 readOnly = bestMicroseconds(
        [&] {
            qint64 total = 0;
            for (const QString &name : names) {
                for (const QChar c : name)
                    total += c.unicode();
            }
            return total;
        },
        &sum);
    const qint64 pinyin = bestMicroseconds(
        [&] {
            qint64 total = 0;
            for (const QString &name : names)
                total += StringUtils::getPinyinCode(name, false).size();
            return total;
        },
        &sum);
    report("getPinyinCode of 100,000 names", pinyin, readOnly);

    // Both ends are included: 201 years with 49 leap days make 73,414 days.
    const QDate first(1900, 1, 1), last(2100, 12, 31);
    const qint64 stepOnly = bestMicroseconds(
        [&] {
            qint64 total = 0;
            for (QDate d = first; d <= last; d = d.addDays(1))
                total += d.day();
            return total;
        },
        &sum);
    const qint64 lunar = bestMicroseconds(
        [&] {
            qint64 total = 0;
            for (QDate d = first; d <= last; d = d.addDays(1))
                total += DateUtils::dateToLunar(d).toMap().value(QStringLiteral("day")).toInt();
            return total;
        },
        &sum);
    report("dateToLunar of every day 1900-2100", lunar, stepOnly);
    // sum holds the lunar loop's total, and a zero total gives exit code 1.
    return sum == 0 ? 1 : 0;
}
