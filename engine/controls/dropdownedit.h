/*
 * Declares a TextEditBase control built around a QComboBox, with its row list, field names,
 * visible item count and edit permission exposed as script properties. Value, Text and IsReadOnly
 * replace the TextEditBase versions. The inline getters return the stored field names and rows as
 * they are. They do not read anything back from the combo box.
 */
#pragma once

#include "controls/texteditbase.h"

#include <QVariant>

class QComboBox;

// A drop-down list of choices built from a row list: one field of each row
// is the text shown, another the value kept. Value is the value of the chosen
// row, and null while no row is chosen.
class DropDownEdit : public TextEditBase
{
    Q_OBJECT
    Q_PROPERTY(int SelectedIndex READ get_SelectedIndex WRITE set_SelectedIndex)
    Q_PROPERTY(int MaxVisibleItems READ get_MaxVisibleItems WRITE set_MaxVisibleItems)
    Q_PROPERTY(QString DataValueField READ get_DataValueField WRITE set_DataValueField)
    Q_PROPERTY(QString DataTextField READ get_DataTextField WRITE set_DataTextField)
    Q_PROPERTY(QVariantList DataSource READ get_DataSource WRITE set_DataSource)
    Q_PROPERTY(bool IsEditAllowed READ get_IsEditAllowed WRITE set_IsEditAllowed)
public:
    DropDownEdit();
    ~DropDownEdit() override;

    void set_Value(const QVariant &value) override;
    QVariant get_Value() override;
    QString get_Text() override;
    void set_Text(const QString &text) override;
    void set_IsReadOnly(bool value) override;

    int get_SelectedIndex() const;
    void set_SelectedIndex(int index);
    int get_MaxVisibleItems() const;
    void set_MaxVisibleItems(int value);
    QString get_DataValueField() const { return m_valueField; }
    void set_DataValueField(const QString &value);
    QString get_DataTextField() const { return m_textField; }
    void set_DataTextField(const QString &value);
    QVariantList get_DataSource() const { return m_dataSource; }
    void set_DataSource(const QVariantList &rows);
    bool get_IsEditAllowed() const;
    void set_IsEditAllowed(bool value);

    // Direct access to the inner widget: changes made through it go past this class's setters.
    QComboBox *comboBox() const { return m_comboBox; }

signals:
    void editTextChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void raiseChange(const QString &text);

private:
    void connectChanges(bool on);
    void recordSelection();
    void rebuild();

    QComboBox *m_comboBox;
    QVariant m_selectedValue;
    // Both field names start empty and are handed back unchanged by their inline getters.
    QString m_valueField = QLatin1String("");
    QString m_textField = QLatin1String("");
    // Returned by value from get_DataSource, so callers cannot edit the stored rows in place.
    QVariantList m_dataSource;
};
