#pragma once

#include "containers/toolpanelbase.h"

#include <QPointer>

class ControlCollection;
class GeneralPanel;
#include "ui/qdropdownpanel.h"
class VPanel;

// True when content is owner or holds it somewhere below: put into a window
// or panel of owner's, it would become its own ancestor.
bool contentHoldsOwner(Control *content, Control *owner);

// Puts the control a script value wraps into a floating window's panel: a
// form by its main panel (the form's Qt parent becomes formParent), any other
// control after its children (initialised through initializer). Returns the
// installed control, or null when the value holds none or holds initializer.
Control *installPopupContent(const QScriptValue &content, GeneralPanel *panel, Control *initializer,
    QObject *formParent, QObject *controlParent, ControlCollection **formControls);
// Takes an installed content back out of its floating window before the
// window goes, so that a content the script still holds survives it.
void releasePopupContent(Control *content, GeneralPanel *panel);

// A content (a form or any control) shown in a drop-down frame at a point,
// beside a target control or in the middle of the screen.
class Popup : public ToolPanelBase
{
    Q_OBJECT
    Q_PROPERTY(QScriptValue Content READ get_Content WRITE set_Content)
    Q_PROPERTY(bool IsModal READ get_IsModal WRITE set_IsModal)
    Q_PROPERTY(bool AllowHide READ get_AllowHide WRITE set_AllowHide)
    Q_PROPERTY(float Opacity READ get_Opacity WRITE set_Opacity)
    Q_PROPERTY(bool IsHideDelete READ get_IsHideDelete WRITE set_IsHideDelete)
    Q_PROPERTY(bool IsTopLevel READ get_IsTopLevel WRITE set_IsTopLevel)
    Q_PROPERTY(bool AcceptDrag READ get_AcceptDrag WRITE set_AcceptDrag)
    Q_PROPERTY(int Padding READ get_Padding WRITE set_Padding)
    Q_PROPERTY(bool Transparent READ get_Transparent WRITE set_Transparent)
    Q_PROPERTY(bool Transparentgradient READ get_Transparentgradient WRITE set_Transparentgradient)
public:
    Popup();
    ~Popup() override;

    static void setHideDeleteEnabled(bool enabled) { setPopupHideDeleteEnabled(enabled); }
    VPanel *innerPanel() const { return m_innerPanel; }
    QDropDownPanel *frame() const { return m_frame; }

    // Never assigned, the content reads as null: an invalid value must not reach scripts.
    QScriptValue get_Content() const { return m_content.isValid() ? m_content : QScriptValue(QScriptValue::NullValue); }
    void set_Content(const QScriptValue &value);
    bool get_IsModal() const { return m_modal; }
    void set_IsModal(bool value) { m_modal = value; }
    bool get_AllowHide() const { return m_allowHide; }
    void set_AllowHide(bool value) { m_allowHide = value; }
    bool get_IsHideDelete() const { return m_hideDelete; }
    void set_IsHideDelete(bool value) { m_hideDelete = value; }
    bool get_IsTopLevel() const { return m_topLevel; }
    void set_IsTopLevel(bool value) { m_topLevel = value; }
    bool get_AcceptDrag() const { return m_acceptDrag; }
    void set_AcceptDrag(bool value) { m_acceptDrag = value; }
    int get_Padding() const { return m_padding; }
    void set_Padding(int value);
    bool get_Transparent() const { return m_transparent; }
    void set_Transparent(bool value) { m_transparent = value; }
    bool get_Transparentgradient() const { return m_transparentGradient; }
    void set_Transparentgradient(bool value) { m_transparentGradient = value; }

    // The frame's top-left corner beside a reference rectangle (screen pixels)
    // for a frame of the given size.
    QPoint placeBeside(const QRect &reference, const QSize &size);

signals:
    void OnClose(QScriptValue sender);
    void OnActivate(QScriptValue sender);
    void OnWheel(QScriptValue sender, int delta);

public slots:
    bool decorateWindow() override { return true; }
    bool popupAt(Widget *target);
    bool popupAt(int x, int y, bool inScreen);
    bool popupAt(int x, int y);
    bool popupAt();
    void hide();
    void show();
    void add_Close(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Close(const QScriptValue &receiver, const QScriptValue &function);
    void add_Activate(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Activate(const QScriptValue &receiver, const QScriptValue &function);
    void add_Wheel(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Wheel(const QScriptValue &receiver, const QScriptValue &function);
    void move(int x, int y, int timer);
    void move(int x, int y);
    void opacityMoving(float smaller, float bigger, int timer);
    void opacityMoving(float smaller, float bigger);

private slots:
    void onNotPressedPopup(QObject *obj);
    void onDel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildFrame(QWidget *parent);
    void focusContent();

    int m_offset = 0;
    bool m_acceptDrag = false;
    bool m_modal = false;
    bool m_allowHide = true;
    bool m_hideDelete = true;
    bool m_topLevel = false;
    VPanel *m_innerPanel;
    QScriptValue m_content;
    QPointer<QDropDownPanel> m_frame;
    QPointer<Control> m_installed;
    ControlCollection *m_contentControls = nullptr;
    int m_placement = 0;
    int m_padding = 10;
    bool m_transparent = false;
    bool m_transparentGradient = false;
};
