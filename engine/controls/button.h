#pragma once

#include "ui/widget.h"

class QPushButton;

// The push button of the forms. It raises no event of its own: every press
// of the push button (mouse, Space, Return, Enter, its shortcut, a cancel
// button's Escape) ends in the one click logic of Widget, through the push
// button's clicked signal.
class Button : public Widget
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ get_Text WRITE set_Text)
    Q_PROPERTY(QString Icon READ get_Icon WRITE set_Icon)
    Q_PROPERTY(bool Cancel READ get_Cancel WRITE set_Cancel)
public:
    Button();
    ~Button() override;

    void initialize() override;
    void handleFormKey(int key) override;

    QString get_Text() const;
    void set_Text(const QString &value);
    QString get_Icon() const { return m_icon; }
    void set_Icon(const QString &value);
    bool get_Cancel() const { return m_cancel; }
    void set_Cancel(bool value) { m_cancel = value; }

    QPushButton *pushButton() const { return m_button; }
    // Greys out the push button alone; IsEnabled and the click logic stay as they are.
    void setButtonEnabled(bool enabled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A press of the push button; a subclass that handles its presses itself
    // takes it over.
    virtual void pushButtonClicked();

private:
    QPushButton *m_button;
    QString m_icon = QLatin1String("");
    bool m_cancel = false;
};
