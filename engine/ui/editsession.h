#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// The end of an edit, a grid cell's or a form field's, as every door of the
// user takes it. A cell's door asks ColumnDelegate::decide() once (the
// editor's own check, then the application's OnCellEndEdit for a line edit);
// a field's asks the field's own check (Widget::typingRefusal()). Each door
// does what this table says:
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
// The engine's reason shows in a balloon at the cell or field (once, as the
// keyboard leaves it); the application's own refusal says what it says in its
// handler. A field's taken typing is committed as the keyboard leaves, with
// its OnChange, before the click goes on. This class holds the click door:
// the click that took the keyboard from the editor waits for the decision.
class EditSession : public QObject
{
public:
    // Whether the typing is taken; asked once, at the click's press.
    using Decision = std::function<bool()>;
    // What a taken typing does before the click goes on.
    using Taken = std::function<void()>;

    // Called as the keyboard leaves the editor: true when a click in the
    // editor's window took it, which then waits for the decision.
    static bool holdClick(QWidget *editor, Decision decide, Taken taken = Taken());

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EditSession() = default;
    static EditSession *instance();

    QPointer<QWidget> m_editor;
    Decision m_decide;
    Taken m_taken;
    // A refused click's release, and the rest of it, go nowhere either.
    bool m_swallowing = false;
};
