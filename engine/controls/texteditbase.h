#pragma once

#include "controls/editbase.h"

#include <QPointer>

// Base of the text-like editors: the Text, MaxLength, IsReadOnly, Required
// and Watermark properties, the text events and the rule that a change is
// committed when the focus leaves with a text that differs from the last
// committed one.
class TextEditBase : public EditBase
{
    Q_OBJECT
    Q_PROPERTY(int MaxLength READ get_MaxLength WRITE set_MaxLength)
    Q_PROPERTY(bool IsReadOnly READ get_IsReadOnly WRITE set_IsReadOnly)
    Q_PROPERTY(bool Required READ get_Required WRITE set_Required)
    Q_PROPERTY(QString Watermark READ get_Watermark WRITE set_Watermark)
    Q_PROPERTY(QString Text READ get_Text WRITE set_Text)
public:
    TextEditBase();
    ~TextEditBase() override;

    void set_Value(const QVariant &value) override = 0;
    QVariant get_Value() override = 0;

    virtual QString get_Text() = 0;
    virtual void set_Text(const QString &text) = 0;
    virtual bool get_IsReadOnly();
    virtual void set_IsReadOnly(bool value);
    virtual int get_MaxLength();
    virtual void set_MaxLength(int value);

    bool get_Required() const { return m_required; }
    void set_Required(bool value) { m_required = value; }
    QString get_Watermark() const { return m_watermark; }
    void set_Watermark(const QString &value);

    void commitTyping() override;

    QWidget *editWidget() const { return m_editWidget; }
    bool isContextMenuOpen() const { return m_contextMenuOpen; }

signals:
    void OnChange(QScriptValue sender);
    void OnTextChanged(QScriptValue sender);
    void OnKeyPress(QScriptValue sender, QScriptValue e);
    void OnGotFocus(QScriptValue sender);
    void OnLostFocus(QScriptValue sender);
    void OnFocusIn();
    void OnFocusOut();

public slots:
    void add_Change(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Change(const QScriptValue &receiver, const QScriptValue &function);
    void add_TextChanged(const QScriptValue &receiver, const QScriptValue &function);
    void remove_TextChanged(const QScriptValue &receiver, const QScriptValue &function);
    void add_KeyPress(const QScriptValue &receiver, const QScriptValue &function);
    void remove_KeyPress(const QScriptValue &receiver, const QScriptValue &function);
    void add_GotFocus(const QScriptValue &receiver, const QScriptValue &function);
    void remove_GotFocus(const QScriptValue &receiver, const QScriptValue &function);
    void add_LostFocus(const QScriptValue &receiver, const QScriptValue &function);
    void remove_LostFocus(const QScriptValue &receiver, const QScriptValue &function);
    void selectAll();

protected slots:
    void add_Watermark();
    void remove_Watermark();
    void raiseChange();
    void raiseTextChanged();
    void raiseGotFocus();
    void raiseLostFocus();
    void raiseContextMenuPopup(const QPoint &pos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

    void setEditWidget(QWidget *widget);
    // Grey level of the edit's text: 120 while the watermark shows, 0 otherwise.
    void setTextShade(int level);
    // The shared value operations of the editors whose value is their text.
    void setValueFromText(const QVariant &value);
    QVariant valueAsText();

    bool isWatermarkEnabled() const { return m_watermarkEnabled; }
    bool isWatermarkShown() const { return m_watermarkShown; }
    void setWatermarkShown(bool value) { m_watermarkShown = value; }
    bool textEventsEnabled() const { return m_textEvents; }
    QString committedText() const { return m_committedText; }
    void setCommittedText(const QString &text) { m_committedText = text; }
    bool storedReadOnly() const { return m_readOnly; }
    int storedMaxLength() const { return m_maxLength; }
    // Called as the keyboard leaves `editor` with typing the field refuses:
    // a click elsewhere in the window that took it goes nowhere, and the
    // keyboard comes back with the typing, as a grid cell's click door does.
    void holdClickWhileRefused(QWidget *editor);

private:
    void writeWatermark();
    void clearShownWatermark();
    void commitOnFocusOut();

    QPointer<QWidget> m_editWidget;
    bool m_readOnly = false;
    bool m_watermarkShown = false;
    bool m_watermarkEnabled = false;
    bool m_textEvents = true;
    bool m_required = false;
    bool m_contextMenuOpen = false;
    QString m_watermark = QLatin1String("");
    QString m_committedText = QLatin1String("");
    // 9999999999 cut to 32 bits: what editors that only store the length report.
    int m_maxLength = 1410065407;
};
