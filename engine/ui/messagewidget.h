#pragma once

#include <QList>
#include <QWidget>

class QPushButton;

// The process's one message window: frameless, application-modal, dragged by
// any point of its surface. Each message waits in its own nested event loop.
class MessageWidget : public QWidget
{
    Q_OBJECT
public:
    enum Buttons { OkButton, YesNoButtons };

    MessageWidget();
    ~MessageWidget() override;

    // Shows the message and returns once it is answered: 1 for "是", 0 for
    // "否" or "确定", -1 when the window was closed any other way.
    int exec(const QString &text, Buttons buttons);

    // The message that waits for an answer now (the one shown last): its
    // text and its buttons, "是" or "确定" first. Empty while none waits.
    bool isWaiting() const { return !m_messages.isEmpty(); }
    QString waitingText() const;
    QList<QPushButton *> waitingButtons() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void shownormalBtnClieked();
    void yesBtnClieked();
    void noBtnClieked();

private:
    struct Message;
    void answer(int result);
    void showOnTop();
    void focusFirstButton(const Message &message);

    bool m_dragging = false;
    int m_lastX = 0;
    int m_lastY = 0;
    // Messages waiting for an answer, the one shown last.
    QList<Message *> m_messages;
};
