#include "ui/dialogwindow.h"

#include <QKeyEvent>

DialogWindow::DialogWindow(QWidget *parent)
    : QDialog(parent)
{
}

void DialogWindow::keyPressEvent(QKeyEvent *event)
{
    // A field passes Return on after it has moved the focus; here it ends.
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
