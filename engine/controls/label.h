#pragma once

#include "controls/editbase.h"

class QLabel;

// A text in a form: a caption, a value or some rich text. Its value is
// its text.
class Label : public EditBase
{
    Q_OBJECT
    Q_PROPERTY(int FontSize READ get_FontSize WRITE set_FontSize)
    Q_PROPERTY(int TextAlign READ get_TextAlign WRITE set_TextAlign)
    Q_PROPERTY(bool FixedWidth READ get_FixedWidth WRITE set_FixedWidth)
    Q_PROPERTY(bool BoldFont READ get_BoldFont WRITE set_BoldFont)
    Q_PROPERTY(bool UnderlineFont READ get_UnderlineFont WRITE set_UnderlineFont)
    Q_PROPERTY(bool WordWrap READ get_WordWrap WRITE set_WordWrap)
    Q_PROPERTY(bool AcceptDrag READ get_AcceptDrag WRITE set_AcceptDrag)
    Q_PROPERTY(QString Family READ get_Family WRITE set_Family)
    Q_PROPERTY(QString Text READ get_Text WRITE set_Text)
public:
    Label();
    ~Label() override;

    void initialize() override;
    void set_Value(const QVariant &value) override;
    QVariant get_Value() override;
    virtual QString get_Text();
    virtual void set_Text(const QString &text);

    // In pixels, the unit it is written in.
    int get_FontSize() const;
    void set_FontSize(int value);
    int get_TextAlign() const { return m_textAlign; }
    void set_TextAlign(int value);
    bool get_FixedWidth() const { return m_fixedWidth; }
    void set_FixedWidth(bool value);
    bool get_BoldFont() const;
    void set_BoldFont(bool value);
    bool get_UnderlineFont() const;
    void set_UnderlineFont(bool value);
    bool get_WordWrap() const;
    void set_WordWrap(bool value);
    bool get_AcceptDrag() const { return m_acceptDrag; }
    void set_AcceptDrag(bool value);
    QString get_Family() const;
    void set_Family(const QString &value);

    QLabel *label() const { return m_label; }

signals:
    void mousebuttonpress();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

    void setStoredText(const QString &text) { m_text = text; }
    // Keeps a fixed width, or fits the label to its contents; never for a stretched label.
    void refit();

private:
    void fit();
    void applyFont(const QFont &font);

    QString m_text = QLatin1String("");
    bool m_fixedWidth = false;
    bool m_acceptDrag = false;
    QLabel *m_label;
    int m_textAlign = 0;
};

// A new QLabel without parent.
QLabel *newLabel();
