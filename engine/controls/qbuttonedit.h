#pragma once

#include <QLineEdit>

class QPushButton;

// A line edit with a small flat button inside its right end.
class QButtonEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit QButtonEdit(QWidget *parent = nullptr);

    void setButtonIcon(const QIcon &icon);
    // Keeps the current icon when no image file exists at the path.
    void setButtonIconPath(const QString &path);
    void setButtonEnabled(bool enabled);
    QPushButton *button() const { return m_button; }

signals:
    void editButtonClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *m_button;
};
