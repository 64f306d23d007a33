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
    int group = FirstGroup;
    switch (panel->get_HAlign()) {
    case 10:
        columns[2] = 100;
        break;
    case 20:
        columns[0] = columns[2] = 100;
        break;
    case 30:
        columns[0] = 100;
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
        group = CentreGroup;
        break;
    case 3:
        rows[0] = 100;
        group = LastGroup;
        break;
    default:
        break;
    }
    placePanel(panel, group, columns, rows);
}

void VPanel::addControlToLayout(Control *control)
{
    auto *widget = qobject_cast<Widget *>(control);
    QWidget *outer = widget ? widget->outerWidget() : nullptr;
    if (!outer)
        return;
    applyToolBarSpacing(control);
    int group = OtherGroup;
    switch (widget->get_VAlign()) {
    case 1:
        group = FirstGroup;
        break;
    case 2:
        group = CentreGroup;
        break;
    case 3:
        group = LastGroup;
        break;
    default:
        break;
    }
    Qt::Alignment alignment;
    switch (widget->get_HAlign()) {
    case 10:
        alignment = Qt::AlignLeft;
        break;
    case 20:
        alignment = Qt::AlignHCenter;
        break;
    case 30:
        alignment = Qt::AlignRight;
        break;
    case 40:
        outer->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        break;
    default:
        break;
    }
    placeWidget(control, outer, group, alignment);
}
