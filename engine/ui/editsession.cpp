/*
 * Holds a click that took the keyboard from an editor until its decision is made. holdClick stores
 * the editor and the callbacks in the application-owned instance, which filters every event. The
 * next press either goes through when the typing is taken, or refocuses the editor and swallows
 * the rest of the click when it is refused.
 */
#include "ui/editsession.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

EditSession *EditSession::instance()
{
    // The application owns it: gone with the application, never dangling.
    static QPointer<EditSession> session;
    if (!session && qApp) {
        session = new EditSession;
        session->setParent(qApp);
        qApp->installEventFilter(session);
    }
    return session;
}

bool EditSession::holdClick(QWidget *editor, Decision decide, Taken taken)
{
    QWidget *focus = QApplication::focusWidget();
    // With no button held, no focus, or focus in another window, the keyboard left some other way:
    // the result is false and nothing is held. A new call replaces an earlier held click.
    if (QApplication::mouseButtons() == Qt::NoButton || !focus || focus->window() != editor->window())
        return false;
    EditSession *session = instance();
    if (!session)
        return false;
    session->m_editor = editor;
    session->m_decide = std::move(decide);
    session->m_taken = std::move(taken);
    session->m_swallowing = false;
    return true;
}

bool EditSession::eventFilter(QObject *, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (m_swallowing) {
        if (type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonPress
            || type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove) {
            if (type == QEvent::MouseButtonRelease && QApplication::mouseButtons() == Qt::NoButton)
                m_swallowing = false;
            return true;
        }
        return false;
    }
    if (!m_editor || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick))
        return false;
    // The press whose focus change left the editor: it is decided now,
    // before it reaches what it was meant for.
    const QPointer<QWidget> editor = m_editor;
    // The state is cleared before the callbacks run, so a callback that holds a new click does not
    // have it wiped afterwards.
    const Decision decide = std::move(m_decide);
    const Taken taken = std::move(m_taken);
    m_editor = nullptr;
    m_decide = nullptr;
    m_taken = nullptr;
    // A missing Decision counts as taken.
    if (!decide || decide()) {
        if (editor && taken)
            taken();
        return false;
    }
    if (editor)
        editor->setFocus(Qt::OtherFocusReason);
    // Swallowing lasts only while a button is still down, and ends at the release that leaves no
    // button held.
    m_swallowing = QApplication::mouseButtons() != Qt::NoButton;
    return true;
}
