#pragma once

#include "core/control.h"
#include "ui/formsurface.h"
#include "ui/mainpanel.h"
#include "ui/widget.h"
#include "ui/windowfocus.h"

#include <QDialog>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QTimer>
#include <QVariantMap>

class QLayout;
class QPropertyAnimation;
class QPushButton;
class QWidget;

// The script's window object. Holds the main panel, a flat list of every
// control of the form, and the one window (main window, dialog or MDI page)
// it is shown in.
class Form : public Control, public IControlContainer, public IFormSurface
{
    Q_OBJECT
    Q_INTERFACES(IControlContainer IFormSurface)
    Q_PROPERTY(int Width READ get_Width WRITE set_Width)
    Q_PROPERTY(int Height READ get_Height WRITE set_Height)
    Q_PROPERTY(int Padding READ get_Padding WRITE set_Padding)
    Q_PROPERTY(int BorderRadius READ get_BorderRadius WRITE set_BorderRadius)
    Q_PROPERTY(int DraggableHeight READ get_DraggableHeight WRITE set_DraggableHeight)
    Q_PROPERTY(bool Actived READ get_Actived)
    Q_PROPERTY(bool FullWindow READ get_FullWindow WRITE set_FullWindow)
    Q_PROPERTY(bool FullScreen READ get_FullScreen WRITE set_FullScreen)
    Q_PROPERTY(bool FsStayOnTop READ get_FsStayOnTop WRITE set_FsStayOnTop)
    Q_PROPERTY(bool IsTipsForm READ get_IsTipsForm WRITE set_IsTipsForm)
    Q_PROPERTY(bool IsCustomFace READ get_IsCustomFace WRITE set_IsCustomFace)
    Q_PROPERTY(bool AllowMaximize READ get_AllowMaximize WRITE set_AllowMaximize)
    Q_PROPERTY(QString Title READ get_Title WRITE set_Title)
    Q_PROPERTY(QString Icon READ get_Icon WRITE set_Icon)
    Q_PROPERTY(QString BackImage READ get_BackImage WRITE set_BackImage)
    Q_PROPERTY(double Opacity READ get_Opacity WRITE set_Opacity)
    Q_PROPERTY(QVariantMap DataSource READ get_DataSource WRITE set_DataSource)
    Q_PROPERTY(QScriptValue Controls READ get_Controls)
    Q_PROPERTY(bool IsMessageForm READ get_IsMessageForm WRITE set_IsMessageForm)
public:
    Form();
    ~Form() override;

    void initialize() override;
    ControlCollection *controls() override { return m_controls; }
    ControlCollection *formControls() override { return m_controls; }

    Control *mainPanel() const { return m_mainPanel; }
    // The panels' floor makes the main panel; without a maker a form has none.
    using MainPanelMaker = Control *(*)();
    static void setMainPanelMaker(MainPanelMaker maker);
    QLayout *mainPanelLayout() const override;
    QWidget *window() const override { return m_window; }
    QMainWindow *mainWindow() const { return m_mainWindow; }
    QDialog *dialog() const { return m_dialog; }
    QWidget *pageWidget() const { return m_pageWidget; }
    bool ownsWindow() const { return m_ownsWindow; }
    void setOwnsWindow(bool value) override { m_ownsWindow = value; }
    bool isClosing() const { return m_closing; }
    bool isFullWindowActive() const { return m_fullWindowActive; }

    void registerControls(ControlCollection *controls, bool initialize);
    void registerAddedControl(Control *control) override;
    void unregisterControl(Control *control);
    void unregisterControls(ControlCollection *controls) override;
    void initializeControls();
    void rebuildControlList() override;
    Control *mainPanelControl() const override;
    void setKeyWidget(int key, Widget *widget);
    void raiseChange();
    // True when a control had been focused by the script and got the focus.
    bool restoreFocus();
    void createMdiWindow() override;

    int get_Width() const;
    void set_Width(int value);
    int get_Height() const;
    void set_Height(int value);
    int get_Padding() const { return m_padding; }
    void set_Padding(int value) { m_padding = value; }
    int get_BorderRadius() const { return m_borderRadius; }
    void set_BorderRadius(int value) { m_borderRadius = value; }
    int get_DraggableHeight() const { return m_draggableHeight; }
    void set_DraggableHeight(int value) { m_draggableHeight = value; }
    bool get_Actived() const;
    bool get_FullWindow() const { return m_fullWindowActive; }
    void set_FullWindow(bool value) { m_fullWindow = value; }
    bool get_FullScreen() const { return m_fullScreen; }
    void set_FullScreen(bool value) { m_fullScreen = value; }
    bool get_FsStayOnTop() const { return m_stayOnTop; }
    void set_FsStayOnTop(bool value) { m_stayOnTop = value; }
    bool get_IsTipsForm() const { return m_tipsForm; }
    void set_IsTipsForm(bool value) { m_tipsForm = value; }
    bool get_IsCustomFace() const { return m_customFace; }
    void set_IsCustomFace(bool value) { m_customFace = value; }
    bool get_AllowMaximize() const { return m_allowMaximize; }
    void set_AllowMaximize(bool value) { m_allowMaximize = value; }
    QString get_Title() const { return m_title; }
    void set_Title(const QString &value);
    QString get_Icon() const { return m_icon; }
    void set_Icon(const QString &value) { m_icon = value; }
    QString get_BackImage() const { return m_backImage; }
    void set_BackImage(const QString &value);
    double get_Opacity() const { return m_opacity; }
    void set_Opacity(double value) { m_opacity = value; }
    QVariantMap get_DataSource() const { return m_dataSource; }
    void set_DataSource(const QVariantMap &value);
    QScriptValue get_Controls();
    bool get_IsMessageForm() const { return m_messageForm; }
    void set_IsMessageForm(bool value) { m_messageForm = value; }

signals:
    void OnWheel(QScriptValue sender, int delta);
    void OnClosing(QScriptValue sender, QScriptValue e);
    void OnActivate(QScriptValue sender);
    void OnResize(QScriptValue sender);
    void OnDeactivate(QScriptValue sender);
    void OnChange(QScriptValue sender);
    void OnDestroyed();
    void OnSystemTrayIconChange(QScriptValue sender);
    void OnAddTipsForm();
    void OnShowhideTipsForms();
    void OnTipsFormMoveFinish(QScriptValue sender);

public slots:
    void showModal();
    void showMDI();
    void showModaless();
    void showTray();
    void showNormal();
    void changeState();
    void minimize();
    void receiveMessage();
    void dealMessage();
    void focusNextControl();
    void initSkin(const QString &filename);
    void addControl(Widget *control);
    void addMenu(Widget *value);
    void showBottom(Widget *trayIcon);
    void showhideTipsForms(bool show);
    void moveTipsForm(int order, int tipheight, int tipLeft, int tipTop, int tipSpacing, int orientation);
    void stayonTop(bool istop);
    bool close();
    void raiseForm();
    bool isFormVisible();
    QVariantMap saveData();
    QScriptValue getControl(const QString &name, bool isNullReturn);
    QScriptValue getControl(const QString &name);
    void add_Wheel(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Wheel(const QScriptValue &receiver, const QScriptValue &function);
    void add_Closing(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Closing(const QScriptValue &receiver, const QScriptValue &function);
    void add_Resized(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Resized(const QScriptValue &receiver, const QScriptValue &function);
    void add_Activate(const QScriptValue &receiver, const QScriptValue &function);
    void add_Deactivate(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Activate(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Deactivate(const QScriptValue &receiver, const QScriptValue &function);
    void add_Change(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Change(const QScriptValue &receiver, const QScriptValue &function);
    void add_SystemTrayIconChange(const QScriptValue &receiver, const QScriptValue &function);
    void remove_SystemTrayIconChange(const QScriptValue &receiver, const QScriptValue &function);
    void flowUp(int width, int height, int time);
    int getLastInputTimeSpan();
    QVariantMap getTipsPosition();
    void setTipsPosition(const QVariantMap &pos);
    void add_TipsFormMoveFinish(const QScriptValue &receiver, const QScriptValue &function);
    void remove_TipsFormMoveFinish(const QScriptValue &receiver, const QScriptValue &function);

private slots:
    void desktopAreaResized(int screen);
    void updateSystemTrayIcon();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    IMainPanel *mainPanelPart() const;
    void applyDataSource();
    bool requiredCheckFails(Widget *edit, const QVariant &value);
    // Shows why a field's typing stops the save, unless it was shown already
    // and the user has pressed no key or button since.
    void tellRefusal(Widget *widget, const QString &refusal);
    void prepareWindow(QWidget *window);
    void buildControls();
    void enterFullWindow();
    void enterFullScreen();
    void leaveFullWindow();
    // Clears the full mode and shows the window normally again, at the
    // geometry and with the frame it had.
    void leaveFullMode(const QRect &geometry);
    void setFullMode(bool active, bool wholeScreen);
    QRect fullModeArea() const;
    bool maximizedByWindowManager() const;
    void focusFirstControl();
    QSize openingSize(QWidget *window) const;
    void watchControl(Control *control);
    bool raiseClosing();
    bool handleMouse(QEvent *event);
    void applyMask();

    bool m_ownsWindow = true;
    int m_width = 500;
    int m_height = 300;
    int m_padding = 1;
    int m_borderRadius = 0;
    int m_draggableHeight = 80;
    bool m_closing = false;
    bool m_hasMenus = false;
    bool m_customFace = false;
    bool m_fullWindow = false;
    bool m_fullScreen = false;
    bool m_hasDataSource = false;
    bool m_dragging = false;
    bool m_fullWindowActive = false;
    // The full mode active is full screen rather than full window.
    bool m_fullScreenActive = false;
    // The window's flags before full screen made it frameless.
    Qt::WindowFlags m_flagsBeforeFullScreen;
    bool m_allowMaximize = true;
    bool m_stayOnTop = false;
    bool m_tipsForm = false;
    QString m_title;
    QString m_icon = QLatin1String("");
    QString m_backImage;
    QPointer<QWidget> m_window;
    QPointer<QMainWindow> m_mainWindow;
    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_pageWidget;
    QPoint m_dragOffset;
    QVariantMap m_dataSource;
    QMap<int, QPointer<Widget>> m_keyMap;
    QPointer<Control> m_mainPanel;
    ControlCollection *m_controls;
    QRect m_savedGeometry;
    QList<QPointer<Widget>> m_menus;
    QTimer m_trayTimer;
    double m_opacity = 1.0;
    QRect m_tipsPressRect;
    bool m_messageForm = false;
    bool m_trayTimerConnected = false;
    QSet<const QObject *> m_watched;
    QPointer<QPropertyAnimation> m_flowAnimation;
    // The last refusal of a save that was shown: a timer's saves tell one
    // refusal once, not at every tick.
    struct ToldRefusal
    {
        QPointer<Widget> widget;
        QString reason;
        QString text;
        quint64 presses = 0;
    } m_told;
    // The window and control that had the keyboard when this form's window
    // last showed; they get it back when the window hides while it has it.
    WindowFocus m_opener;
    // A tips form or one sliding up in a corner tells something without
    // taking the keyboard from whoever is typing.
    bool m_showWithoutKeyboard = false;
    // The window is the active one; kept while it hides.
    bool m_hasKeyboard = false;
    // Shown and not yet active: the control the handlers of OnActivate and
    // the script chose since gets the focus again as X first activates the
    // window, which with no window manager may come after others took it.
    bool m_focusOnActivate = false;
};
