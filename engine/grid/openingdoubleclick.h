#pragma once

#include <QElapsedTimer>
#include <QObject>

class QLineEdit;

// A cell's line editor that the first click of a double click opened: the
// second click, meant for the cell, selects the editor's whole text, as a
// double click that opens a cell does, rather than the word under the
// pointer, which the typing would then replace alone (180.00, a double
// click and 200 gave 180.200). A double click later in the edit, or once
// the user typed, is the editor's own.
class OpeningDoubleClick : public QObject
{
    Q_OBJECT
public:
    // Watches the editor from its opening on; goes with it.
    static void watch(QLineEdit *editor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OpeningDoubleClick(QLineEdit *editor);

    QElapsedTimer m_opened;
};
