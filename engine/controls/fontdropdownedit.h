#pragma once

#include "controls/texteditbase.h"

#include <functional>

class QFont;
class QFontComboBox;

// A font chooser whose Value is a font family name.
class FontDropDownEdit : public TextEditBase
{
    Q_OBJECT
    Q_PROPERTY(int SelectedIndex READ get_SelectedIndex WRITE set_SelectedIndex)
public:
    FontDropDownEdit();
    ~FontDropDownEdit() override;

    void set_Value(const QVariant &value) override;
    QVariant get_Value() override;
    QString get_Text() override;
    void set_Text(const QString &text) override;

    int get_SelectedIndex() const;
    void set_SelectedIndex(int index);

    QFontComboBox *fontComboBox() const { return m_fontComboBox; }

private slots:
    void raiseChange(const QFont &font);

private:
    // Script choices are no user change: no OnChange, and they are committed.
    void applyQuietly(const std::function<void()> &change);

    QFontComboBox *m_fontComboBox;
};
