/*
 * Declares ListBox. Its Q_PROPERTY list is what scripts read and write, and its private slots
 * receive the list widget's signals. DataTextField, DataValueField and IconValueField name keys of
 * each DataSource row, and they are read only when rebuild runs. ItemWidth and ItemHeight size
 * every item.
 */
#pragma once

#include "controls/texteditbase.h"

class QListWidget;
class QListWidgetItem;

// A list of choices built from a row list, as a plain list or a grid of
// icons. Text and Value are those of the item last chosen.
class ListBox : public TextEditBase
{
    Q_OBJECT
    Q_PROPERTY(QString DataValueField READ get_DataValueField WRITE set_DataValueField)
    Q_PROPERTY(QString DataTextField READ get_DataTextField WRITE set_DataTextField)
    Q_PROPERTY(QString IconValueField READ get_IconValueField WRITE set_IconValueField)
    Q_PROPERTY(int SelectedIndex READ get_SelectedIndex WRITE set_SelectedIndex)
    Q_PROPERTY(QVariantList DataSource READ get_DataSource WRITE set_DataSource)
    Q_PROPERTY(bool IconMode READ get_IconMode WRITE set_IconMode)
    Q_PROPERTY(int ItemHeight READ get_ItemHeight WRITE set_ItemHeight)
    Q_PROPERTY(int ItemWidth READ get_ItemWidth WRITE set_ItemWidth)
    Q_PROPERTY(QVariant SelectedItemData READ get_SelectedItemData)
public:
    ListBox();
    ~ListBox() override;

    void set_Value(const QVariant &value) override;
    QVariant get_Value() override;
    QString get_Text() override;
    void set_Text(const QString &text) override;
    void set_IsReadOnly(bool value) override;

    QString get_DataValueField() const { return m_valueField; }
    // Setting a field name does not rebuild the list, so DataTextField and DataValueField must be
    // set before DataSource.
    void set_DataValueField(const QString &value) { m_valueField = value; }
    QString get_DataTextField() const { return m_textField; }
    void set_DataTextField(const QString &value) { m_textField = value; }
    QString get_IconValueField() const { return m_iconField; }
    void set_IconValueField(const QString &value) { m_iconField = value; }
    int get_SelectedIndex() const;
    void set_SelectedIndex(int row);
    QVariantList get_DataSource() const { return m_dataSource; }
    void set_DataSource(const QVariantList &rows);
    bool get_IconMode() const { return m_iconMode; }
    void set_IconMode(bool value);
    int get_ItemHeight() const { return m_itemHeight; }
    void set_ItemHeight(int value);
    int get_ItemWidth() const { return m_itemWidth; }
    void set_ItemWidth(int value) { m_itemWidth = value; }
    // The row map of the current item, or null unless that item is also selected.
    QVariant get_SelectedItemData() const;

    // Changes made directly on the widget bypass selectRow. The recorded Text and Value then
    // update only through the connected signals.
    QListWidget *listWidget() const { return m_listWidget; }

signals:
    void OnItemClick(QScriptValue sender);
    void OnItemDoubleClick(QScriptValue sender);

public slots:
    void add_ItemClick(const QScriptValue &receiver, const QScriptValue &function);
    void remove_ItemClick(const QScriptValue &receiver, const QScriptValue &function);
    void add_ItemDoubleClick(const QScriptValue &receiver, const QScriptValue &function);
    void remove_ItemDoubleClick(const QScriptValue &receiver, const QScriptValue &function);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void raiseItemClick();
    void raiseItemDoubleClick(QListWidgetItem *item);
    void raiseChange(const QString &text);
    void raiseContextMenuPopup(const QPoint &pos);

private:
    void recordChoice(const QListWidgetItem *item);
    void selectRow(int row);
    void rebuild();
    // Must be called with false and then true around each programmatic change. A second connect
    // with no disconnect in between adds a duplicate link, and raiseChange then runs twice per
    // change.
    void connectCurrentText(bool on);

    QListWidget *m_listWidget;
    // Text and Value read these, not the widget. They change only through recordChoice, selectRow
    // and the context-popup slot.
    QString m_selectedText = QLatin1String("");
    QString m_selectedValue = QLatin1String("");
    QString m_valueField = QLatin1String("");
    QString m_textField = QLatin1String("");
    QString m_iconField = QLatin1String("");
    QVariantList m_dataSource;
    bool m_iconMode = false;
    // The default item size is 50 by 50, applied as each item's size hint.
    int m_itemHeight = 50;
    int m_itemWidth = 50;
};
