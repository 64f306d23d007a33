#include "grid/numberfit.h"

#include "grid/cellinset.h"

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionViewItem>

bool NumberFit::isNumber(const QString &text)
{
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

bool NumberFit::fits(const QString &text, const QFontMetrics &metrics, int room)
{
    return metrics.horizontalAdvance(text) <= room;
}

QString NumberFit::shown(const QString &text, const QFontMetrics &metrics, int room)
{
    if (fits(text, metrics, room))
        return text;
    if (!isNumber(text))
        return metrics.elidedText(text, Qt::ElideRight, room);
    return mark(metrics, room);
}

QString NumberFit::mark(const QFontMetrics &metrics, int room)
{
    const int markWidth = metrics.horizontalAdvance(QLatin1Char('#'));
    return QString(markWidth > 0 ? qMax(1, room / markWidth) : 1, QLatin1Char('#'));
}

int NumberFit::cellRoom(const QStyleOptionViewItem &option, const QStyle *style, const QWidget *widget)
{
    // The style draws the text this far inside the text rectangle, and
    // elides what passes it; the rectangle is taken inside the cell's inset.
    const QRect text = CellInset::textRect(option);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, widget) + 1;
    return text.width() - 2 * margin;
}
