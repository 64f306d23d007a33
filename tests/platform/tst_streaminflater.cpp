#include "platform/streaminflater.h"

#include <QtTest>

#include "deflated.h"

namespace {

const int MiB = 1024 * 1024;

// The coding an answer names for zlib's window bits: 15 + 16 gzip, 15 or
// -15 deflate with or without its wrapper.
QByteArray codingName(int windowBits)
{
    return windowBits == 15 + 16 ? "gzip" : "deflate";
}

} // namespace

class TestStreamInflater : public QObject
{
    Q_OBJECT
private slots:
    // A long run of one byte codes to a thousandth of its size: a piece of
    // a few kilobytes stands for megabytes. What it decodes to comes out in
    // bounded steps, whatever the coding and however the pieces are cut,
    // and adds up to the run, to the end of the stream.
    void runsComeOutInBoundedSteps_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<int>("windowBits");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pieceSize");
        const QList<QPair<QByteArray, int>> codings { { "gzip", 15 + 16 }, { "deflate", 15 }, { "deflate", -15 } };
        for (const auto &coding : codings) {
            const QByteArray name = coding.first + (coding.second < 0 ? " bare" : "");
            QTest::newRow(name + ", 64 MB in one piece") << coding.first << coding.second << 64 * MiB << 0;
            QTest::newRow(name + ", 64 MB in pieces of 16 KB") << coding.first << coding.second << 64 * MiB << 16384;
            QTest::newRow(name + ", 1000003 bytes, pieces of 7") << coding.first << coding.second << 1000003 << 7;
        }
    }
    void runsComeOutInBoundedSteps()
    {
        QFETCH(QByteArray, coding);
        QFETCH(int, windowBits);
        QFETCH(int, size);
        QFETCH(int, pieceSize);
        const QByteArray body = deflated(QByteArray(size, 'z'), windowBits);
        StreamInflater inflater;
        QVERIFY(inflater.start(coding));
        qint64 total = 0;
        int largest = 0;
        bool onlyZ = true;
        const StreamInflater::Sink sink = [&](const char *data, int n) {
            total += n;
            largest = qMax(largest, n);
            onlyZ = onlyZ && QByteArray::fromRawData(data, n).count('z') == n;
            return true;
        };
        const int step = pieceSize > 0 ? pieceSize : body.size();
        for (int at = 0; at < body.size(); at += step)
            QVERIFY2(inflater.feed(body.mid(at, step), sink), qPrintable(inflater.errorString()));

        QVERIFY(inflater.isComplete());
        QCOMPARE(total, qint64(size));
        QVERIFY(onlyZ);
        QVERIFY2(largest <= StreamInflater::OutputStep, qPrintable(QString::number(largest)));
    }

    // A step its taker refuses (a full disk) ends the decoding; the reason
    // is the taker's, not the stream's.
    void refusedStepStopsTheDecoding()
    {
        StreamInflater inflater;
        QVERIFY(inflater.start("gzip"));
        int steps = 0;
        const bool fed = inflater.feed(deflated(QByteArray(4 * MiB, 'z'), 15 + 16), [&steps](const char *, int) {
            ++steps;
            return false;
        });
        QVERIFY(!fed);
        QCOMPARE(steps, 1);
        QVERIFY(inflater.errorString().isEmpty());
        QVERIFY(!inflater.isComplete());
    }

    // Codings stacked on one another are undone in one pass, the last
    // applied first, however the pieces are cut; a run coded five times
    // still comes out one bounded step at a time. More than five layers, or
    // one coding not handled, and the stack is not started on.
    void stackedCodingsAreUndoneLastFirst_data()
    {
        QTest::addColumn<QList<int>>("applied");
        QTest::addColumn<QByteArray>("unknown");
        QTest::addColumn<int>("pieceSize");
        QTest::addColumn<bool>("taken");
        QTest::newRow("gzip, deflate, gzip, whole") << QList<int> { 31, 15, 31 } << QByteArray() << 0 << true;
        QTest::newRow("bare deflate under gzip, pieces of 7") << QList<int> { -15, 31 } << QByteArray() << 7 << true;
        QTest::newRow("five layers, pieces of 1000")
            << QList<int> { 31, 15, -15, 31, 31 } << QByteArray() << 1000 << true;
        QTest::newRow("six layers") << QList<int> { 31, 31, 31, 31, 31, 31 } << QByteArray() << 0 << false;
        QTest::newRow("gzip under br") << QList<int> { 31 } << QByteArray("br") << 0 << false;
    }
    void stackedCodingsAreUndoneLastFirst()
    {
        QFETCH(QList<int>, applied);
        QFETCH(QByteArray, unknown);
        QFETCH(int, pieceSize);
        QFETCH(bool, taken);
        // A run with a word in it, so that the order of the layers shows.
        const QByteArray plain = QByteArray(3 * MiB, 'z') + "end";
        QByteArray body = plain;
        QList<QByteArray> codings;
        for (const int windowBits : applied) {
            body = deflated(body, windowBits);
            codings.append(codingName(windowBits));
        }
        if (!unknown.isEmpty())
            codings.append(unknown);
        StreamInflater inflater;
        QCOMPARE(inflater.start(codings), taken);
        if (!taken) {
            QVERIFY(!inflater.feed(body, [](const char *, int) { return true; }));
            return;
        }
        QByteArray decoded;
        int largest = 0;
        const StreamInflater::Sink sink = [&](const char *data, int n) {
            decoded.append(data, n);
            largest = qMax(largest, n);
            return true;
        };
        const int step = pieceSize > 0 ? pieceSize : body.size();
        for (int at = 0; at < body.size(); at += step)
            QVERIFY2(inflater.feed(body.mid(at, step), sink), qPrintable(inflater.errorString()));

        QVERIFY(inflater.isComplete());
        QVERIFY(decoded == plain);
        QVERIFY2(largest <= StreamInflater::OutputStep, qPrintable(QString::number(largest)));
        // Whatever follows the end of the outer stream is refused.
        QVERIFY(!inflater.feed("x", sink));
        QVERIFY(!inflater.errorString().isEmpty());
    }
};

QTEST_MAIN(TestStreamInflater)
#include "tst_streaminflater.moc"
