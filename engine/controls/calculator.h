#pragma once

#include "controls/numberedit.h"

#include <QPointer>

class QDropDownPanel;
class QPushButton;

// A number edit with a button at its right end that drops down a pocket
// calculator. Every number the calculator shows goes straight into the edit;
// one the edit cannot hold is taken back on the calculator's display.
class Calculator : public NumberEdit
{
    Q_OBJECT
    Q_PROPERTY(QString Icon READ get_Icon WRITE set_Icon)
    Q_PROPERTY(bool AcceptDrag READ get_AcceptDrag WRITE set_AcceptDrag)
public:
    Calculator();
    ~Calculator() override;

    QString get_Icon() const { return m_icon; }
    void set_Icon(const QString &value);

    QPushButton *calculatorButton() const { return m_button; }
    QDropDownPanel *panel() const { return m_panel; }

signals:
    void revertText(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    bool get_AcceptDrag() const { return m_draggable; }
    void set_AcceptDrag(bool value) { m_draggable = value; }
    void showDropPanel();
    void raiseNotPressedPanel(QObject *pressed);
    void doEqual(const QString &text);

private:
    void closePanel();
    bool padKey(QEvent *event);

    QPointer<QDropDownPanel> m_panel;
    QPushButton *m_button;
    QString m_icon = QLatin1String("");
    bool m_draggable = false;
};
