/*
 * Keeps process-wide state for the script's windows: the main form, the one MDI panel, the tray
 * icon, and lists of dialog and MDI forms. Every entry is held by QPointer, so a deleted object
 * reads as null, and the form lists drop such entries when read or removed from. Pages are opened
 * and selected through the panel's IMdiPanel interface. The script-facing calls first check
 * GuiThread::refuse and report a missing panel with a message box.
 */
#include "ui/pagemanager.h"

#include "core/guithread.h"
#include "ui/form.h"
#include "ui/qtmessagebox.h"
#include "ui/widget.h"

#include <QList>
#include <QPointer>
#include <QScriptEngine>

namespace {

// Guarded: a form or panel deleted by other means must not be reached later.
QPointer<Form> s_mainForm;
QPointer<Widget> s_mdiPanel;
QPointer<QObject> s_trayIcon;
QList<QPointer<Form>> s_dialogForms;
QList<QPointer<Form>> s_mdiForms;

// Null when no panel is registered, the panel was deleted, or it does not implement IMdiPanel.
IMdiPanel *mdi()
{
    return s_mdiPanel ? static_cast<IMdiPanel *>(s_mdiPanel->qt_metacast(IMdiPanel_iid)) : nullptr;
}

void reportNoMdiPanel()
{
    QtMessageBox::show(QString::fromUtf8("没有发现MDI容器"));
}

// A snapshot in list order that skips forms already deleted; the stored list is left as it is.
QList<Form *> liveForms(const QList<QPointer<Form>> &list)
{
    QList<Form *> forms;
    for (const QPointer<Form> &form : list) {
        if (form)
            forms.append(form);
    }
    return forms;
}

// Only the first matching entry goes, so a form registered twice stays listed once; null entries
// left by deleted forms are swept out at the same time.
void removeFirst(QList<QPointer<Form>> &list, Form *form)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i) == form) {
            list.removeAt(i);
            break;
        }
    }
    list.removeAll(QPointer<Form>());
}

} // namespace

PageManager::PageManager(QObject *parent)
    : QObject(parent)
{
}

// Answers false when refused off the GUI thread or when no panel exists.
QScriptValue PageManager::get_CurrentAction()
{
    if (GuiThread::refuse(QStringLiteral("PageManager.CurrentAction"), context()))
        return QScriptValue(false);
    IMdiPanel *panel = mdi();
    if (!panel) {
        reportNoMdiPanel();
        return QScriptValue(false);
    }
    return panel->currentAction();
}

void PageManager::setMainForm(Form *form)
{
    s_mainForm = form;
}

Form *PageManager::mainForm()
{
    return s_mainForm;
}

QWidget *PageManager::mainFormWindow()
{
    return s_mainForm ? s_mainForm->window() : nullptr;
}

void PageManager::setTrayIcon(QObject *trayIcon)
{
    s_trayIcon = trayIcon;
}

QObject *PageManager::trayIcon()
{
    return s_trayIcon;
}

// The pointer is cleared before the delete, so trayIcon() called while the icon is being destroyed
// already returns null.
void PageManager::deleteTrayIcon()
{
    if (!s_trayIcon)
        return;
    QObject *icon = s_trayIcon;
    s_trayIcon.clear();
    delete icon;
}

// The first panel keeps the slot; a second is refused with an error. Once the first is deleted its
// QPointer is null and a new one is accepted.
bool PageManager::registerMdiPanel(Widget *panel)
{
    if (s_mdiPanel) {
        QtMessageBox::error(QString::fromUtf8("MDI容器已经存在"));
        return false;
    }
    s_mdiPanel = panel;
    return true;
}

Widget *PageManager::mdiPanel()
{
    return s_mdiPanel;
}

void PageManager::showMdiPage(QWidget *page)
{
    IMdiPanel *panel = mdi();
    if (!panel) {
        reportNoMdiPanel();
        return;
    }
    panel->attachFormPage(page);
}

void PageManager::registerMdiForm(Form *form)
{
    s_mdiForms.append(form);
}

void PageManager::registerDialogForm(Form *form)
{
    s_dialogForms.append(form);
}

void PageManager::removeMdiForm(Form *form)
{
    removeFirst(s_mdiForms, form);
}

void PageManager::removeDialogForm(Form *form)
{
    removeFirst(s_dialogForms, form);
}

QList<Form *> PageManager::dialogForms()
{
    return liveForms(s_dialogForms);
}

QList<Form *> PageManager::mdiForms()
{
    return liveForms(s_mdiForms);
}

// Dialog forms are searched first, then MDI forms, then the main form; the first title match wins.
Form *PageManager::findFormByTitle(const QString &title)
{
    for (Form *form : dialogForms()) {
        if (form->get_Title() == title)
            return form;
    }
    for (Form *form : mdiForms()) {
        if (form->get_Title() == title)
            return form;
    }
    if (s_mainForm && s_mainForm->get_Title() == title)
        return s_mainForm;
    return nullptr;
}

void PageManager::closeDialogForms()
{
    // Walks a copy, so a change to the list while a form closes does not disturb the loop.
    const QList<QPointer<Form>> copy = s_dialogForms;
    for (const QPointer<Form> &form : copy) {
        if (form)
            form->close();
    }
}

void PageManager::closeMdiForms()
{
    const QList<QPointer<Form>> copy = s_mdiForms;
    for (const QPointer<Form> &form : copy) {
        if (!form)
            continue;
        // A form whose window belongs to its page is only dropped from the list; the page keeps
        // that window.
        if (form->ownsWindow())
            form->close();
        else
            removeMdiForm(form);
    }
}

// {b:2, a:1} gives ",a:1,b:2": QVariantMap iterates in key order, so the same params always give
// the same text, and an empty map gives an empty string.
QString PageManager::pageParamsText(const QVariantMap &pageParams)
{
    QString text;
    for (auto it = pageParams.constBegin(); it != pageParams.constEnd(); ++it)
        text += QStringLiteral(",%1:%2").arg(it.key(), it.value().toString());
    return text;
}

bool PageManager::showPage(const QString &url, const QString &actionType, const QVariantMap &pageParams)
{
    if (GuiThread::refuse(QStringLiteral("PageManager.showPage"), context()))
        return false;
    if (s_mainForm)
        s_mainForm->showNormal();
    IMdiPanel *panel = mdi();
    if (!panel) {
        reportNoMdiPanel();
        return false;
    }
    // For url "x", type "open" and {id:5} the key is "x/open,id:5". A page already open under it
    // is only selected and false is returned.
    const QString key = url + QLatin1Char('/') + actionType + pageParamsText(pageParams);
    const int index = panel->indexOfPage(key);
    if (index >= 0) {
        panel->set_SelectedIndex(index);
        return false;
    }
    QVariantMap pageData;
    pageData.insert(QStringLiteral("ActionTitle"), QStringLiteral("mdi"));
    pageData.insert(QStringLiteral("ActionUrl"), url);
    pageData.insert(QStringLiteral("ActionType"), actionType);
    pageData.insert(QStringLiteral("PageParams"), pageParams);
    return panel->openPage(pageData);
}

bool PageManager::showPage(const QString &url, const QString &actionType)
{
    return showPage(url, actionType, QVariantMap());
}

QScriptValue PageManager::showAction(const QString &url, const QString &actionType, const QVariantMap &pageParams)
{
    if (GuiThread::refuse(QStringLiteral("PageManager.showAction"), context()))
        return QScriptValue(false);
    IMdiPanel *panel = mdi();
    if (!panel) {
        reportNoMdiPanel();
        return QScriptValue(false);
    }
    // Matched by containment; with no match a page is opened and the panel's current action
    // afterwards is returned.
    const int index = panel->indexOfPageContaining(url);
    if (index < 0) {
        showPage(url, actionType, pageParams);
        return panel->currentAction();
    }
    // The found page's own action, by its exact name: another page whose
    // name merely contains the url must not answer for it.
    QScriptValue action = panel->actionOfPage(panel->pageNameAt(index));
    // A null or invalid action is returned without selecting the page.
    if (action.isNull() || !action.isValid())
        return action;
    // PageParams is kept out of enumeration and set only when the action has an engine.
    if (QScriptEngine *engine = action.engine())
        action.setProperty(
            QStringLiteral("PageParams"), engine->toScriptValue(pageParams), QScriptValue::SkipInEnumeration);
    panel->set_SelectedIndex(index);
    return action;
}

QScriptValue PageManager::showAction(const QString &url, const QString &actionType)
{
    return showAction(url, actionType, QVariantMap());
}
