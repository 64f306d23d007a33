#pragma once

#include "ui/widget.h"

class QGridLayout;
#include <QLayout>
#include <QPointer>

// Base of the layout panels: a control that wraps a Qt layout instead of a
// widget, so that nesting a panel places its layout inside another layout.
class PanelBase : public Widget, public IControlContainer
{
    Q_OBJECT
    Q_INTERFACES(IControlContainer)
    Q_PROPERTY(int Spacing READ get_Spacing WRITE set_Spacing)
    Q_PROPERTY(int Margin READ get_Margin WRITE set_Margin)
    Q_PROPERTY(QString Caption READ get_Caption WRITE set_Caption)
public:
    PanelBase();

    QLayout *layout() const { return m_layout; }

    int get_Spacing() const;
    void set_Spacing(int value);
    int get_Margin() const;
    void set_Margin(int value);
    QString get_Caption() const { return m_caption; }
    void set_Caption(const QString &value) { m_caption = value; }

protected:
    void setLayout(QLayout *layout);

private:
    QString m_caption;
    QPointer<QLayout> m_layout;
};

// Depth-first, pre-order search by exact Name through every nested container.
Control *findControlByName(const ControlCollection *controls, const QString &name);

// A container given itself, or a container that holds it, as a child would make
// every walk through the tree endless: raises the script error the panels give
// and answers true, and the caller leaves the control out.
bool refuseNestingInItself(Control *container, Control *control);

// A tool bar in a form's panel makes the form's main panel margin-free and
// spaces the panels nested in it; true when the rule applied.
bool applyToolBarFormSpacing(Control *control);

QGridLayout *newGridLayout();
