/*
 * Builds a one-column panel on a vertical box layout, placing child panels by vertical alignment
 * and widgets by vertical plus horizontal alignment.
 */
#include "containers/vpanel.h"

#include <QBoxLayout>
#include <QSizePolicy>
#include <QWidget>

VPanel *createVPanel()
{
    return new VPanel;
}

VPanel::VPanel()
{
    auto *box = new QVBoxLayout;
    // The panel's minimum and maximum sizes follow what its contents need.
    box->setSizeConstraint(QLayout::SetMinAndMaxSize);
    setBoxLayout(box);
}

void VPanel::addPanelToLayout(PanelBase *panel)
{
    placePanel(panel, alignmentGroup(panel->get_VAlign(), 1, FirstGroup));
}

void VPanel::addControlToLayout(Control *control)
{
    auto *widget = qobject_cast<Widget *>(control);
    QWidget *outer = widget ? widget->outerWidget() : nullptr;
    // A control that is no Widget, or has no outer widget, is not laid out.
    if (!outer)
        return;
    applyToolBarSpacing(control);
    const int cross = widget->get_HAlign();
    if (cross == 4 * 10)
        outer->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    placeWidget(control, outer, alignmentGroup(widget->get_VAlign(), 1, OtherGroup), crossAlignment(cross, 10));
}
