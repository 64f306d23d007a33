#include "containers/popupmenu.h"

#include <QAction>
#include <QMenu>

PopupMenu::PopupMenu()
{
    m_menu = new QMenu;
    setWidget(m_menu);
    connect(m_menu, SIGNAL(aboutToShow()), this, SLOT(raiseMenuShowSignal()));
    connect(m_menu, SIGNAL(aboutToHide()), this, SLOT(raiseMenuHideSignal()));
}

PopupMenu::~PopupMenu()
{
    // The control is the menu's child. A menu being deleted has already taken
    // the control out of its child list, and deletes it: no second delete then.
    // Such a menu is no longer a QMenu, so it is not reached through m_menu
    // before its child list shows it whole.
    QObject *owner = parent();
    if (!owner || !owner->children().contains(this))
        return;
    auto *menu = qobject_cast<QMenu *>(owner);
    if (menu && menu == m_menu) {
        m_menu.clear();
        setParent(nullptr);
        delete menu;
    }
}

QString PopupMenu::get_Title() const
{
    return m_menu ? m_menu->title() : QString();
}

void PopupMenu::set_Title(const QString &value)
{
    if (m_menu)
        m_menu->setTitle(value);
}

void PopupMenu::addAction(Widget *action)
{
    if (!m_menu || !action || !action->qt_metacast("Action"))
        return;
    auto *qaction = qobject_cast<QAction *>(action->wrappedObject());
    if (!qaction)
        return;
    action->setParent(m_menu);
    m_menu->addAction(qaction);
}

void PopupMenu::addMenu(PopupMenu *menu)
{
    if (!m_menu || !menu || !menu->menu() || menu == this)
        return;
    QMenu *sub = menu->menu();
    // A menu that holds this one already would become its own ancestor.
    for (QObject *ancestor = m_menu; ancestor; ancestor = ancestor->parent()) {
        if (ancestor == sub)
            return;
    }
    // The sub-menu's window, with its control as its child, goes with this
    // menu; freed on its own, it still takes its control along.
    sub->setParent(m_menu, sub->windowFlags());
    m_menu->addMenu(sub);
}

void PopupMenu::addSeparator()
{
    if (m_menu)
        m_menu->addSeparator();
}

void PopupMenu::clear()
{
    if (m_menu)
        m_menu->clear();
}

VESK_SCRIPT_EVENT(PopupMenu, Activate, OnMenuShow(QScriptValue))
VESK_SCRIPT_EVENT(PopupMenu, Hide, OnMenuHide(QScriptValue))

void PopupMenu::raiseMenuShowSignal()
{
    emit OnMenuShow(scriptValue());
}

void PopupMenu::raiseMenuHideSignal()
{
    emit OnMenuHide(scriptValue());
}
