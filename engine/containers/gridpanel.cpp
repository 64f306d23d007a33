/*
 * Implements a grid panel whose script gives each control a row, a column and, optionally, a
 * column span. A control joins the panel's list only once both its row and its column are known.
 * Initialize places the outer widget of each listed control into the QGridLayout made by the
 * constructor. A destroyed signal removes a freed control from the list and from all three tables.
 */
#include "containers/gridpanel.h"

#include <QGridLayout>

#include <algorithm>

namespace {

enum { Left = 10, HCenter = 20, Right = 30, HStretch = 40, Top = 1, VCenter = 2, Bottom = 3, VStretch = 4 };

bool isNamed(int align, int base)
{
    // The codes accepted for each base are 1 to 4 times that base: 10 to 40 horizontally, 1 to 4
    // vertically.
    return align == base || align == 2 * base || align == 3 * base || align == 4 * base;
}

} // namespace

GridPanel::GridPanel()
    : m_controls(createControlCollection())
{
    setLayout(new QGridLayout);
}

GridPanel::~GridPanel()
{
    delete m_controls;
    m_controls = nullptr;
}

void GridPanel::setRow(Control *control, int value)
{
    if (!control || refuseNestingInItself(this, control))
        return;
    // The first row given wins; a later setRow for the same control is ignored.
    if (!m_rows.contains(control))
        m_rows.insert(control, value);
    listWhenPlaced(control);
}

void GridPanel::setColumn(Control *control, int value)
{
    if (!control || refuseNestingInItself(this, control))
        return;
    if (!m_columns.contains(control))
        m_columns.insert(control, value);
    listWhenPlaced(control);
}

void GridPanel::setColumnSpan(Control *control, int value)
{
    // A span is overwritten on every call; a span that is missing or zero places the control
    // across one column.
    if (control)
        m_columnSpans.insert(control, value);
}

void GridPanel::listWhenPlaced(Control *control)
{
    // A control is listed only once, after both its row and its column are set.
    if (!m_rows.contains(control) || !m_columns.contains(control) || m_controls->contains(control))
        return;
    m_controls->append(control);
    // A control freed before the panel is shown must not be placed.
    connect(control, &QObject::destroyed, this, [this](QObject *object) { forgetControl(object); });
}

// The object is only a QObject by now: it is compared, never cast back.
void GridPanel::forgetControl(QObject *object)
{
    if (!m_controls)
        return;
    const auto isGone = [object](Control *control) { return static_cast<QObject *>(control) == object; };
    m_controls->erase(std::remove_if(m_controls->begin(), m_controls->end(), isGone), m_controls->end());
    for (QHash<Control *, int> *table : { &m_rows, &m_columns, &m_columnSpans }) {
        for (auto it = table->begin(); it != table->end();) {
            if (isGone(it.key()))
                it = table->erase(it);
            else
                ++it;
        }
    }
}

void GridPanel::initialize()
{
    Control::initialize();
    const ControlCollection listed = *m_controls;
    for (Control *control : listed)
        placeControl(control);
}

void GridPanel::placeControl(Control *control)
{
    // The static_cast relies on the constructor having installed a QGridLayout.
    auto *grid = static_cast<QGridLayout *>(layout());
    auto *widget = qobject_cast<Widget *>(control);
    QWidget *outer = widget ? widget->outerWidget() : nullptr;
    // A control that is not a Widget, or has no outer widget, is not placed.
    if (!grid || !outer)
        return;
    const int span = m_columnSpans.value(control, 0);
    applyToolBarFormSpacing(control);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(5);

    const int h = widget->get_HAlign();
    const int v = widget->get_VAlign();
    Qt::Alignment alignment;
    // Alignment and size policy apply only when both codes are named. Example: h=40 and v=2 give
    // AlignVCenter with a Minimum/Fixed policy.
    if (isNamed(h, Left) && isNamed(v, Top)) {
        if (h == Left)
            alignment |= Qt::AlignLeft;
        else if (h == HCenter)
            alignment |= Qt::AlignHCenter;
        else if (h == Right)
            alignment |= Qt::AlignRight;
        if (v == Top)
            alignment |= Qt::AlignTop;
        else if (v == VCenter)
            alignment |= Qt::AlignVCenter;
        else if (v == Bottom)
            alignment |= Qt::AlignBottom;
        // A stretched direction fills its cell and keeps its own size across.
        if (h == HStretch && v == VStretch)
            outer->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        else if (h == HStretch)
            outer->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        else if (v == VStretch)
            outer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    }
    grid->addWidget(outer, m_rows.value(control), m_columns.value(control), 1, span == 0 ? 1 : span, alignment);
}
