/*
 * Paints a grid's footer as a horizontal header view, but a numeric section text wider than its
 * room is drawn as the not-fit mark instead. Hovering such a section shows the whole text as a
 * tooltip. textRoom() gives the one room that both painting and shownText() use, so a tooltip
 * appears exactly when the shown text differs from the model's.
 */
#include "grid/footerview.h"

#include "grid/numberfit.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QToolTip>

FooterView::FooterView(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
}

int FooterView::textRoom(int logicalIndex, const QRect &rect) const
{
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    // As the header view measures the room it elides its texts to.
    const QRect text = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
    // The room is the style's label rectangle for the section, less one header margin on each
    // side.
    return text.width() - 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
}

QString FooterView::shownText(int logicalIndex) const
{
    const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    const QRect rect(0, 0, sectionSize(logicalIndex), height());
    return NumberFit::shown(text, fontMetrics(), textRoom(logicalIndex, rect));
}

void FooterView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    const int room = textRoom(logicalIndex, rect);
    // Non-numbers, and numbers that fit, keep the stock painting unchanged.
    if (!NumberFit::isNumber(text) || NumberFit::fits(text, fontMetrics(), room)) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The option is filled by hand so that only its text is replaced, by the mark at this room.
    QStyleOptionHeader option;
    initStyleOption(&option);
    if (window()->isActiveWindow())
        option.state |= QStyle::State_Active;
    option.rect = rect;
    option.section = logicalIndex;
    option.textAlignment = defaultAlignment();
    option.iconAlignment = Qt::AlignVCenter;
    option.position = QStyleOptionHeader::Middle;
    option.text = NumberFit::shown(text, fontMetrics(), room);
    // Saving and restoring keeps the painter's state as it was for the next section.
    painter->save();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();
}

bool FooterView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && model()) {
        auto *help = static_cast<QHelpEvent *>(event);
        // logicalIndexAt gives -1 off every section, which reads as an empty text and falls
        // through to the base view.
        const int logical = logicalIndexAt(help->pos());
        const QString text = logical >= 0 ? model()->headerData(logical, orientation()).toString() : QString();
        // Only a section whose shown text differs from its whole text gets a tooltip; passing the
        // section's rectangle ties the tip to that section.
        if (!text.isEmpty() && shownText(logical) != text) {
            const QRect section(sectionViewportPosition(logical), 0, sectionSize(logical), height());
            QToolTip::showText(help->globalPos(), text, viewport(), section);
            // Returning true keeps the event from the base view's own tooltip handling.
            return true;
        }
    }
    return QHeaderView::viewportEvent(event);
}
