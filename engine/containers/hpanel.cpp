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
    int group = FirstGroup;
    switch (panel->get_HAlign()) {
    case 10:
        columns[2] = 100;
        break;
    case 20:
        columns[0] = columns[2] = 100;
        group = CentreGroup;
        break;
    case 30:
        columns[0] = 100;
        group = LastGroup;
        break;
    default:
        break;
    }
    switch (panel->get_VAlign()) {
    case 1:
        rows[2] = 100;
        break;
    case 2:
        rows[0] = rows[2] = 100;
        break;
    case 3:
        rows[0] = 100;
        break;
    default:
        break;
    }
    placePanel(panel, group, columns, rows);
}

void HPanel::addControlToLayout(Control *control)
{
    auto *widget = qobject_cast<Widget *>(control);
    QWidget *outer = widget ? widget->outerWidget() : nullptr;
    if (!outer)
        return;
    applyToolBarSpacing(control);
    int group = OtherGroup;
    switch (widget->get_HAlign()) {
    case 10:
        group = FirstGroup;
        break;
    case 20:
        group = CentreGroup;
        break;
    case 30:
        group = LastGroup;
        break;
    default:
        break;
    }
    Qt::Alignment alignment;
    switch (widget->get_VAlign()) {
    case 1:
        alignment = Qt::AlignTop;
        break;
    case 2:
        alignment = Qt::AlignVCenter;
        break;
    case 3:
        alignment = Qt::AlignBottom;
        break;
    case 4:
        outer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
        break;
    default:
        break;
    }
    placeWidget(control, outer, group, alignment);
}
