/*
 * Declares FlowItem, a Widget and control container whose controls live in an inner HPanel held in
 * a frame, with the frame layout's spacing and padding exposed to scripts as the Spacing and
 * Padding properties.
 */
#pragma once

#include "ui/widget.h"

class HPanel;
class QVBoxLayout;

// One cell of a flow panel: a frame holding a row of controls.
class FlowItem : public Widget, public IControlContainer
{
    Q_OBJECT
    Q_INTERFACES(IControlContainer)
    Q_PROPERTY(int Spacing READ get_Spacing WRITE set_Spacing)
    Q_PROPERTY(int Padding READ get_Padding WRITE set_Padding)
public:
    FlowItem();

    void initialize() override;
    ControlCollection *controls() override;

    int get_Spacing() const;
    void set_Spacing(int value);
    int get_Padding() const;
    void set_Padding(int value);

public slots:
    void addControl(Control *control);
    QScriptValue getControl(const QString &name, bool isNullReturn);
    QScriptValue getControl(const QString &name);
    void clear();

private:
    QWidget *m_frame;
    QVBoxLayout *m_frameLayout;
    HPanel *m_panel;
};
