#pragma once

#include <QPointer>
#include <QWidget>

class QButtonEdit;
class QDropDownPanel;
class QLayout;

// A line edit with an arrow button that drops a panel frame down below it.
// Whoever owns the widget fills the frame when it asks through createPanel().
class QDropDownPanelEdit : public QWidget
{
    Q_OBJECT
public:
    explicit QDropDownPanelEdit(QWidget *parent = nullptr);
    ~QDropDownPanelEdit() override;

    QButtonEdit *lineEdit() const { return m_lineEdit; }
    QDropDownPanel *panel() const;
    QString text() const;
    void setText(const QString &text);
    bool isReadOnly() const;
    void setReadOnly(bool value);
    int maxLength() const;
    void setMaxLength(int value);
    void setFixedEditWidth(int width);
    void setFixedEditHeight(int height);
    void setCellEditor(bool value) { m_cellEditor = value; }
    bool isCellEditor() const { return m_cellEditor; }
    void setPanelSize(int width, int height);
    void setAutoSize(bool value);
    bool isAutoSize() const { return m_autoSize; }
    bool hasPanel() const { return !m_panel.isNull(); }

    void showDropDownPanel();
    void deletePanel();
    void setContentLayout(QLayout *layout);

signals:
    void createPanel();
    // The frame went away, whoever closed it.
    void panelDeleted();
    // Sent first thing in the destructor, while the widget is still whole:
    // QWidget's own destructor goes on to send events (focus out, child
    // removed) to whoever watches it, and a watcher must let go here.
    void destroying();

private slots:
    void toggleDropDownPanel();
    void pressedOutside(QObject *pressed);

private:
    QButtonEdit *m_lineEdit;
    QPointer<QDropDownPanel> m_panel;
    int m_panelWidth = 160;
    int m_panelHeight = 120;
    bool m_autoSize = true;
    bool m_cellEditor = false;
};
