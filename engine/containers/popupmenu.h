/*
 * Declares the scriptable popup menu: the QMenu it wraps is the widget shown, and its show and
 * hide notices reach scripts as OnMenuShow and OnMenuHide, each carrying this menu's script value.
 */
#pragma once

#include "ui/widget.h"

#include <QPointer>

#include <QMenu>

// A context or drop-down menu: actions, sub-menus and separators.
class PopupMenu : public Widget
{
    Q_OBJECT
    Q_PROPERTY(QString Title READ get_Title WRITE set_Title)
public:
    PopupMenu();
    ~PopupMenu() override;

    QMenu *menu() const { return m_menu; }
    QString get_Title() const;
    void set_Title(const QString &value);

signals:
    void OnMenuShow(QScriptValue sender);
    void OnMenuHide(QScriptValue sender);

public slots:
    void addAction(Widget *action);
    void addMenu(PopupMenu *menu);
    void addSeparator();
    void clear();
    void add_Activate(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Activate(const QScriptValue &receiver, const QScriptValue &function);
    void add_Hide(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Hide(const QScriptValue &receiver, const QScriptValue &function);

private slots:
    void raiseMenuShowSignal();
    void raiseMenuHideSignal();

private:
    // A QPointer, so it reads null once the menu is deleted; the title accessors and the add and
    // clear slots test it before use.
    QPointer<QMenu> m_menu;
};
