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
    box->setSizeConstraint(QLayout::SetMinAndMaxSize);
    setBoxLayout(box);
}

void VPanel::addPanelToLayout(PanelBase *panel)
{
    int columns[3] = { 0, 0, 0 };
    int rows[3] = { 0, 0, 0 };
    alignmentStretch(panel->get_HAlign(), 10, columns);
    alignmentStretch(panel->get_VAlign(), 1, rows);
    placePanel(panel, alignmentGroup(panel->get_VAlign(), 1, FirstGroup), columns, rows);
}

void VPanel::addControlToLayout(Control *control)
{
    auto *widget = qobject_cast<Widget *>(control);
    QWidget *outer = widget ? widget->outerWidget() : nullptr;
    if (!outer)
        return;
    applyToolBarSpacing(control);
    const int cross = widget->get_HAlign();
    if (cross == 4 * 10)
        outer->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    placeWidget(control, outer, alignmentGroup(widget->get_VAlign(), 1, OtherGroup), crossAlignment(cross, 10));
}
