#pragma once

#include "core/control.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

class QGridLayout;
class QKeyEvent;
class QLabel;
class QLayout;
class QMouseEvent;
class QTimer;
class Widget;

// Hung on every wrapped Qt object (user-data id 1) so that any widget leads
// back to the control that stands for it.
class ControlUserData : public QObjectUserData
{
public:
    explicit ControlUserData(Widget *control)
        : m_control(control)
    {
    }
    Widget *control() const { return m_control; }
    static Widget *controlOf(const QObject *object);

private:
    Widget *m_control;
};

// Implemented by the fading tooltip that shows a control's Hint. The tooltip
// is a control of its own; Widget finds this part through qt_metacast.
class IHintToolTip
{
public:
    virtual ~IHintToolTip() = default;
    virtual void fadeIn() = 0;
    virtual void fadeOut() = 0;
    virtual void deleteWindowLater() = 0;
};
#define IHintToolTip_iid "IHintToolTip"
Q_DECLARE_INTERFACE(IHintToolTip, IHintToolTip_iid)

// Base of every visual control: wraps one Qt widget (or another Qt object)
// and turns its Qt events into script events.
class Widget : public Control
{
    Q_OBJECT
    Q_PROPERTY(int HAlign READ get_HAlign WRITE set_HAlign)
    Q_PROPERTY(int VAlign READ get_VAlign WRITE set_VAlign)
    Q_PROPERTY(int Width READ get_Width WRITE set_Width)
    Q_PROPERTY(int Height READ get_Height WRITE set_Height)
    Q_PROPERTY(int CursorType READ get_CursorType WRITE set_CursorType)
    Q_PROPERTY(float Opacity READ get_Opacity WRITE set_Opacity)
    Q_PROPERTY(bool IsEnabled READ get_IsEnabled WRITE set_IsEnabled)
    Q_PROPERTY(bool IsVisible READ get_IsVisible WRITE set_IsVisible)
    Q_PROPERTY(bool IsTabStop READ get_IsTabStop WRITE set_IsTabStop)
    Q_PROPERTY(bool IsTabOnEnter READ get_IsTabOnEnter WRITE set_IsTabOnEnter)
    Q_PROPERTY(bool IsShiftModifier READ get_IsShiftModifier)
    Q_PROPERTY(bool IsCtrlModifier READ get_IsCtrlModifier)
    Q_PROPERTY(bool IsAltModifier READ get_IsAltModifier)
    Q_PROPERTY(QString Hint READ get_Hint WRITE set_Hint)
    Q_PROPERTY(QString DataField READ get_DataField WRITE set_DataField)
    Q_PROPERTY(QString TextColor READ get_TextColor WRITE set_TextColor)
    Q_PROPERTY(QString BackColor READ get_BackColor WRITE set_BackColor)
    Q_PROPERTY(QString BackImage READ get_BackImage WRITE set_BackImage)
    Q_PROPERTY(QString ReportField READ get_ReportField WRITE set_ReportField)
    Q_PROPERTY(QString Label READ get_Label WRITE set_Label)
    Q_PROPERTY(QVariant Tag READ get_Tag WRITE setTagFromScript)
    Q_PROPERTY(QVariant Value READ get_Value WRITE setValueFromScript)
    Q_PROPERTY(QScriptValue PopupMenu READ get_PopupMenu WRITE set_PopupMenu)
    Q_PROPERTY(QString ShortCut READ get_ShortCut WRITE set_ShortCut)
    Q_PROPERTY(QString LabelTextColor READ get_LabelTextColor WRITE set_LabelTextColor)
    Q_PROPERTY(QScriptValue Parent READ get_Parent WRITE set_Parent)
    Q_PROPERTY(QScriptValue Canvas READ get_Canvas)
public:
    Widget();
    ~Widget() override;

    virtual void set_Value(const QVariant &value);
    virtual QVariant get_Value();
    virtual void handleFormKey(int key);
    // What keeps the text the user is typing into the control (a grid's open
    // cell editor) from being saved, as Enter would refuse it: empty when
    // nothing does. Saves take such typing only when this is empty.
    virtual QString typingRefusal() const { return QString(); }
    // A save the user made takes what is typed into the control as the focus
    // leaving would, with the same events, while the keyboard stays in it.
    virtual void commitTyping() { }
    // The value as the last commit left it: what a save no key or click of
    // the user started stores while the user is still typing.
    virtual QVariant committedValue() { return get_Value(); }
    virtual int get_Width();
    virtual void set_Width(int width);
    virtual int get_Height();
    virtual void set_Height(int height);

    void setWidget(QObject *object);
    QWidget *widget() const { return m_widget; }
    // What a container's layout receives: the caption container when there is one.
    QWidget *outerWidget() const;
    bool isFocused() const { return m_focused; }
    bool storedEnabled() const { return m_enabled; }
    void handleMouseClick();
    bool raiseKeyDown(QKeyEvent *event);
    void raiseMousePress(QMouseEvent *event);
    void raiseMouseMove(QMouseEvent *event);
    void raiseMouseRelease(QMouseEvent *event);
    int backColorRed() const { return m_red; }
    int backColorGreen() const { return m_green; }
    int backColorBlue() const { return m_blue; }
    QTimer *clickTimer() const { return m_clickTimer; }
    // The id of the shortcut that ShortCut grabbed on the widget; 0 when none.
    int shortCutId() const { return m_shortCutId; }
    static void clearLayout(QLayout *layout);

    // The hint subsystem installs the tooltip maker; without one no tooltip shows.
    using HintToolTipFactory = Widget *(*)(Widget *target, const QString &text);
    static void setHintToolTipFactory(HintToolTipFactory factory);
    // The canvas subsystem installs the canvas maker for the Canvas property.
    using CanvasFactory = Control *(*)(QWidget *target);
    static void setCanvasFactory(CanvasFactory factory);

    int get_HAlign() const { return m_hAlign; }
    void set_HAlign(int value) { m_hAlign = value; }
    int get_VAlign() const { return m_vAlign; }
    void set_VAlign(int value) { m_vAlign = value; }
    int get_CursorType() const { return m_cursorType; }
    void set_CursorType(int value);
    float get_Opacity() const { return m_opacity; }
    void set_Opacity(float value);
    bool get_IsEnabled() const;
    void set_IsEnabled(bool value);
    bool get_IsVisible() const { return m_visible; }
    void set_IsVisible(bool value);
    bool get_IsTabStop() const { return m_tabStop; }
    void set_IsTabStop(bool value) { m_tabStop = value; }
    bool get_IsTabOnEnter() const { return m_tabOnEnter; }
    void set_IsTabOnEnter(bool value) { m_tabOnEnter = value; }
    bool get_IsShiftModifier() const;
    bool get_IsCtrlModifier() const;
    bool get_IsAltModifier() const;
    QString get_Hint() const { return m_hint; }
    void set_Hint(const QString &value) { m_hint = value; }
    QString get_DataField() const { return m_dataField; }
    void set_DataField(const QString &value) { m_dataField = value; }
    QString get_TextColor() const { return m_textColor; }
    void set_TextColor(const QString &value);
    QString get_BackColor() const { return m_backColor; }
    void set_BackColor(const QString &value);
    QString get_BackImage() const { return m_backImage; }
    void set_BackImage(const QString &value);
    QString get_ReportField() const { return m_reportField; }
    void set_ReportField(const QString &value) { m_reportField = value; }
    QString get_Label() const;
    void set_Label(const QString &value);
    QVariant get_Tag() const { return m_tag; }
    void set_Tag(const QVariant &value) { m_tag = value; }
    // What a script assigns: QtScript converted it on its own (see ScriptConversion).
    void setTagFromScript(const QVariant &value);
    void setValueFromScript(const QVariant &value);
    QScriptValue get_PopupMenu();
    void set_PopupMenu(const QScriptValue &value);
    QString get_ShortCut() const { return m_shortCut; }
    void set_ShortCut(const QString &value);
    QString get_LabelTextColor() const { return m_labelTextColor; }
    void set_LabelTextColor(const QString &value);
    QScriptValue get_Parent() const { return m_parent; }
    void set_Parent(const QScriptValue &value) { m_parent = value; }
    QScriptValue get_Canvas();

    // The script slot setProperty below would otherwise hide QObject's.
    using QObject::setProperty;

signals:
    void OnKeyDown(QScriptValue sender, QScriptValue e);
    void OnMenuPopup(QScriptValue sender);
    void OnMouseOver(QScriptValue sender);
    void OnMouseLeave(QScriptValue sender);
    void OnClick(QScriptValue sender);
    void OnDoubleClick(QScriptValue sender);
    void OnMouseMove(QScriptValue sender, QVariant pos);
    void OnMousePress(QScriptValue sender, QVariant pos);
    void OnMouseRelease(QScriptValue sender, QVariant pos);
    void OnShortCut(QScriptValue sender);

public slots:
    void focus();
    void clearFocus();
    void showPopupMenu();
    void setProperty(const QString &name, const QVariant &value);
    QVariant getProperty(const QString &name);
    void add_KeyDown(const QScriptValue &receiver, const QScriptValue &function);
    void remove_KeyDown(const QScriptValue &receiver, const QScriptValue &function);
    void add_MenuPopup(const QScriptValue &receiver, const QScriptValue &function);
    void remove_MenuPopup(const QScriptValue &receiver, const QScriptValue &function);
    void add_MouseOver(const QScriptValue &receiver, const QScriptValue &function);
    void remove_MouseOver(const QScriptValue &receiver, const QScriptValue &function);
    void add_MouseLeave(const QScriptValue &receiver, const QScriptValue &function);
    void remove_MouseLeave(const QScriptValue &receiver, const QScriptValue &function);
    void add_Click(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Click(const QScriptValue &receiver, const QScriptValue &function);
    void add_DoubleClick(const QScriptValue &receiver, const QScriptValue &function);
    void remove_DoubleClick(const QScriptValue &receiver, const QScriptValue &function);
    void add_MouseMove(const QScriptValue &receiver, const QScriptValue &function);
    void remove_MouseMove(const QScriptValue &receiver, const QScriptValue &function);
    void add_MousePress(const QScriptValue &receiver, const QScriptValue &function);
    void remove_MousePress(const QScriptValue &receiver, const QScriptValue &function);
    void add_MouseRelease(const QScriptValue &receiver, const QScriptValue &function);
    void remove_MouseRelease(const QScriptValue &receiver, const QScriptValue &function);
    void add_ShortCut(const QScriptValue &receiver, const QScriptValue &function);
    void remove_ShortCut(const QScriptValue &receiver, const QScriptValue &function);
    void add_Action(Widget *action);
    void remove_Action();

private slots:
    void raiseClickBySignal();
    void raiseLeaveEvent();
    void raiseEnterEvent();
    void raiseContextMenuPopup(const QPoint &pos);
    void popupPanelHide();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyStyleSheet();
    void applyVisibility();
    bool dropDownPanelUnderMouse();
    QWidget *popupMenuWidget() const;

    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    float m_opacity = 1.0f;
    QString m_dataField;
    QString m_hint;
    QString m_backColor = QLatin1String("");
    QString m_textColor = QLatin1String("");
    QString m_labelTextColor = QLatin1String("");
    QString m_backImage = QLatin1String("");
    QString m_reportField;
    bool m_tabStop = false;
    bool m_tabOnEnter = false;
    bool m_mouseEntered = false;
    bool m_focused = false;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_hasDoubleClick = false;
    QVariant m_value;
    QVariant m_tag;
    int m_hAlign = 0;
    int m_vAlign = 0;
    int m_cursorType = 0;
    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_captionContainer;
    QPointer<QLabel> m_captionLabel;
    ControlUserData *m_userData = nullptr;
    QTimer *m_hintTimer;
    QTimer *m_clickTimer;
    QPointer<Widget> m_hintToolTip;
    QPointer<Widget> m_popupMenu;
    QString m_shortCut;
    int m_shortCutId = 0;
    QScriptValue m_parent;
    QPointer<Control> m_canvas;
};

// A new plain widget without parent (pages of MDI forms, caption containers).
QWidget *createWidget();
