#pragma once

#include "controls/label.h"

// A label that looks like a hyperlink while the mouse is over it and runs
// the click logic on Return and Enter.
class LinkButton : public Label
{
    Q_OBJECT
    Q_PROPERTY(QString Url READ get_Url WRITE set_Url)
    Q_PROPERTY(QString LinkColor READ get_LinkColor WRITE set_LinkColor)
public:
    LinkButton();
    ~LinkButton() override;

    void set_Value(const QVariant &value) override;
    void set_Text(const QString &text) override;

    QString get_Url() const { return m_url; }
    void set_Url(const QString &value) { m_url = value; }
    QString get_LinkColor() const { return m_linkColor; }
    void set_LinkColor(const QString &value) { m_linkColor = value; }

    // The hover text: the caption as a link in LinkColor.
    QString linkHtml();
    // Writes rich text to the label, one line per line feed.
    void showText(const QString &html);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_linkColor = QStringLiteral("blue");
    QString m_url = QLatin1String("");
};
