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
    int columns[3] = { 0, 0, 0 };
    int rows[3] = { 0, 0, 0 };
    alignmentStretch(panel->get_HAlign(), 10, columns);
    alignmentStretch(panel->get_VAlign(), 1, rows);
    placePanel(panel, alignmentGroup(panel->get_HAlign(), 10, FirstGroup), columns, rows);
}

void HPanel::addControlToLayout(Control *control)
{
    auto *widget = qobject_cast<Widget *>(control);
    QWidget *outer = widget ? widget->outerWidget() : nullptr;
    if (!outer)
        return;
    applyToolBarSpacing(control);
    const int cross = widget->get_VAlign();
    if (cross == 4 * 1)
        outer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    placeWidget(control, outer, alignmentGroup(widget->get_HAlign(), 10, OtherGroup), crossAlignment(cross, 1));
}
