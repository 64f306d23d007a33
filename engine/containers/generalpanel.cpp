/*
 * Implements a panel that lists the controls a script adds and places them in a box layout by
 * alignment group. Once the panel is initialized, each listed control goes through the subclass
 * hooks addPanelToLayout or addControlToLayout, which call placeWidget or placePanel. Layout
 * positions are tracked with three group counts and two remembered stretch items: the first
 * group's widgets, then a stretch, the centre group's widgets, another stretch, and the last
 * group's widgets. Removal searches nested containers, drops the control and its subtree from the
 * form's list, releases its group, and deletes its layouts or schedules its widget for deletion. A
 * destroyed signal prunes a freed control from the list and the group records.
 */
#include "containers/generalpanel.h"

#include "containers/panelcelllayout.h"
#include "ui/formsurface.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QWidget>

namespace {

// Yields null when there is no owner or the owner is not a form surface; every caller tolerates a
// null list.
ControlCollection *formControls(Control *owner)
{
    IFormSurface *form = owner ? qobject_cast<IFormSurface *>(owner) : nullptr;
    return form ? form->formControls() : nullptr;
}

void removeFromList(ControlCollection *list, Control *control)
{
    if (list)
        list->removeAll(control);
}

// Removes every control below a container from the form's list and empties
// every list of that subtree.
void forgetSubtree(Control *container, ControlCollection *formList)
{
    // Works depth first: each descendant leaves the form's list, then every container's own list
    // is emptied. No control is deleted here.
    IControlContainer *holder = asControlContainer(container);
    if (!holder || !holder->controls())
        return;
    const ControlCollection children = *holder->controls();
    for (Control *child : children) {
        removeFromList(formList, child);
        forgetSubtree(child, formList);
    }
    holder->controls()->clear();
}

// The container in a subtree whose own list holds the control.
Control *findHolder(Control *container, Control *control)
{
    IControlContainer *holder = asControlContainer(container);
    if (!holder || !holder->controls())
        return nullptr;
    // A direct match returns the container itself; otherwise the first child subtree that holds
    // the control wins.
    if (holder->controls()->contains(control))
        return container;
    for (Control *child : *holder->controls()) {
        if (Control *found = findHolder(child, control))
            return found;
    }
    return nullptr;
}

// A panel placed in the 3 x 3 grid of its cell: the stretch of the empty
// rows or columns around it pushes it to its side.
void alignmentStretch(int align, int base, int stretch[3])
{
    if (align == base) {
        stretch[2] = 100;
    } else if (align == 2 * base) {
        stretch[0] = 100;
        stretch[2] = 100;
    } else if (align == 3 * base) {
        stretch[0] = 100;
    }
}

} // namespace

GeneralPanel::GeneralPanel()
    : m_controls(createControlCollection())
{
}

// Deletes only the collection and leaves the controls it lists alone.
GeneralPanel::~GeneralPanel()
{
    delete m_controls;
    m_controls = nullptr;
}

void GeneralPanel::setBoxLayout(QBoxLayout *layout)
{
    m_boxLayout = layout;
    setLayout(layout);
}

void GeneralPanel::initialize()
{
    Control::initialize();
    // Walks a copy, so a layout hook that edits the list cannot invalidate the loop.
    const ControlCollection listed = *m_controls;
    for (Control *control : listed)
        layoutControl(control);
}

void GeneralPanel::addControl(Control *control)
{
    if (!control)
        return;
    if (refuseNestingInItself(this, control))
        return;
    // A control that is already listed is neither appended nor connected again.
    if (!m_controls->contains(control)) {
        m_controls->append(control);
        // A control freed by its script must not stay behind in the list.
        connect(control, &QObject::destroyed, this, [this](QObject *object) { forgetControl(object); });
    }
    // Before initialization a control is only listed; initialize lays it out later.
    if (isInitialized()) {
        layoutControl(control);
        adoptControl(control);
    }
}

void GeneralPanel::forgetControl(QObject *object)
{
    if (!m_controls)
        return;
    // Walks backwards so that removing an entry does not shift the entries still to be checked,
    // and removes every occurrence.
    for (int i = m_controls->size() - 1; i >= 0; --i) {
        if (static_cast<QObject *>(m_controls->at(i)) == object)
            m_controls->removeAt(i);
    }
    // Iterates a copy of the keys, because releaseGroup erases entries from m_groupOf.
    const QList<const Control *> placed = m_groupOf.keys();
    for (const Control *control : placed) {
        if (static_cast<const QObject *>(control) == object) {
            releaseGroup(control);
            m_panelGrids.remove(control);
        }
    }
}

QScriptValue GeneralPanel::getControl(const QString &name, bool isNullReturn)
{
    if (Control *found = findControlByName(m_controls, name))
        return found->scriptValue();
    // With isNullReturn false, a missing name raises a script error that names the control; the
    // null value is returned either way.
    if (!isNullReturn)
        throwScriptError(QString::fromUtf8("找不到控件 %0").replace(QLatin1String("%0"), name));
    return QScriptValue(QScriptValue::NullValue);
}

QScriptValue GeneralPanel::getControl(const QString &name)
{
    return getControl(name, false);
}

void GeneralPanel::layoutControl(Control *control)
{
    if (!control)
        return;
    // The test goes by Qt class name, so any PanelBase subclass takes the panel path.
    if (control->inherits("PanelBase"))
        addPanelToLayout(static_cast<PanelBase *>(control));
    else
        addControlToLayout(control);
}

void GeneralPanel::adoptControl(Control *control)
{
    if (!control)
        return;
    // Gives the control this panel's owner, initializes it, then recurses so that every nested
    // control gets the same owner.
    control->setOwner(owner());
    control->ensureInitialized();
    IControlContainer *container = asControlContainer(control);
    if (!container || !container->controls())
        return;
    const ControlCollection children = *container->controls();
    for (Control *child : children)
        adoptControl(child);
}

void GeneralPanel::placeWidget(Control *control, QWidget *widget, int group, Qt::Alignment alignment)
{
    if (!m_boxLayout || !widget)
        return;
    // The layout holds the first group at indices 0 to first-1, the centre stretch at index first,
    // then the centre widgets, the last stretch, and the last widgets. Example: with first=2 and
    // centre=1, the centre widget sits at 3. A new last widget creates its stretch at 4 and goes
    // in at 5.
    const int first = m_counts[FirstGroup];
    const int centre = m_counts[CentreGroup];
    const int last = m_counts[LastGroup];
    // Keeps each index between 0 and the layout's count, because the positions assume stretches
    // that may not exist yet.
    auto clamp = [this](int index) { return qBound(0, index, m_boxLayout->count()); };
    switch (group) {
    case FirstGroup:
        m_boxLayout->insertWidget(clamp(first), widget, 0, alignment);
        break;
    case CentreGroup:
        if (centre == 0) {
            const int at = clamp(first);
            m_boxLayout->insertStretch(at, 1);
            // The stretch item is remembered so that releaseGroup can take it out when the group
            // empties.
            m_centreStretch = m_boxLayout->itemAt(at);
        }
        m_boxLayout->insertWidget(clamp(first + 1 + centre), widget, 0, alignment);
        break;
    case LastGroup:
        if (last == 0) {
            const int at = clamp(first + centre + 1);
            m_boxLayout->insertStretch(at, 1);
            m_lastStretch = m_boxLayout->itemAt(at);
        }
        m_boxLayout->insertWidget(clamp(first + centre + 2 + last), widget, 0, alignment);
        break;
    default:
        // A control with no named group is appended at the end but counted in the first group.
        m_boxLayout->addWidget(widget, 0, alignment);
        group = FirstGroup;
        break;
    }
    ++m_counts[group];
    m_groupOf.insert(control, group);
}

void GeneralPanel::placePanel(PanelBase *panel, int group)
{
    // A panel without a layout is neither placed nor counted.
    if (!m_boxLayout || !panel->layout())
        return;
    int columnStretch[3] = { 0, 0, 0 };
    int rowStretch[3] = { 0, 0, 0 };
    alignmentStretch(panel->get_HAlign(), 10, columnStretch);
    alignmentStretch(panel->get_VAlign(), 1, rowStretch);
    auto *cell = new PanelCellLayout(panel->layout());
    QGridLayout *grid = cell->grid();
    for (int i = 0; i < 3; ++i) {
        if (columnStretch[i])
            grid->setColumnStretch(i, columnStretch[i]);
        if (rowStretch[i])
            grid->setRowStretch(i, rowStretch[i]);
    }
    // Whatever its group, the cell is appended at the end of the box layout; the group only
    // decides which count grows.
    if (group == OtherGroup)
        group = FirstGroup;
    ++m_counts[group];
    m_groupOf.insert(panel, group);
    m_panelGrids.insert(panel, cell);
    m_boxLayout->addLayout(cell, 0);
}

void GeneralPanel::applyToolBarSpacing(Control *control)
{
    // When the tool-bar rule does not apply, the box layout keeps its margins and spacing.
    if (!applyToolBarFormSpacing(control))
        return;
    if (m_boxLayout) {
        m_boxLayout->setContentsMargins(0, 0, 0, 0);
        m_boxLayout->setSpacing(0);
    }
}

QLayoutItem *GeneralPanel::takeStretch(QLayoutItem *&stretch)
{
    if (!stretch || !m_boxLayout)
        return nullptr;
    // indexOf gives -1 for an item no longer in the layout. The remembered pointer is cleared
    // either way, and the caller deletes whatever is returned.
    const int index = m_boxLayout->indexOf(stretch);
    QLayoutItem *taken = index >= 0 ? m_boxLayout->takeAt(index) : nullptr;
    stretch = nullptr;
    return taken;
}

// Lowers the count of the group the control was placed in; a group that
// becomes empty gives up its stretch so that a later control gets a fresh one.
void GeneralPanel::releaseGroup(const Control *control)
{
    auto it = m_groupOf.find(control);
    if (it == m_groupOf.end())
        return;
    const int group = it.value();
    m_groupOf.erase(it);
    // The check keeps a count from going below zero.
    if (m_counts[group] > 0)
        --m_counts[group];
    if (m_counts[group] == 0 && group == CentreGroup)
        delete takeStretch(m_centreStretch);
    if (m_counts[group] == 0 && group == LastGroup)
        delete takeStretch(m_lastStretch);
}

bool GeneralPanel::removeControl(Control *control)
{
    // A null control counts as removed.
    if (!control)
        return true;
    if (m_controls->contains(control))
        return removeOwnControl(control);
    // A control of a nested container leaves the list that holds it.
    for (Control *child : *m_controls) {
        Control *holder = findHolder(child, control);
        if (!holder)
            continue;
        // A nested GeneralPanel does its own removal, so its group counts and grids stay
        // consistent.
        if (auto *panel = qobject_cast<GeneralPanel *>(holder))
            return panel->removeControl(control);
        removeFromList(asControlContainer(holder)->controls(), control);
        removeFromList(formControls(owner()), control);
        forgetSubtree(control, formControls(owner()));
        if (auto *panel = qobject_cast<PanelBase *>(control)) {
            // A panel has no widget of its own: its layout leaves the holder's
            // layout when deleted, and takes the panel control with it.
            QLayout *inner = panel->layout();
            Widget::clearLayout(inner);
            delete inner;
            return true;
        }
        if (auto *widget = qobject_cast<Widget *>(control)) {
            if (QWidget *outer = widget->outerWidget()) {
                outer->hide();
                outer->deleteLater();
            }
        }
        return true;
    }
    // A control found nowhere still yields true.
    return true;
}

bool GeneralPanel::removeOwnControl(Control *control)
{
    ControlCollection *formList = formControls(owner());
    m_controls->removeAll(control);
    removeFromList(formList, control);
    // The group is released before any layout is deleted, so an emptied group's stretch is taken
    // out of the box layout while it is still there.
    releaseGroup(control);
    if (auto *panel = qobject_cast<PanelBase *>(control)) {
        forgetSubtree(panel, formList);
        QLayout *inner = panel->layout();
        Widget::clearLayout(inner);
        QLayout *grid = m_panelGrids.take(panel);
        if (grid && m_boxLayout) {
            m_boxLayout->removeItem(grid);
            // The grid owns the panel's layout, which owns the panel control.
            delete grid;
        } else {
            delete inner;
        }
        return true;
    }
    auto *widget = qobject_cast<Widget *>(control);
    if (!widget)
        return true;
    // The caption container, when there is one, goes with the widget inside it.
    QWidget *outer = widget->outerWidget();
    if (outer) {
        // Taking the widget out of the layout at once frees its slot; deletion itself waits.
        if (m_boxLayout)
            m_boxLayout->removeWidget(outer);
        // Deferred: the control may be the sender of the script call that removes it.
        outer->hide();
        outer->deleteLater();
    }
    return true;
}

bool GeneralPanel::removeControlByName(const QString &name)
{
    // Unlike removeControl with a null control, an empty or unknown name yields false.
    if (name.isEmpty())
        return false;
    Control *found = findControlByName(m_controls, name);
    if (!found)
        return false;
    return removeControl(found);
}

bool GeneralPanel::clear()
{
    ControlCollection *formList = formControls(owner());
    const ControlCollection listed = *m_controls;
    for (Control *control : listed) {
        removeFromList(formList, control);
        forgetSubtree(control, formList);
    }
    m_controls->clear();
    // Resets all group bookkeeping, so the next placeWidget starts from an empty first group and
    // creates fresh stretches.
    m_counts[FirstGroup] = m_counts[CentreGroup] = m_counts[LastGroup] = 0;
    m_centreStretch = nullptr;
    m_lastStretch = nullptr;
    m_groupOf.clear();
    m_panelGrids.clear();
    Widget::clearLayout(m_boxLayout);
    return true;
}

int GeneralPanel::alignmentGroup(int align, int base, int otherGroup)
{
    // Example: align 20 with base 10 gives CentreGroup; align 40, the stretch code, falls through
    // to otherGroup.
    if (align == base)
        return FirstGroup;
    if (align == 2 * base)
        return CentreGroup;
    if (align == 3 * base)
        return LastGroup;
    return otherGroup;
}

Qt::Alignment GeneralPanel::crossAlignment(int align, int base)
{
    // Only base 10 reads as horizontal; any other base reads as vertical. Example: align 3 with
    // base 1 gives AlignBottom. An unmatched code gives an empty alignment.
    const bool horizontal = base == 10;
    if (align == base)
        return horizontal ? Qt::AlignLeft : Qt::AlignTop;
    if (align == 2 * base)
        return horizontal ? Qt::AlignHCenter : Qt::AlignVCenter;
    if (align == 3 * base)
        return horizontal ? Qt::AlignRight : Qt::AlignBottom;
    return Qt::Alignment();
}
