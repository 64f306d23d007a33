/*
 * Fills a QListWidget from a list of row maps and keeps the script-facing Text and Value as a
 * recorded choice, separate from the widget's current row. rebuild makes one item per row, with
 * the row's value under ToolTipRole and the whole row under StatusTipRole. selectRow, recordChoice
 * and the signal slots copy an item's text and value into m_selectedText and m_selectedValue.
 * selectRow and rebuild disconnect currentTextChanged while they work, so their changes never
 * reach raiseChange or the change event.
 */
#include "controls/listbox.h"

#include "core/resourceloader.h"

#include <QEvent>
#include <QIcon>
#include <QListWidget>

ListBox::ListBox()
    : m_listWidget(new QListWidget)
{
    connectCurrentText(true);
    connect(m_listWidget, SIGNAL(itemClicked(QListWidgetItem *)), this, SLOT(raiseItemClick()));
    connect(m_listWidget, SIGNAL(itemDoubleClicked(QListWidgetItem *)), this,
        SLOT(raiseItemDoubleClick(QListWidgetItem *)));
    setEditWidget(m_listWidget);
    // Reads as read-only while the list still takes clicks; only an
    // assignment of IsReadOnly disables it.
    TextEditBase::set_IsReadOnly(true);
}

ListBox::~ListBox() = default;

void ListBox::connectCurrentText(bool on)
{
    if (on)
        connect(m_listWidget, SIGNAL(currentTextChanged(QString)), this, SLOT(raiseChange(QString)));
    else
        disconnect(m_listWidget, SIGNAL(currentTextChanged(QString)), this, SLOT(raiseChange(QString)));
}

void ListBox::recordChoice(const QListWidgetItem *item)
{
    if (!item)
        return;
    m_selectedText = item->text();
    m_selectedValue = item->data(Qt::ToolTipRole).toString();
}

QString ListBox::get_Text()
{
    return m_selectedText.trimmed();
}

void ListBox::set_Text(const QString &text)
{
    // No item of that text selects none: a first row nobody chose would be saved.
    int found = -1;
    // Exact, case-sensitive match where the first row wins: for rows "A", "B", "A", set_Text("A")
    // selects row 0.
    for (int row = 0; row < m_listWidget->count(); ++row) {
        if (m_listWidget->item(row)->text() == text) {
            found = row;
            break;
        }
    }
    selectRow(found);
}

QVariant ListBox::get_Value()
{
    // The result is an invalid QVariant only when nothing is recorded and no row is current. A
    // current item with an empty value gives an empty string variant instead.
    if (m_selectedValue.isEmpty() && m_listWidget->currentRow() < 0)
        return QVariant();
    return QVariant(m_selectedValue);
}

void ListBox::set_Value(const QVariant &value)
{
    int found = -1;
    if (!value.isNull()) {
        const QString wanted = value.toString();
        for (int row = 0; row < m_listWidget->count(); ++row) {
            if (m_listWidget->item(row)->data(Qt::ToolTipRole).toString() == wanted) {
                found = row;
                break;
            }
        }
    }
    selectRow(found);
}

void ListBox::set_IsReadOnly(bool value)
{
    TextEditBase::set_IsReadOnly(value);
    m_listWidget->setEnabled(!value);
}

int ListBox::get_SelectedIndex() const
{
    return m_listWidget->currentRow();
}

void ListBox::set_SelectedIndex(int row)
{
    selectRow(row);
}

void ListBox::selectRow(int row)
{
    connectCurrentText(false);
    m_listWidget->setCurrentRow(row);
    QListWidgetItem *item = m_listWidget->currentItem();
    // The chosen row's value is recorded with its text, so that a form saves
    // what it filled in.
    m_selectedText = item ? item->text() : QString();
    m_selectedValue = item ? item->data(Qt::ToolTipRole).toString() : QString();
    connectCurrentText(true);
}

void ListBox::set_DataSource(const QVariantList &rows)
{
    m_dataSource = rows;
    rebuild();
}

void ListBox::rebuild()
{
    // Without both field names nothing is built and the list keeps its old items. The icon field
    // is optional.
    if (m_textField.isEmpty() || m_valueField.isEmpty())
        return;
    connectCurrentText(false);
    // Clearing drops every item and the current row without a change event. The recorded text and
    // value stay as they were.
    m_listWidget->clear();
    for (const QVariant &entry : qAsConst(m_dataSource)) {
        // An entry that is not a map becomes an empty map, giving an item with empty text and
        // value.
        const QVariantMap row = entry.toMap();
        auto *item = new QListWidgetItem(row.value(m_textField).toString());
        const QVariant icon = row.value(m_iconField);
        if (!m_iconField.isEmpty() && icon.isValid()) {
            if (const std::unique_ptr<QIcon> loaded = ResourceLoader::loadIcon(icon.toString()))
                item->setIcon(*loaded);
        }
        // Stored under ToolTipRole, the value is also the item's hover tooltip.
        item->setData(Qt::ToolTipRole, row.value(m_valueField).toString());
        item->setData(Qt::StatusTipRole, row);
        // Uses the width and height as they stand now. set_ItemWidth alone does not resize items
        // already built.
        item->setSizeHint(QSize(m_itemWidth, m_itemHeight));
        m_listWidget->addItem(item);
    }
    connectCurrentText(true);
}

void ListBox::set_IconMode(bool value)
{
    m_iconMode = value;
    m_listWidget->setViewMode(value ? QListView::IconMode : QListView::ListMode);
}

void ListBox::set_ItemHeight(int value)
{
    m_itemHeight = value;
    for (int row = 0; row < m_listWidget->count(); ++row)
        m_listWidget->item(row)->setSizeHint(QSize(m_itemWidth, m_itemHeight));
}

QVariant ListBox::get_SelectedItemData() const
{
    QListWidgetItem *item = m_listWidget->currentItem();
    if (!item || !item->isSelected())
        return QVariant();
    return item->data(Qt::StatusTipRole);
}

VESK_SCRIPT_EVENT(ListBox, ItemClick, OnItemClick(QScriptValue))

VESK_SCRIPT_EVENT(ListBox, ItemDoubleClick, OnItemDoubleClick(QScriptValue))

void ListBox::raiseItemClick()
{
    emit OnItemClick(scriptValue());
}

void ListBox::raiseItemDoubleClick(QListWidgetItem *item)
{
    // Recorded before emitting, so a handler reading Text or Value sees the double-clicked item.
    recordChoice(item);
    emit OnItemDoubleClick(scriptValue());
}

void ListBox::raiseChange(const QString &)
{
    recordChoice(m_listWidget->currentItem());
    TextEditBase::raiseChange();
}

void ListBox::raiseContextMenuPopup(const QPoint &pos)
{
    // Cleared first. A popup over empty space leaves Text empty while any current row stays, so
    // Value then returns an empty string variant rather than an invalid QVariant.
    m_selectedText.clear();
    m_selectedValue.clear();
    if (QListWidgetItem *item = m_listWidget->itemAt(pos)) {
        recordChoice(item);
        m_listWidget->setCurrentItem(item);
        item->setSelected(true);
    }
    emit OnMenuPopup(scriptValue());
}

bool ListBox::eventFilter(QObject *watched, QEvent *event)
{
    // A focus-out raises the lost-focus event and is passed on without going through the base
    // filter.
    if (event->type() == QEvent::FocusOut) {
        raiseLostFocus();
        return false;
    }
    return TextEditBase::eventFilter(watched, event);
}
