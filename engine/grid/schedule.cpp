#include "grid/schedule.h"

#include "grid/qtable.h"
#include "grid/scheduleitem.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTextDocument>
#include <QTimer>

namespace {

const int DaysPerWeek = 7;

// What a label was given and what it shows of it, kept on the label: a text
// the script sets afterwards differs from both and is taken as the new whole.
const char *const kWholeText = "scheduleWholeText";
const char *const kShownText = "scheduleShownText";
const char *const kOwnTip = "scheduleOwnTip";

} // namespace

Schedule::Schedule()
    : m_date(QDate::currentDate())
{
    QTable *table = innerTable();
    QPalette palette = table->palette();
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::Highlight, QColor(0xd6, 0xe6, 0xf7));
        palette.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    table->setPalette(palette);
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, &Schedule::elideLater);
    table->viewport()->installEventFilter(this);
}

bool Schedule::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        // A line the script changed after the last refresh is fitted before
        // it is first drawn, not at the next resize.
        auto *label = qobject_cast<QLabel *>(watched);
        if (label && label->text() != label->property(kShownText).toString())
            elideLabel(label);
        if (label)
            return false;
    }
    if (event->type() == QEvent::Resize)
        elideLater();
    return Table::eventFilter(watched, event);
}

// Once the table has laid out its cells: a resize comes in steps.
void Schedule::elideLater()
{
    if (m_elidePending)
        return;
    m_elidePending = true;
    QTimer::singleShot(0, this, [this] {
        m_elidePending = false;
        elideLabels();
    });
}

void Schedule::elideLabels()
{
    QTable *table = innerTable();
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            QWidget *cell = table->cellWidget(row, column);
            if (!cell)
                continue;
            const QList<QLabel *> labels = cell->findChildren<QLabel *>();
            for (QLabel *label : labels) {
                label->installEventFilter(this);
                elideLabel(label, cell, table->columnWidth(column));
            }
        }
    }
}

void Schedule::elideLabel(QLabel *label)
{
    QTable *table = innerTable();
    QWidget *cell = label;
    while (cell && cell->parentWidget() != table->viewport())
        cell = cell->parentWidget();
    if (!cell)
        return;
    const int column = table->indexAt(cell->geometry().center()).column();
    if (column >= 0)
        elideLabel(label, cell, table->columnWidth(column));
}

void Schedule::elideLabel(QLabel *label, QWidget *cell, int cellWidth)
{
    if (label->wordWrap() || label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
        return;
    QString whole = label->text();
    if (label->property(kShownText).toString() == whole && label->property(kWholeText).isValid())
        whole = label->property(kWholeText).toString();
    // As much room at the right as the label has at its left.
    const int left = label->mapTo(cell, QPoint(0, 0)).x();
    const int room = qMax(0, cellWidth - 2 * qMax(0, left));
    const QString shown = label->fontMetrics().elidedText(whole, Qt::ElideRight, room);
    // Properties first: the text set below repaints the label, and the
    // paint must find it already fitted.
    label->setProperty(kWholeText, whole);
    label->setProperty(kShownText, shown);
    if (shown != label->text())
        label->setText(shown);
    // The hint is ours only while it is the one we gave: a script's own stays.
    const bool ownTip = label->toolTip().isEmpty() || label->toolTip() == label->property(kOwnTip).toString();
    if (ownTip) {
        const QString tip = shown != whole ? whole : QString();
        label->setToolTip(tip);
        label->setProperty(kOwnTip, tip);
    }
}

void Schedule::set_Date(const QDate &value)
{
    m_date = value;
    m_items.clear();
}

int Schedule::get_ItemCount() const
{
    if (!isMonthView())
        return DaysPerWeek;
    // An invalid date has no month: nothing to show.
    return m_date.isValid() ? m_date.daysInMonth() : 0;
}

void Schedule::addScheduleItem(ScheduleItem *item)
{
    if (item)
        m_items.append(item);
}

int Schedule::startColumn() const
{
    if (!isMonthView() || !m_date.isValid())
        return 0;
    const int dayOfWeek = QDate(m_date.year(), m_date.month(), 1).dayOfWeek();
    return m_mondayFirst ? dayOfWeek - 1 : dayOfWeek % DaysPerWeek;
}

void Schedule::refresh()
{
    const int count = get_ItemCount();
    // Items placed by the last refresh live in the cells that the clear
    // below deletes: those placed again are taken out first.
    const int reused = qMin(count, m_items.size());
    for (int i = 0; i < reused; ++i)
        takeOutItem(m_items.at(i));

    clear();
    QTable *table = innerTable();
    table->setColumnCount(DaysPerWeek);
    const int start = startColumn();
    table->setRowCount(isMonthView() ? (start + count + DaysPerWeek - 1) / DaysPerWeek : 1);

    QStringList headers;
    const QLocale locale;
    for (int column = 1; column <= DaysPerWeek; ++column) {
        const int day = m_mondayFirst ? column : (column == 1 ? 7 : column - 1);
        headers.append(locale.dayName(day, QLocale::LongFormat));
    }
    table->setHorizontalHeaderLabels(headers);

    // A script may hand over fewer items than the days shown (or free some):
    // only the items that exist are placed.
    int row = 0;
    int column = start;
    for (int i = 0; i < reused; ++i) {
        ScheduleItem *item = m_items.at(i);
        if (item) {
            item->ensureInitialized();
            placeItem(row, column, item);
        }
        if (++column == DaysPerWeek) {
            column = 0;
            ++row;
        }
    }
    elideLater();
}
