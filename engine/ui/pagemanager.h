#pragma once

#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QString>
#include <QVariantMap>

class Form;
class QWidget;
class Widget;

// Implemented by the MDI page panel; the page manager finds this part of the
// registered panel control through qt_metacast.
class IMdiPanel
{
public:
    virtual ~IMdiPanel() = default;
    virtual void attachFormPage(QWidget *page) = 0;
    virtual int indexOfPage(const QString &key) = 0;
    virtual int indexOfPageContaining(const QString &text) = 0;
    virtual void set_SelectedIndex(int index) = 0;
    // False when the action failed to load or run; the error is reported.
    virtual bool openPage(const QVariantMap &pageData) = 0;
    // The name under which the action of the page at the index is stored.
    virtual QString pageNameAt(int index) = 0;
    virtual QScriptValue actionOfPage(const QString &text) = 0;
    virtual QScriptValue currentAction() = 0;
};
#define IMdiPanel_iid "IMdiPanel"
Q_DECLARE_INTERFACE(IMdiPanel, IMdiPanel_iid)

// The process-wide registry of shown forms and the script's way to open
// pages in the MDI panel (global "PageManager", one object per engine).
class PageManager : public QObject, protected QScriptable
{
    Q_OBJECT
    Q_PROPERTY(QScriptValue CurrentAction READ get_CurrentAction)
public:
    explicit PageManager(QObject *parent = nullptr);

    QScriptValue get_CurrentAction();

    static void setMainForm(Form *form);
    static Form *mainForm();
    // The main form's window, for callers that must not reach the form class.
    static QWidget *mainFormWindow();
    static void setTrayIcon(QObject *trayIcon);
    static QObject *trayIcon();
    static void deleteTrayIcon();
    static bool registerMdiPanel(Widget *panel);
    static Widget *mdiPanel();
    static void showMdiPage(QWidget *page);
    static void registerMdiForm(Form *form);
    static void registerDialogForm(Form *form);
    static void removeMdiForm(Form *form);
    static void removeDialogForm(Form *form);
    static QList<Form *> dialogForms();
    static QList<Form *> mdiForms();
    static Form *findFormByTitle(const QString &title);
    static void closeDialogForms();
    static void closeMdiForms();
    // The parameter part of a page key: ",key:value" per entry, in key order.
    static QString pageParamsText(const QVariantMap &pageParams);

public slots:
    bool showPage(const QString &url, const QString &actionType, const QVariantMap &pageParams);
    bool showPage(const QString &url, const QString &actionType);
    QScriptValue showAction(const QString &url, const QString &actionType, const QVariantMap &pageParams);
    QScriptValue showAction(const QString &url, const QString &actionType);
};
