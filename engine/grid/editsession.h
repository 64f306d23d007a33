#pragma once

#include <QObject>
#include <QPointer>

class ColumnDelegate;
class QWidget;

// The end of a cell's edit, as every door of the user takes it. Each door
// asks ColumnDelegate::decide() once (the editor's own check, then the
// application's OnCellEndEdit for a line edit) and does what this table says:
//
//   door                                 taken                  refused
//   Enter, Tab, Shift+Tab, Up, Down      writes, moves on       editor stays with the typing, key goes nowhere
//   a click on a cell, field or button   writes, click goes on  editor stays with the typing and the keyboard,
//                                                               the click goes nowhere
//   the user's save (key, button, call)  writes, save goes on   editor stays, the reason is told, nothing of
//                                                               the typing is stored
//   a question over the open cell        taken as a save takes  editor stays, the question goes on
//   the keyboard taken otherwise         writes                 editor stays with the typing
//   (another window, a key moving it)
//   its window closing                   writes                 the typing is given up, nothing said
//   Escape                               the typing is given up, the editor closes
//   a chain no act of the user started   takes nothing, raises nothing, shows nothing
//
// The engine's reason shows in a balloon at the cell; the application's own
// refusal says what it says in its handler. This class holds the click door:
// the click that took the keyboard from the editor waits for the decision.
class EditSession : public QObject
{
public:
    // Called as the keyboard leaves the editor: true when a click in the
    // editor's window took it, which then waits for the decision.
    static bool holdClick(ColumnDelegate *delegate, QWidget *editor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EditSession() = default;
    static EditSession *instance();

    QPointer<ColumnDelegate> m_delegate;
    QPointer<QWidget> m_editor;
    // A refused click's release, and the rest of it, go nowhere either.
    bool m_swallowing = false;
};
