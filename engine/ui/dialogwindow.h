#pragma once

#include <QDialog>

// The window of a form shown modally. Return and Enter move through the form
// as Tab does (or press the button that has the focus); the dialog never
// presses a default button for them, so a key typed in a field never reaches
// a button nobody chose, such as an arrow inside a date picker that Qt would
// make the default as the first push button of its focus chain.
class DialogWindow : public QDialog
{
    Q_OBJECT
public:
    explicit DialogWindow(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
