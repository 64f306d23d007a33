#include "grid/openingdoubleclick.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>

OpeningDoubleClick::OpeningDoubleClick(QLineEdit *editor)
    : QObject(editor)
{
    m_opened.start();
}

void OpeningDoubleClick::watch(QLineEdit *editor)
{
    if (editor)
        editor->installEventFilter(new OpeningDoubleClick(editor));
}

bool OpeningDoubleClick::eventFilter(QObject *watched, QEvent *event)
{
    auto *editor = qobject_cast<QLineEdit *>(watched);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
        // Typing began: any double click from here on is the user's within the text.
        deleteLater();
        break;
    case QEvent::MouseButtonDblClick:
        deleteLater();
        // Its first click came before the editor was there, within the
        // double-click time of the second.
        if (editor && m_opened.elapsed() <= QApplication::doubleClickInterval()) {
            editor->selectAll();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}
