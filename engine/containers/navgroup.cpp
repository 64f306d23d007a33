/*
 * Lays out NavItem widgets in a grid inside a scroll area and, when scrolling is on, fits the area
 * with a ScrollBarEx vertical bar. Items added before initialize() are only recorded; initialize()
 * then places every live one, and items added afterwards are placed at once. Each placed item's
 * signals are wired back here: expanded closes the other items that share its GroupName, and the
 * height signals resize the group when scrolling is off. m_items holds QPointers, so deleted items
 * drop out through liveItems(); clear() forgets every item and rebuilds the grid.
 */
#include "containers/navgroup.h"

#include "containers/navitem.h"
#include "containers/scrollbarex.h"

#include <QEvent>
#include <QGridLayout>
#include <QScrollArea>

NavGroup::NavGroup()
    : m_groupScrollArea(new QScrollArea)
    , m_groupWidget(new QWidget)
    , m_groupGrid(new QGridLayout)
{
    m_groupScrollArea->setProperty("NavGroup", true);
    m_groupScrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_groupScrollArea->setAlignment(Qt::AlignTop);
    // The items' own controls are the Tab stops; the area around them would
    // be one that shows no focus (it scrolls to the control Tab reaches).
    m_groupScrollArea->setFocusPolicy(Qt::NoFocus);
    m_groupWidget->setProperty("NavGroup", true);
    m_groupGrid->setAlignment(Qt::AlignTop);
    m_groupGrid->setContentsMargins(5, 5, 5, 5);
    m_groupGrid->setSpacing(5);
    m_groupWidget->setLayout(m_groupGrid);
    // The inner widget follows the area's size, so the grid spans the visible width and scrolls
    // only vertically as it grows.
    m_groupScrollArea->setWidgetResizable(true);
    m_groupScrollArea->setWidget(m_groupWidget);
    setWidget(m_groupScrollArea);
}

NavGroup::~NavGroup() = default;

void NavGroup::set_IsScroll(bool value)
{
    // Before initialisation the flag is only stored; initialize() applies it.
    m_scroll = value;
    if (isInitialized())
        applyScrollBar();
}

void NavGroup::initialize()
{
    m_groupWidget->setObjectName(get_Name());
    for (NavItem *item : liveItems())
        placeNavItem(item);
    applyScrollBar();
}

QList<NavItem *> NavGroup::liveItems() const
{
    // A QPointer turns null once its item is destroyed, so the list skips items deleted elsewhere.
    QList<NavItem *> live;
    for (const QPointer<NavItem> &item : m_items) {
        if (item)
            live.append(item);
    }
    return live;
}

void NavGroup::addNavItem(NavItem *value)
{
    // Null and already listed items are ignored, so an item is never placed twice.
    if (!value || m_items.contains(value))
        return;
    m_items.append(value);
    if (isInitialized())
        placeNavItem(value);
}

void NavGroup::placeNavItem(NavItem *item)
{
    item->setOwner(owner());
    // UniqueConnection keeps each signal wired once, even if an item is placed again.
    connect(item, &NavItem::expanded, this, &NavGroup::hideSameGroupCustom, Qt::UniqueConnection);
    connect(item, &NavItem::expandChangeHeight, this, &NavGroup::raiseExpandChangeHeight, Qt::UniqueConnection);
    connect(item, &NavItem::showHeight, this, &NavGroup::raiseItemShowHeight, Qt::UniqueConnection);
    // Cells follow the placement count: with Col below 2 item n takes row n, column 0; with Col 3
    // the fifth item (n = 4) goes to row 1, column 1. The count only goes back to zero in clear().
    const int n = m_placedCount;
    const int row = m_col < 2 ? n : n / m_col;
    const int column = m_col < 2 ? 0 : n % m_col;
    item->ensureInitialized();
    m_groupGrid->addWidget(item->widget(), row, column, 1, 1, Qt::AlignTop);
    ++m_placedCount;
}

void NavGroup::applyScrollBar()
{
    if (!m_scroll) {
        m_groupScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_groupScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return;
    }
    // Scrolling switched back on must show the bars that switching it off hid.
    m_groupScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_groupScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The area takes a ScrollBarEx, parented to it, in place of its own vertical bar.
    m_groupScrollBar = new ScrollBarEx(Qt::Vertical, m_groupScrollArea);
    m_groupScrollArea->setVerticalScrollBar(m_groupScrollBar);
}

QScriptValue NavGroup::getItem(const QString &value)
{
    for (NavItem *item : liveItems()) {
        if (item->get_Name() == value)
            return item->scriptValue();
    }
    // A missing name raises a script error; the null return is what the C++ caller receives.
    throwScriptError(QString::fromUtf8("找不到组控件 %0").replace(QLatin1String("%0"), value));
    return QScriptValue(QScriptValue::NullValue);
}

QScriptValue NavGroup::getItems()
{
    const QList<NavItem *> live = liveItems();
    // With no engine the result stays an invalid QScriptValue, and that is what is returned.
    QScriptValue array = engine() ? engine()->newArray(uint(live.size())) : QScriptValue();
    for (int i = 0; i < live.size(); ++i)
        array.setProperty(quint32(i), live.at(i)->scriptValue());
    return array;
}

void NavGroup::clear()
{
    // Disconnecting first means the removed items no longer drive this group's heights or
    // accordion.
    for (NavItem *item : liveItems())
        disconnect(item, nullptr, this, nullptr);
    m_items.clear();
    m_placedCount = 0;
    if (QLayout *old = m_groupWidget->layout()) {
        // takeAt(0) until it returns null empties the layout from the front.
        while (QLayoutItem *entry = old->takeAt(0)) {
            // Out of sight at once; deleted once control is back in the event
            // loop, since clear() may run inside a handler of the very item.
            if (QWidget *widget = entry->widget()) {
                widget->hide();
                widget->setParent(nullptr);
                widget->deleteLater();
            }
            delete entry;
        }
        // The old layout must go, because a widget does not accept a new layout while it still has
        // one.
        delete old;
    }
    // The grid that later items are placed in is the new one.
    m_groupGrid = new QGridLayout;
    m_groupGrid->setAlignment(Qt::AlignTop);
    m_groupWidget->setLayout(m_groupGrid);
}

void NavGroup::hideSameGroupCustom()
{
    // The sender is the item that just opened; an item with no GroupName closes nothing.
    auto *source = qobject_cast<NavItem *>(sender());
    if (!source || source->get_GroupName().isEmpty())
        return;
    const QString group = source->get_GroupName();
    for (NavItem *item : liveItems()) {
        if (item != source && item->get_GroupName() == group)
            item->set_IsExpanded(false);
    }
}

void NavGroup::raiseExpandChangeHeight(const int height)
{
    // Only a group that does not scroll and has summed its items' show heights follows later open
    // and close changes. Example: area 200 high, an item opening by 120 gives 320.
    if (m_scroll || m_summedHeight == 0)
        return;
    set_Height(m_groupScrollArea->height() + height);
}

void NavGroup::raiseItemShowHeight(const int height)
{
    // Until the scroll area is first shown, each item's show report adds to the total: two items
    // reporting 38 each give a height of 76.
    if (m_scroll || m_groupShown)
        return;
    m_summedHeight += height;
    set_Height(m_summedHeight);
}

bool NavGroup::eventFilter(QObject *watched, QEvent *event)
{
    // Records the scroll area's Show event; returning false lets every event carry on to its
    // target.
    if (watched == m_groupScrollArea && event->type() == QEvent::Show)
        m_groupShown = true;
    return false;
}
