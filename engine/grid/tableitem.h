/*
 * Declares a table cell that hosts script controls: they go into an HPanel whose layout initialize
 * adds to the content widget's vertical layout, after collect has gathered every control, nested
 * ones included.
 */
#pragma once

#include "ui/widget.h"

class HPanel;
class QVBoxLayout;

// One cell of a Table: a container whose controls a script puts in it.
class TableItem : public Widget, public IControlContainer
{
    Q_OBJECT
    Q_INTERFACES(IControlContainer)
    Q_PROPERTY(int Margin READ get_Margin WRITE set_Margin)
public:
    TableItem();
    ~TableItem() override;

    void initialize() override;
    ControlCollection *controls() override;

    int get_Margin() const;
    void set_Margin(int value);

public slots:
    void addControl(Control *value);
    QScriptValue getControl(const QString &name, bool isNullReturn);
    QScriptValue getControl(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void collect(Control *control);

    // Flat list filled by collect; cleared and rebuilt on each initialize.
    ControlCollection *m_controls;
    QWidget *m_content;
    QPointer<HPanel> m_panel;
    QVBoxLayout *m_contentLayout;
};
