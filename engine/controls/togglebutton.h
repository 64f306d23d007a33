/*
 * Declares the base of the two-state controls. A derived control hands its concrete button to
 * setButton; after that, IsChecked, Text and Icon read and write that button, and its toggled
 * signal drives raiseChange. Value maps to IsChecked, so a form can fill and collect the control
 * as a bool.
 */
#pragma once

#include "controls/editbase.h"

class QAbstractButton;

// Common base of the two-state controls: a form fills it from a bool and
// collects its checked state.
class ToggleButton : public EditBase
{
    Q_OBJECT
    Q_PROPERTY(bool IsChecked READ get_IsChecked WRITE set_IsChecked)
    Q_PROPERTY(QString Text READ get_Text WRITE set_Text)
    Q_PROPERTY(QString Icon READ get_Icon WRITE set_Icon)
public:
    ToggleButton();
    ~ToggleButton() override;

    void set_Value(const QVariant &value) override;
    QVariant get_Value() override;

    bool get_IsChecked() const;
    void set_IsChecked(bool value);
    QString get_Text() const;
    void set_Text(const QString &value);
    QString get_Icon() const { return m_icon; }
    void set_Icon(const QString &value);

    QAbstractButton *button() const { return m_button; }

signals:
    void OnChange(QScriptValue sender);

public slots:
    void add_Change(const QScriptValue &receiver, const QScriptValue &function);
    void remove_Change(const QScriptValue &receiver, const QScriptValue &function);

protected:
    // Until this is called, m_button is null: the getters return false or an empty string, and the
    // setters do nothing apart from set_Icon storing its path.
    void setButton(QAbstractButton *button);

private slots:
    // Emits OnChange only for changes the user makes. Changes made through set_IsChecked are
    // skipped, including their side effects on other radio buttons.
    void raiseChange();

private:
    QAbstractButton *m_button = nullptr;
    // The path last given to set_Icon, kept even when the icon fails to load or no button is set
    // yet.
    QString m_icon = QLatin1String("");
};
