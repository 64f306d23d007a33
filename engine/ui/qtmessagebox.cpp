#include "ui/qtmessagebox.h"

#include "ui/messagewidget.h"

#include <QApplication>
#include <QPointer>
#include <QThread>

namespace {

bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Created on the GUI thread on first need and never destroyed.
MessageWidget *messageWindow()
{
    static QPointer<MessageWidget> window;
    if (!window && qobject_cast<QApplication *>(QCoreApplication::instance()))
        window = new MessageWidget;
    return window;
}

// A script worker may reach the message box too; the window is only touched on
// the GUI thread, and the worker waits there for the answer like any caller.
int runMessage(const QString &text, MessageWidget::Buttons buttons)
{
    if (onGuiThread()) {
        MessageWidget *window = messageWindow();
        return window ? window->exec(text, buttons) : -1;
    }
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return -1;
    int result = -1;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            if (MessageWidget *window = messageWindow())
                result = window->exec(text, buttons);
        },
        Qt::BlockingQueuedConnection);
    return result;
}

} // namespace

QtMessageBox::QtMessageBox(QObject *parent)
    : QObject(parent)
{
    if (onGuiThread())
        messageWindow();
}

void QtMessageBox::show(const QString &text)
{
    runMessage(text, MessageWidget::OkButton);
}

bool QtMessageBox::confirm(const QString &text)
{
    return runMessage(text, MessageWidget::YesNoButtons) == 1;
}

void QtMessageBox::error(const QString &text)
{
    runMessage(text, MessageWidget::OkButton);
}
