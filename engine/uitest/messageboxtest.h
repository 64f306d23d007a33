#pragma once

#include <QObject>
#include <QScriptable>
#include <QString>

class QPushButton;
class QWidget;
class UITestThread;

// What UI.waitMessageBox() hands the test script: the text of a message box
// and its buttons, pressed on the GUI thread. It stands for a standard
// message box as well as for the engine's own message window, whose buttons
// count in the same order: "是" or "确定" first, then "否".
class MessageBoxTest : public QObject, protected QScriptable
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ get_Text)
public:
    // The box is one that hold() answered for.
    MessageBoxTest(UITestThread *owner, quint64 box);
    ~MessageBoxTest() override;

    // GUI thread: keeps the box for a handle; 0 for none.
    static quint64 hold(QWidget *box);

    QString get_Text() const;
    // GUI thread: the box's buttons in the order of their index.
    static QList<QPushButton *> buttonsOf(QWidget *box);

public slots:
    void clickOk();
    void clickYes();
    void clickNo();
    void clickButton(int index);

private:
    UITestThread *m_owner;
    quint64 m_box;
};
