/*
 * Lays out one horizontal row: a top-aligned QHBoxLayout whose size constraint holds the panel to
 * its contents' minimum and maximum sizes. Child panels and controls are placed into alignment
 * groups chosen from their horizontal alignment.
 */
#include "containers/hpanel.h"

#include <QBoxLayout>
#include <QSizePolicy>
#include <QWidget>

namespace {

QHBoxLayout *newHBoxLayout()
{
    return new QHBoxLayout;
}

} // namespace

HPanel::HPanel()
{
    QHBoxLayout *box = newHBoxLayout();
    box->setAlignment(Qt::AlignTop);
    box->setSizeConstraint(QLayout::SetMinAndMaxSize);
    setBoxLayout(box);
}

bool HPanel::clear()
{
    return GeneralPanel::clear();
}

void HPanel::addPanelToLayout(PanelBase *panel)
{
    placePanel(panel, alignmentGroup(panel->get_HAlign(), 10, FirstGroup));
}

void HPanel::addControlToLayout(Control *control)
{
    auto *widget = qobject_cast<Widget *>(control);
    QWidget *outer = widget ? widget->outerWidget() : nullptr;
    // A control without an outer widget is not placed at all.
    if (!outer)
        return;
    applyToolBarSpacing(control);
    const int cross = widget->get_VAlign();
    // With vertical alignment 4, the control keeps a fixed width and its height can grow from its
    // size hint.
    if (cross == 4 * 1)
        outer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    placeWidget(control, outer, alignmentGroup(widget->get_HAlign(), 10, OtherGroup), crossAlignment(cross, 1));
}
