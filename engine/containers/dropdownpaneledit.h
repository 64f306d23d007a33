#pragma once

#include "controls/texteditbase.h"

#include <QPointer>

class QDropDownPanelEdit;
class QTableWidget;
class VPanel;

// A look-up edit: typing drops a panel down that a script object, the panel
// source, builds and searches; Up, Down and Enter work on the data grid in
// it, and the source writes the pick back through doSelect(value, text).
class DropDownPanelEdit : public TextEditBase
{
    Q_OBJECT
    Q_PROPERTY(QString DataValueField READ get_DataValueField WRITE set_DataValueField)
    Q_PROPERTY(QString DataTextField READ get_DataTextField WRITE set_DataTextField)
    Q_PROPERTY(QScriptValue PanelSource READ get_PanelSource WRITE set_PanelSource)
public:
    DropDownPanelEdit();
    ~DropDownPanelEdit() override;

    void initialize() override;
    bool initializeChildren(Control *child) override;

    QString get_Text() override;
    void set_Text(const QString &text) override;
    QVariant get_Value() override;
    void set_Value(const QVariant &value) override;
    bool get_IsReadOnly() override;
    void set_IsReadOnly(bool value) override;
    int get_MaxLength() override;
    void set_MaxLength(int value) override;
    void set_Width(int width) override;
    void set_Height(int height) override;

    // As a grid cell editor Tab commits through an Enter, and Enter over a
    // closed panel with text lets the grid commit.
    void setCellEditor(bool value);
    bool isCellEditor() const;
    QDropDownPanelEdit *dropDownEdit() const { return m_dropDownEdit; }
    VPanel *panelContent() const;
    // The data grid found in the open panel, if any.
    Widget *resultGrid() const { return m_resultGrid; }

    QString get_DataValueField() const { return m_valueField; }
    void set_DataValueField(const QString &value) { m_valueField = value; }
    QString get_DataTextField() const { return m_textField; }
    void set_DataTextField(const QString &value) { m_textField = value; }
    QScriptValue get_PanelSource() const { return orNull(m_panelSource); }
    void set_PanelSource(const QScriptValue &value);

signals:
    void OnValuePitchOn(QScriptValue sender);

public slots:
    void add_ValuePitchOn(const QScriptValue &receiver, const QScriptValue &function);
    void remove_ValuePitchOn(const QScriptValue &receiver, const QScriptValue &function);
    void setPanelSize(int w, int h);
    void doSelect(const QVariant &value, const QString &text);

private slots:
    void raiseTextChanged(const QString &text);
    void raiseTextEdited(const QString &text);
    void raiseInitializePanel();
    void moveUp();
    void moveDown();
    void forgetPanel();

public:
    // Picks the row highlighted in the open list, as Enter does: whatever
    // ends the edit takes that pick. False with no list open or nothing in it.
    bool pickHighlighted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QScriptValue callPanelSource(const QString &name, const QScriptValueList &arguments = QScriptValueList());
    QTableWidget *resultTable() const;
    void selectMatchingRow();
    void moveBy(int step);
    void pick();
    void closePanel();
    bool handleKey(QKeyEvent *event);

    QPointer<Widget> m_resultGrid;
    QDropDownPanelEdit *m_dropDownEdit;
    QVariant m_selectedValue;
    QString m_valueField = QLatin1String("");
    QString m_textField = QLatin1String("");
    QScriptValue m_panelSource;
    QPointer<VPanel> m_panelContent;
    bool m_syntheticEnter = false;
    bool m_skipTextChange = false;
};
