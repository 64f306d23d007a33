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

QGridLayout *newGridLayout();
