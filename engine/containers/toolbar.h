#pragma once

#include "ui/widget.h"

#include <QList>
#include <QPointer>

class QHBoxLayout;

// A row of buttons in a left and a right group, drawn translucently; the
// buttons fade to full opacity under the mouse or with the focus.
class ToolBar : public Widget, public IControlContainer
{
    Q_OBJECT
    Q_INTERFACES(IControlContainer)
    Q_PROPERTY(qreal Opcity READ get_Opcity WRITE set_Opcity)
    Q_PROPERTY(int BackgroundOpcity READ get_BackgroundOpcity WRITE set_BackgroundOpcity)
public:
    ToolBar();
    ~ToolBar() override;

    void initialize() override;
    ControlCollection *controls() override;

    QHBoxLayout *barLayout() const { return m_layout; }
    qreal get_Opcity() const { return m_opcity; }
    void set_Opcity(qreal value) { m_opcity = value; }
    int get_BackgroundOpcity() const { return m_backgroundOpcity; }
    void set_BackgroundOpcity(int value) { m_backgroundOpcity = value; }

    // The style sheet of a button in the bar.
    QString buttonStyleSheet(Widget *control, QWidget *button) const;

public slots:
    void addControl(Control *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void colorizeOn(QObject *obj);
    void colorizeOff(QObject *obj);

private:
    void addToBar(Control *control);
    void fade(QObject *obj, qreal from, qreal to);

    QWidget *m_bar;
    QHBoxLayout *m_layout;
    ControlCollection *m_left;
    ControlCollection *m_right;
    ControlCollection *m_all;
    // Guards the group members: a button may be freed before the bar.
    QList<QPointer<Control>> m_members;
    qreal m_opcity = 0.5;
    int m_backgroundOpcity = 50;
};
