#include "uitest/messageboxtest.h"

#include "ui/messagewidget.h"
#include "uitest/guicall.h"
#include "uitest/uitestthread.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScriptContext>

MessageBoxTest::MessageBoxTest(UITestThread *owner, QWidget *box)
    : m_owner(owner)
    , m_box(box)
{
}

QList<QPushButton *> MessageBoxTest::buttonsOf(QWidget *box)
{
    if (auto *message = qobject_cast<MessageWidget *>(box))
        return message->waitingButtons();
    return box ? box->findChildren<QPushButton *>() : QList<QPushButton *>();
}

QString MessageBoxTest::get_Text() const
{
    QString text;
    const QPointer<QWidget> box = m_box;
    GuiCall::run([&] {
        if (auto *message = qobject_cast<MessageWidget *>(box)) {
            text = message->waitingText();
        } else if (box) {
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
                text = label->text();
        }
    });
    return text;
}

void MessageBoxTest::clickOk()
{
    clickButton(0);
}

void MessageBoxTest::clickYes()
{
    clickButton(0);
}

void MessageBoxTest::clickNo()
{
    clickButton(1);
}

void MessageBoxTest::clickButton(int index)
{
    QPointer<QPushButton> button;
    bool exists = false;
    const QPointer<QWidget> box = m_box;
    GuiCall::run([&] {
        const QList<QPushButton *> buttons = buttonsOf(box);
        exists = index >= 0 && index < buttons.size();
        if (exists)
            button = buttons.at(index);
    });
    if (!exists) {
        if (context())
            context()->throwError(
                QString::fromUtf8("找不到 MessageBox 按钮 %0").replace(QLatin1String("%0"), QString::number(index)));
        return;
    }
    m_owner->clickLater([button]() -> QWidget * { return button; });
    if (!m_owner->waitMessageBoxClosed() && context())
        context()->throwError(QString::fromUtf8("等待对话框关闭失败"));
}
