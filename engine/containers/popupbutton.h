#pragma once

#include "controls/button.h"

#include <QPointer>

#include "containers/vpanel.h"
#include "ui/qdropdownpanel.h"

// A push button that opens a content (a form or a panel) in a drop-down
// frame below itself, on a click or when the mouse rests on it.
class PopupButton : public Button
{
    Q_OBJECT
    Q_PROPERTY(QScriptValue PopupContent READ get_PopupContent WRITE set_PopupContent)
    Q_PROPERTY(int PopupMode READ get_PopupMode WRITE set_PopupMode)
    Q_PROPERTY(bool IsPopupVisible READ get_IsPopupVisible)
    Q_PROPERTY(bool AcceptDrag READ get_AcceptDrag WRITE set_AcceptDrag)
public:
    PopupButton();
    ~PopupButton() override;

    void initialize() override;
    bool initializeChildren(Control *container) override;

    QDropDownPanel *frame() const { return m_frame; }
    QScriptValue get_PopupContent() const { return m_content; }
    void set_PopupContent(const QScriptValue &value);
    int get_PopupMode() const { return m_mode; }
    void set_PopupMode(int value) { m_mode = value; }
    bool get_IsPopupVisible() const;
    bool get_AcceptDrag() const { return m_acceptDrag; }
    void set_AcceptDrag(bool value) { m_acceptDrag = value; }
    void showPopup();

signals:
    void OnLostFocus(QScriptValue sender);

public slots:
    void hidePopup();

private slots:
    void onLeavePopup(QObject *obj);
    void onNotPressedPopup(QObject *obj);
    void leavePopup(QObject *obj);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Space, a mnemonic or a dialog's default-button path: as a click.
    void pushButtonClicked() override;

private:
    void buildFrame();
    bool installContent();
    // A click, Return or shortcut: closes an open popup, else clicks and opens.
    void toggleByClick();

    QPointer<QDropDownPanel> m_frame;
    QPointer<VPanel> m_contentPanel;
    QPointer<Control> m_installed;
    QScriptValue m_content;
    bool m_deleteOnHide = true;
    bool m_acceptDrag = false;
    int m_mode = 1;
};
