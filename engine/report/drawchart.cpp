#include "report/drawchart.h"

#include "utils/numberutils.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const double pi = 3.1415926;

// Truncation toward zero into painter coordinates; far-off values (a huge or
// broken amount) are held where integer arithmetic stays sound.
int tr(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::trunc(std::clamp(value, -1e7, 1e7)));
}

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

int halfWidth(const QFontMetrics &fm, const QString &text)
{
    return fm.horizontalAdvance(text) / 2;
}

QPen plainBlackPen()
{
    return QPen(Qt::black, 0, Qt::SolidLine);
}

// Legend names are measured as the Chinese code page stores them: one byte
// for a Latin character, two for any other.
int byteLength(QChar c)
{
    return c.unicode() < 0x80 ? 1 : 2;
}

QString legendName(const QString &name, bool standard)
{
    if (standard)
        return name;
    int bytes = 0;
    for (const QChar c : name)
        bytes += byteLength(c);
    if (bytes < 13)
        return name;
    QString cut;
    bytes = 0;
    for (const QChar c : name) {
        if (bytes + byteLength(c) > 10)
            break;
        bytes += byteLength(c);
        cut += c;
    }
    return cut + QLatin1String("...");
}

// Six significant digits, as a chart has always written its values, and
// never an exponent, which a reader takes for another number: a big value
// ("2.48148e+10") is written whole, to the cent at most, and runs off no
// narrow chart; a small one ("1.234e-05") keeps its significant digits
// behind the point (0.00001234).
QString valueText(double value)
{
    const QString text = QString::number(value, 'g', 6);
    if (!text.contains(QLatin1Char('e')))
        return text;
    if (!std::isfinite(value) || std::fabs(value) >= 1)
        return NumberUtils::format(value, -1, 2);
    const int magnitude = int(std::floor(std::log10(std::fabs(value))));
    QString small = QString::number(value, 'f', 5 - magnitude);
    while (small.endsWith(QLatin1Char('0')))
        small.chop(1);
    if (small.endsWith(QLatin1Char('.')))
        small.chop(1);
    return small;
}

} // namespace

DrawChart::Scale DrawChart::scaleFor(double maxValue)
{
    Scale scale;
    if (!std::isfinite(maxValue) || maxValue < 0)
        maxValue = 0;
    double n = std::trunc(maxValue);
    if (n <= 10) {
        scale.step = 1;
        scale.tickCount = int(std::trunc(maxValue + 1));
        scale.axisMax = n + 1;
        return scale;
    }
    double mult = 1;
    while (n > 10) {
        n = std::trunc(n / 10);
        mult *= 10;
    }
    const int k = int(n) + 1;
    if (k < 6) {
        scale.tickCount = 2 * k;
        scale.step = mult / 2;
    } else {
        scale.tickCount = k;
        scale.step = mult;
    }
    scale.axisMax = mult * k;
    return scale;
}

void DrawChart::setTitles(const QString &title, const QString &axisXTitle, const QString &axisYTitle)
{
    m_title = title;
    m_axisXTitle = axisXTitle;
    m_axisYTitle = axisYTitle;
}

void DrawChart::setGeometry(double startX, double startY, double width, double height)
{
    m_startX = startX;
    m_startY = startY;
    m_width = width;
    m_height = height;
}

void DrawChart::addItem(const QString &name, const QColor &colour, double value)
{
    m_items.append({ name, colour, finiteOrZero(value) });
}

void DrawChart::computeLayout()
{
    if (m_standard) {
        m_plotW = m_bottomLegend ? m_width - m_startX - 20 : m_width - m_startX - m_legendWidth;
        m_plotH = m_height - m_startY - 40;
    } else {
        m_plotW = (m_width - 50) * 0.5;
        m_plotH = m_height / 1.5;
    }
    m_legendX = m_startX + m_plotW + 5;
    m_legendY = m_startY;
}

void DrawChart::draw(QPainter &painter)
{
    computeLayout();
    m_valueRects.clear();
    const QFontMetrics fm = painter.fontMetrics();
    const int hh = fm.height() / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    if (m_mode == 1)
        drawPie(painter);
    else if (m_mode == 0)
        drawBar(painter);
    drawLegend(painter);
    painter.restore();
    // The pie's value boxes reach above the plot: the title goes above them,
    // and comes last so that nothing covers it.
    double titleY = hh + m_startY - 20;
    if (m_mode == 1 && m_valueVisible && !m_items.isEmpty())
        titleY = std::max(double(fm.ascent()), std::min(titleY, m_startY - 25 - (fm.height() + 10) - fm.descent() - 2));
    painter.setPen(Qt::blue);
    painter.drawText(QPoint(tr(m_startX + m_plotW * 0.5 - halfWidth(fm, m_title)), tr(titleY)), m_title);
}

void DrawChart::drawBar(QPainter &painter)
{
    const QFontMetrics fm = painter.fontMetrics();
    const int hh = fm.height() / 2;
    double maxValue = 0;
    for (const Item &item : qAsConst(m_items))
        maxValue = std::max(maxValue, item.value);
    const Scale scale = scaleFor(maxValue);

    int labelW = 0;
    for (int i = 0; i <= scale.tickCount; ++i) {
        const int y = tr(i * m_plotH / scale.tickCount + m_startY);
        painter.setPen(QPen(Qt::darkGray, 1));
        painter.drawLine(tr(m_startX - 3), y, tr(m_startX + m_plotW + 3), y);
        painter.setPen(QPen(Qt::black, 1));
        const double tick = scale.step * scale.tickCount - i * scale.step;
        const QString label = QString::number(tick, 'f', 0);
        const int w = fm.horizontalAdvance(label);
        labelW = std::max(labelW, w);
        painter.drawText(QPoint(tr(m_startX - w - 6), tr(i * m_plotH / scale.tickCount + m_startY + hh)), label);
    }
    painter.drawLine(tr(m_startX), tr(m_startY + m_plotH), tr(m_startX), tr(m_startY));
    painter.drawLine(tr(m_startX + m_plotW), tr(m_startY + m_plotH), tr(m_startX + m_plotW), tr(m_startY));

    painter.setPen(Qt::blue);
    // Under the names of the bars, when there are bars.
    const double axisXTitleY
        = m_items.isEmpty() ? hh + m_startY + m_plotH + 20 : m_startY + m_plotH + 2 * fm.height() + 6;
    painter.drawText(QPoint(tr(m_startX + m_plotW * 0.5 - halfWidth(fm, m_axisXTitle)), tr(axisXTitleY)), m_axisXTitle);
    painter.save();
    if (m_startX - labelW >= 40)
        painter.translate(m_startX - labelW - 20, hh + m_startY);
    else
        painter.translate(20, hh + m_startY);
    painter.rotate(90);
    painter.drawText(QPoint(tr(m_plotH * 0.5 - halfWidth(fm, m_axisYTitle)), hh), m_axisYTitle);
    painter.rotate(-90);
    painter.restore();

    const int count = m_items.size();
    const double unit = m_plotW / (4 * count + 1);
    const double barW = 3 * unit;
    const double cx = m_startX + m_plotW * 0.5;
    QLinearGradient gradient(cx, m_startY, cx, m_startY + m_plotH);
    gradient.setColorAt(0, Qt::black);
    QPen pen;
    pen.setWidth(3);
    for (int i = 0; i < count; ++i) {
        const Item &item = m_items.at(i);
        gradient.setColorAt(1, item.colour);
        painter.setBrush(gradient);
        pen.setColor(item.colour);
        painter.setPen(pen);
        const double left = m_startX + unit + i * (barW + unit);
        const double rise = item.value * m_plotH / scale.axisMax;
        if (!(m_bottomLegend && item.value == 0))
            painter.drawRect(QRectF(tr(left), tr(m_startY + m_plotH), tr(barW), tr(-rise - 2)).normalized());
        if (m_valueVisible) {
            const QString text = valueText(item.value);
            const QPoint at(tr(left + barW * 0.5 - halfWidth(fm, text)), tr(m_startY + m_plotH - rise - hh - 2));
            // Narrow bars of like values would run their numbers together
            // ("877856836"): a value that would touch one already written
            // goes a line higher, and is left out when that touches too.
            QRect box(at.x(), at.y() - fm.ascent(), fm.horizontalAdvance(text), fm.height());
            bool free = isFree(box);
            if (!free) {
                box.translate(0, -fm.height());
                free = box.top() >= 0 && isFree(box);
            }
            if (free) {
                painter.setPen(plainBlackPen());
                painter.drawText(QPoint(box.left(), box.top() + fm.ascent()), text);
                m_valueRects.append(box);
            }
        }
    }
}

// Whether a value written over the rectangle keeps a few pixels from every
// value already written.
bool DrawChart::isFree(const QRect &box) const
{
    const QRect apart = box.adjusted(-3, 0, 3, 0);
    for (const QRect &written : m_valueRects) {
        if (written.intersects(apart))
            return false;
    }
    return true;
}

void DrawChart::drawPie(QPainter &painter)
{
    double total = 0;
    for (const Item &item : qAsConst(m_items)) {
        if (item.value > 0)
            total += item.value;
    }
    if (!(total > 0) || !std::isfinite(total))
        return;
    const QFontMetrics fm = painter.fontMetrics();
    const int h = fm.height();

    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::darkGray);
    painter.drawPie(QRect(tr(m_startX), tr(m_startY + 5), tr(m_plotW), tr(m_plotH)), tr(m_startAngle * 16), 5760);

    const double cx = m_startX + m_plotW * 0.5;
    QLinearGradient gradient(cx, m_startY, cx, m_startY + 2.5 * m_plotH);
    gradient.setColorAt(1, Qt::black);
    QPen pen;
    pen.setWidth(2);
    const QRect pieRect(tr(m_startX), tr(m_startY), tr(m_plotW), tr(m_plotH));
    for (const Item &item : qAsConst(m_items)) {
        if (!(item.value > 0))
            continue;
        gradient.setColorAt(0, item.colour);
        painter.setBrush(gradient);
        pen.setColor(item.colour);
        painter.setPen(pen);
        const double span = item.value * 360.0 / total;
        painter.drawPie(pieRect, tr(m_startAngle * 16), tr(span * 16));
        m_startAngle += span;
    }

    if (!m_valueVisible)
        return;
    double acc = 0;
    for (int i = m_items.size() - 1; i >= 0; --i) {
        const Item &item = m_items.at(i);
        if (!(item.value > 0))
            continue;
        const double span = item.value * 360.0 / total;
        painter.setBrush(Qt::white);
        painter.setPen(plainBlackPen());
        acc -= span / 2;
        const double a = acc * pi / 180;
        const QPointF p0(m_startX + m_plotW * 0.5 + m_plotW * 0.5 * std::cos(a),
            m_startY + m_plotH * 0.5 - m_plotH * 0.5 * std::sin(a));
        const QPointF p1 = pointOnEllipse(acc, m_plotW + 50, m_plotH + 50);
        painter.drawLine(tr(p0.x()), tr(p0.y()), tr(p1.x()), tr(p1.y()));
        const QString text = valueText(item.value);
        const double bw = fm.horizontalAdvance(text) + 10;
        const double bh = h + 10;
        const double x = p1.x() - bw / 2 + bw / 2 * std::cos(a);
        const double y = p1.y() + bh / 2 + bh / 2 * std::sin(a);
        const QRectF box = QRectF(tr(x), tr(y), tr(bw), tr(-bh)).normalized();
        painter.drawRoundedRect(box, 25, 25, Qt::RelativeSize);
        painter.drawText(QPoint(tr(x + 5), tr(y - bh / 2 + 5)), text);
        m_valueRects.append(box.toAlignedRect());
        acc -= span / 2;
    }
    // The boxes at the right reach past the plot into the side legend: the
    // legend moves right of those that share its rows, so that none covers
    // a colour square.
    if (!m_bottomLegend) {
        const double legendBottom = m_legendY + 2 + (h + 4) * m_items.size();
        for (const QRect &box : qAsConst(m_valueRects)) {
            if (box.bottom() >= m_legendY && box.top() <= legendBottom)
                m_legendX = std::max(m_legendX, double(box.right()) + 6);
        }
    }
}

QPointF DrawChart::pointOnEllipse(double angle, double w, double h) const
{
    if (w == 0 && h == 0) {
        w = m_plotW;
        h = m_plotH;
    }
    const double a = angle * pi / 180;
    return QPointF(m_startX + m_plotW * 0.5 + w * 0.5 * std::cos(a), m_startY + m_plotH * 0.5 - h * 0.5 * std::sin(a));
}

void DrawChart::drawLegend(QPainter &painter)
{
    const QFontMetrics fm = painter.fontMetrics();
    const int h = fm.height();
    const int hh = h / 2;
    if (!m_bottomLegend) {
        // Top to bottom in the order of the bars, left to right.
        painter.setPen(plainBlackPen());
        for (int i = 0; i < m_items.size(); ++i) {
            const Item &item = m_items.at(i);
            painter.setBrush(item.colour);
            const float x = float(m_legendX + 2);
            const float y = float(m_legendY + 2 + (h + 4) * i);
            painter.drawRect(tr(x), tr(y + h / 4), hh, hh);
            painter.drawText(QPoint(tr(x + hh + 2), tr(y + hh + 4)), legendName(item.name, m_standard));
        }
    }
    if (m_mode != 0)
        return;
    // Every bar carries its name, cut to the room the bar has. Names too wide
    // for it take two rows in turn, each with the room of two bars, where the
    // line under the names is free (no axis title).
    const int count = m_items.size();
    const double unit = m_plotW / (4 * count + 1);
    const double barW = 3 * unit;
    int room = std::max(0, tr(barW + unit));
    bool twoRows = false;
    if (m_axisXTitle.isEmpty() && count > 1) {
        for (const Item &item : m_items)
            twoRows = twoRows || fm.horizontalAdvance(item.name) > room;
        if (twoRows)
            room = std::max(0, tr(2 * (barW + unit)) - 4);
    }
    QPen pen;
    pen.setWidth(1);
    for (int i = 0; i < count; ++i) {
        const Item &item = m_items.at(i);
        pen.setColor(Qt::black);
        painter.setPen(pen);
        const double middle = m_startX + unit + i * (unit + barW) + barW * 0.5;
        painter.drawLine(tr(middle), tr(m_startY + m_plotH + 4), tr(middle), tr(m_startY + m_plotH + 2));
        painter.setPen(plainBlackPen());
        const QString name = fm.elidedText(item.name, Qt::ElideRight, room);
        const int row = twoRows ? i % 2 : 0;
        painter.drawText(
            QPoint(tr(middle - halfWidth(fm, name)), tr(m_startY + m_plotH + 4 + fm.ascent() + row * fm.height())),
            name);
    }
}
