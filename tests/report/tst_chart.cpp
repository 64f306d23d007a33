// Charts as they paint into an image: the bar chart's scale and plot, the
// palette by position, the data source a chart holds, and the cases the
// drawing guards against.
#include "report/chart.h"
#include "report/chartdatasource.h"
#include "report/chartwindow.h"
#include "report/drawchart.h"

#include "paintedtexts.h"
#include "shownform.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>

namespace {

bool isBlank(QRgb pixel)
{
    return qRed(pixel) > 228 && qGreen(pixel) > 228 && qBlue(pixel) > 228;
}

// The non-white runs down one column of pixels, as their middle rows.
QVector<int> runsDown(const QImage &image, int x, int fromY, int toY)
{
    QVector<int> runs;
    int start = -1;
    for (int y = fromY; y <= toY + 1; ++y) {
        const bool marked = y <= toY && !isBlank(image.pixel(x, y));
        if (marked && start < 0)
            start = y;
        if (!marked && start >= 0) {
            runs.append((start + y - 1) / 2);
            start = -1;
        }
    }
    return runs;
}

QString pixelText(QRgb pixel)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

} // namespace

class TestChart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void scale_data();
    void scale();
    void plotOf450By300();
    void noTwoBarsShareAColour();
    void legendFollowsTheBarsAndBarsAreNamed();
    void barValuesNeverTouch_data();
    void barValuesNeverTouch();
    void pieValuesLeaveTheLegendSquaresFree();
    void valuesKeepTheirDigits_data();
    void valuesKeepTheirDigits();
    void guardedCases_data();
    void guardedCases();
    void dataSourceWrittenAgainIsKept();
    void otherValuesDropTheDataSource();

private:
    Chart *newChart(const QString &script);
    QImage render(int width = 450, int height = 300);

    ScriptFixture m_fx;
    QPointer<Chart> m_chart;
};

void TestChart::initTestCase()
{
    ScriptClasses::registerScriptClass<Chart>(&m_fx.engine, "Chart");
    ScriptClasses::registerScriptClass<ChartDataSource>(&m_fx.engine, "ChartDataSource");
}

void TestChart::cleanup()
{
    // The surface owns the control.
    if (m_chart)
        delete m_chart->chartWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Chart *TestChart::newChart(const QString &script)
{
    m_fx.eval(
        QStringLiteral("var chart = new Chart(); var ds = new ChartDataSource(); var item = ds.addItem();") + script);
    m_chart = qobject_cast<Chart *>(m_fx.eval(QStringLiteral("chart")).toQObject());
    return m_chart;
}

QImage TestChart::render(int width, int height)
{
    ChartWindow *window = m_chart->chartWindow();
    window->resize(width, height);
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    window->render(&image);
    return image;
}

void TestChart::scale_data()
{
    QTest::addColumn<double>("largest");
    QTest::addColumn<int>("tickCount");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("axisMax");
    QTest::newRow("8.5") << 8.5 << 9 << 1.0 << 9.0;
    QTest::newRow("10.5") << 10.5 << 11 << 1.0 << 11.0;
    QTest::newRow("35") << 35.0 << 8 << 5.0 << 40.0;
    QTest::newRow("57") << 57.0 << 6 << 10.0 << 60.0;
    QTest::newRow("100") << 100.0 << 11 << 10.0 << 110.0;
    QTest::newRow("110") << 110.0 << 4 << 50.0 << 200.0;
    QTest::newRow("only negatives") << -4.0 << 1 << 1.0 << 1.0;
}

void TestChart::scale()
{
    QFETCH(double, largest);
    QFETCH(int, tickCount);
    QFETCH(double, step);
    QFETCH(double, axisMax);
    const DrawChart::Scale scale = DrawChart::scaleFor(largest);
    QCOMPARE(scale.tickCount, tickCount);
    QCOMPARE(scale.step, step);
    QCOMPARE(scale.axisMax, axisMax);

    // On the surface: one grid line per tick and one more, from the plot's
    // top (30) to its baseline (230), evenly spaced.
    QVERIFY(newChart(QStringLiteral("item.addCoordinate('a', %1); item.addCoordinate('b', 0.5); chart.DataSource = ds;")
                         .arg(largest)));
    const QImage image = render();
    const QVector<int> lines = runsDown(image, 52 - 2, 20, 240);
    QCOMPARE(lines.size(), tickCount + 1);
    QVERIFY2(qAbs(lines.first() - 30) <= 1 && qAbs(lines.last() - 230) <= 1,
        qPrintable(QStringLiteral("%1..%2").arg(lines.first()).arg(lines.last())));
}

void TestChart::plotOf450By300()
{
    // A fresh chart draws an empty bar chart: two grid lines, 1 and 0.
    QVERIFY(newChart(QString()));
    const QImage image = render(450, 300);
    const QVector<int> lines = runsDown(image, 50, 20, 240);
    QCOMPARE(lines.size(), 2);
    QVERIFY(qAbs(lines.at(0) - 30) <= 1 && qAbs(lines.at(1) - 230) <= 1);
    // The plot is 200 by 200 from (52, 30): the two axis lines run down its
    // sides, and nothing is drawn right of it before the legend at 257.
    for (int x : { 52, 252 }) {
        QVERIFY2(!isBlank(image.pixel(x, 130)), qPrintable(QString::number(x)));
        QVERIFY2(isBlank(image.pixel(x - 5, 130)), qPrintable(QString::number(x)));
    }
    for (int x = 256; x < 450; ++x)
        QVERIFY2(isBlank(image.pixel(x, 130)), qPrintable(QString::number(x)));
}

void TestChart::noTwoBarsShareAColour()
{
    QVERIFY(newChart(QStringLiteral("for (var i = 0; i < 21; ++i) item.addCoordinate('v' + i, 5); chart.IsValueVisible "
                                    "= false; chart.DataSource = ds;")));
    const QImage image = render(450 * 3, 300);
    const double plotW = (450 * 3 - 50) * 0.5;
    const double unit = plotW / (4 * 21 + 1);
    auto bottomOfBar = [&](int i) {
        const int middle = int(52 + unit + i * 4 * unit + 1.5 * unit);
        return image.pixel(middle, 30 + 200 - 1);
    };
    QStringList seen;
    for (int i = 0; i < 20; ++i) {
        const QString colour = pixelText(bottomOfBar(i));
        QVERIFY2(!seen.contains(colour), qPrintable(QStringLiteral("bar %1: %2").arg(i).arg(colour)));
        seen.append(colour);
    }
    // Past the twentieth value the palette starts again: the 21st bar is red like the first.
    const QRgb first = bottomOfBar(0);
    const QRgb twentyFirst = bottomOfBar(20);
    QVERIFY2(qRed(twentyFirst) > 200 && qGreen(twentyFirst) < 60, qPrintable(pixelText(twentyFirst)));
    QCOMPARE(pixelText(twentyFirst), pixelText(first));
}

// The legend lists the values in the order of the bars, and each bar has its
// name under it.
void TestChart::legendFollowsTheBarsAndBarsAreNamed()
{
    QVERIFY(
        newChart(QStringLiteral("item.addCoordinate('a', 5); item.addCoordinate('b', 3); item.addCoordinate('c', 1);"
                                "chart.IsValueVisible = false; chart.DataSource = ds;")));
    const QImage image = render(450, 300);
    const int h = QFontMetrics(m_chart->chartWindow()->font()).height();
    // The swatches from (259, 32 + h / 4), one row of h + 4 each.
    auto swatch = [&](int row) { return image.pixel(259 + h / 4, 32 + h / 4 + h / 4 + (h + 4) * row); };
    QVERIFY2(qRed(swatch(0)) > 200 && qGreen(swatch(0)) < 60, qPrintable(pixelText(swatch(0))));
    QVERIFY2(qRed(swatch(2)) < 60 && qGreen(swatch(2)) > 200, qPrintable(pixelText(swatch(2))));
    // Something dark under each bar's middle, in the band below the axis.
    const double unit = 200.0 / (4 * 3 + 1);
    for (int i = 0; i < 3; ++i) {
        const int middle = int(52 + unit + i * 4 * unit + 1.5 * unit);
        int dark = 0;
        for (int y = 236; y < 236 + h; ++y) {
            for (int x = middle - 6; x <= middle + 6; ++x)
                dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
        QVERIFY2(dark > 3, qPrintable(QStringLiteral("bar %1").arg(i)));
    }
}

void TestChart::barValuesNeverTouch_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("allWritten");
    // Ten best sellers of like takings, as the shop's report draws them: on a
    // narrow chart their numbers would run together.
    QTest::newRow("narrow") << 430 << false;
    QTest::newRow("room for every value") << 1400 << true;
}

void TestChart::barValuesNeverTouch()
{
    QFETCH(int, width);
    QFETCH(bool, allWritten);
    DrawChart chart;
    chart.setMode(0);
    chart.setStandard(true);
    chart.setLegendWidth(110);
    chart.setGeometry(52, 30, width, 250);
    const float values[] = { 877, 877, 856, 836, 820, 806, 790, 781, 770, 12345 };
    for (int i = 0; i < 10; ++i)
        chart.addItem(QStringLiteral("v%1").arg(i), Qt::blue, values[i]);
    QImage image(width, 250, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    chart.draw(painter);
    painter.end();
    const QVector<QRect> &written = chart.valueRects();
    // The highest bar's value always has its place.
    QVERIFY(!written.isEmpty());
    for (int i = 0; i < written.size(); ++i) {
        QVERIFY2(written.at(i).top() >= 0, qPrintable(QString::number(i)));
        for (int j = i + 1; j < written.size(); ++j) {
            QVERIFY2(!written.at(i).adjusted(-1, 0, 1, 0).intersects(written.at(j)),
                qPrintable(QStringLiteral("values %1 and %2 touch").arg(i).arg(j)));
        }
    }
    if (allWritten) {
        // With room enough every value stands centred over its bar, at the Part's place.
        QCOMPARE(written.size(), 10);
        const double unit = chart.plotWidth() / 41;
        for (int i = 0; i < 10; ++i) {
            const double middle = 52 + unit + i * 4 * unit + 1.5 * unit;
            QVERIFY2(qAbs(written.at(i).center().x() - middle) <= 2, qPrintable(QString::number(i)));
        }
    }
}

// The pie's value boxes at its right reach past the plot: none of them covers
// a colour square of the legend.
void TestChart::pieValuesLeaveTheLegendSquaresFree()
{
    DrawChart chart;
    chart.setMode(1);
    chart.setStandard(true);
    chart.setLegendWidth(160);
    chart.setGeometry(70, 70, 470, 250);
    chart.addItem(QString::fromUtf8("现金"), Qt::red, 3077);
    chart.addItem(QString::fromUtf8("微信"), Qt::green, 1514);
    chart.addItem(QString::fromUtf8("支付宝"), Qt::blue, 912);
    chart.addItem(QString::fromUtf8("会员卡"), Qt::yellow, 40);
    QImage image(470, 250, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const int h = painter.fontMetrics().height();
    chart.draw(painter);
    painter.end();
    const QPointF corner = chart.legendCorner();
    QCOMPARE(chart.valueRects().size(), 4);
    const QColor colours[] = { Qt::red, Qt::green, Qt::blue, Qt::yellow };
    for (int i = 0; i < 4; ++i) {
        const QRect square(int(corner.x() + 2), int(corner.y() + 2 + (h + 4) * i + h / 4), h / 2, h / 2);
        for (const QRect &box : chart.valueRects())
            QVERIFY2(!box.intersects(square), qPrintable(QStringLiteral("square %1").arg(i)));
        const QRgb middle = image.pixel(square.center());
        QVERIFY2(qAbs(qRed(middle) - colours[i].red()) < 40 && qAbs(qGreen(middle) - colours[i].green()) < 40
                && qAbs(qBlue(middle) - colours[i].blue()) < 40,
            qPrintable(QStringLiteral("square %1: %2").arg(i).arg(pixelText(middle))));
    }
    // The squares moved right of the boxes, never left of where the Part has them.
    QVERIFY(corner.x() >= 70 + chart.plotWidth() + 5);
}

// A value written with an exponent ("2.48148e+10") reads as a small number
// and loses digits, and a small one cut to the cent reads as nothing: a
// chart's values and its scale are written whole, small ones with their
// significant digits.
void TestChart::valuesKeepTheirDigits_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QStringList>("written");
    const QVector<double> big { 24814823456.78, 1234.5, 999999999 };
    const QStringList bigWritten { QStringLiteral("24814823456.78"), QStringLiteral("1234.5"),
        QStringLiteral("999999999") };
    const QVector<double> small { 0.00001234, 0.5, 0.000002 };
    const QStringList smallWritten { QStringLiteral("0.00001234"), QStringLiteral("0.5"), QStringLiteral("0.000002") };
    QTest::newRow("bar, big") << 0 << big << bigWritten;
    QTest::newRow("pie, big") << 1 << big << bigWritten;
    QTest::newRow("bar, small") << 0 << small << smallWritten;
    QTest::newRow("pie, small") << 1 << small << smallWritten;
}

void TestChart::valuesKeepTheirDigits()
{
    QFETCH(int, mode);
    QFETCH(QVector<double>, values);
    QFETCH(QStringList, written);
    DrawChart chart;
    chart.setMode(mode);
    chart.setStandard(true);
    chart.setLegendWidth(160);
    chart.setGeometry(70, 40, 600, 300);
    const QStringList names { QString::fromUtf8("现金"), QString::fromUtf8("微信"), QString::fromUtf8("会员卡") };
    const QList<QColor> colours { Qt::red, Qt::green, Qt::blue };
    for (int i = 0; i < values.size(); ++i)
        chart.addItem(names.at(i), colours.at(i), values.at(i));
    PaintedTexts texts(QSize(900, 400));
    QPainter painter(&texts);
    chart.draw(painter);
    painter.end();
    const QStringList drawn = texts.strings();
    for (const QString &value : written)
        QVERIFY2(drawn.contains(value), qPrintable(drawn.join(QLatin1Char('|'))));
    for (const QString &text : drawn)
        QVERIFY2(!text.contains(QLatin1Char('e')), qPrintable(text));
}

void TestChart::guardedCases_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("pieCentre"); // 1: coloured, 0: white, -1: not checked
    QTest::newRow("25 bars") << "for (var i = 0; i < 25; ++i) item.addCoordinate('v' + i, i); chart.DataSource = ds;"
                             << -1;
    QTest::newRow("25 slices")
        << "for (var i = 0; i < 25; ++i) item.addCoordinate('v' + i, i + 1); chart.Mode = 1; chart.DataSource = ds;"
        << 1;
    QTest::newRow("source without items")
        << "var empty = new ChartDataSource(); chart.Mode = 1; chart.DataSource = empty;" << 0;
    QTest::newRow("pie totalling 0") << "item.addCoordinate('a', 0); item.addCoordinate('b', 0); chart.Mode = 1;"
                                        "chart.DataSource = ds;"
                                     << 0;
    QTest::newRow("pie of opposite values")
        << "item.addCoordinate('a', 5); item.addCoordinate('b', -5); chart.Mode = 1;"
           "chart.DataSource = ds;"
        << 1;
    QTest::newRow("negative pie") << "item.addCoordinate('a', -2); item.addCoordinate('b', -3); chart.Mode = 1;"
                                     "chart.DataSource = ds;"
                                  << 0;
    QTest::newRow("huge and broken bars") << "item.addCoordinate('a', 1e38); item.addCoordinate('b', -1e38);"
                                             "item.addCoordinate('c', NaN); item.addCoordinate('d', Infinity);"
                                             "chart.DataSource = ds;"
                                          << -1;
    QTest::newRow("huge pie") << "item.addCoordinate('a', 3e38); item.addCoordinate('b', 3e38); chart.Mode = 1;"
                                 "chart.DataSource = ds;"
                              << -1;
    QTest::newRow("curve") << "item.addCoordinate('a', 1); chart.Mode = 2; chart.DataSource = ds;" << 0;
}

void TestChart::guardedCases()
{
    QFETCH(QString, script);
    QFETCH(int, pieCentre);
    QVERIFY(newChart(script));
    const QImage image = render(450, 300);
    // The pie's middle: (52 + 100, 30 + 100).
    if (pieCentre >= 0)
        QCOMPARE(!isBlank(image.pixel(152, 130)), pieCentre == 1);
}

void TestChart::dataSourceWrittenAgainIsKept()
{
    QVERIFY(
        newChart(QStringLiteral("item.addCoordinate('a', 5); chart.IsValueVisible = false;"
                                "chart.DataSource = ds; chart.DataSource = ds; chart.DataSource = chart.DataSource;")));
    QPointer<ChartDataSource> source = qobject_cast<ChartDataSource *>(m_fx.eval(QStringLiteral("ds")).toQObject());
    QVERIFY(source);
    QCOMPARE(m_chart->chartWindow()->dataSource(), source.data());
    QVERIFY(m_fx.eval(QStringLiteral("chart.DataSource === ds")).toBool());
    // Its bar still shows: red at the bottom of the first bar.
    const QImage image = render();
    const double unit = 200.0 / 5;
    const QRgb bar = image.pixel(int(52 + unit + 1.5 * unit), 229);
    QVERIFY2(qRed(bar) > 200 && qGreen(bar) < 60, qPrintable(pixelText(bar)));
    // The chart deletes it with its surface.
    delete m_chart->chartWindow();
    QVERIFY(!source);
}

void TestChart::otherValuesDropTheDataSource()
{
    QVERIFY(newChart(QStringLiteral("item.addCoordinate('a', 5); chart.DataSource = ds;")));
    QPointer<ChartDataSource> source = qobject_cast<ChartDataSource *>(m_fx.eval(QStringLiteral("ds")).toQObject());
    QVERIFY(source);
    m_fx.eval(QStringLiteral("chart.DataSource = 5;"));
    QVERIFY(!source);
    QVERIFY(m_fx.eval(QStringLiteral("chart.DataSource === null")).toBool());
    render();
}

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
