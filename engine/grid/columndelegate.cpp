#include "grid/columndelegate.h"

#include "controls/datetyping.h"
#include "grid/cellinset.h"
#include "grid/column.h"
#include "grid/datagrid.h"
#include "ui/editsession.h"
#include "grid/grideventargs.h"
#include "grid/qdatagrid.h"
#include "ui/uiutils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QValidator>

namespace {

// Set on an editor whose typing is given up: nothing of it is written.
const char *const kDropped = "veskDropped";
// Set while the end of the editor's edit is being raised: its handlers decide.
const char *const kEnding = "veskEnding";
// Set while a save takes the editor's typing: its end and change events run.
const char *const kTaking = "veskTaking";
// The text whose end the application accepted, and the text it cancelled:
// neither is asked about again until the user types something else.
const char *const kEndedText = "veskEndedText";
const char *const kCancelledText = "veskCancelledText";
// Set once a save took typing from the editor: what the cell holds since
// is the application's, and the editor keeps the user's typing.
const char *const kSaveTook = "veskSaveTook";
const char *const kEditRow = "veskEditRow";
const char *const kEditColumn = "veskEditColumn";
// The editor's text as it opened, then as it last wrote the cell.
const char *const kTakenText = "veskTakenText";
// The cell's value the editor was loaded with, in a list of one.
const char *const kLoadedValue = "veskLoadedValue";

// What the user types into: the editor, or its line edit (a date editor's,
// a look-up's).
QString editorText(const QWidget *editor)
{
    if (auto *line = qobject_cast<const QLineEdit *>(editor))
        return line->text();
    if (auto *line = editor->findChild<QLineEdit *>())
        return line->text();
    return QString();
}

// Whether the keyboard focus has left the editor and its children, as Qt's
// own delegate decides before it commits.
bool focusLeft(const QWidget *editor)
{
    if (editor->isActiveWindow() && QApplication::focusWidget() == editor)
        return false;
    for (const QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (w == editor)
            return false;
    }
    return true;
}

// Whether the keyboard left the editor for a modal window opened over it
// (a question, a message) while its edit goes on.
// A window shown from the end of the edit itself (a handler of Enter's
// OnCellEndEdit) does not borrow it: that edit ends.
bool isBorrowedByModal(const QWidget *editor)
{
    const QWidget *modal = QApplication::activeModalWidget();
    return modal && modal != editor->window() && !modal->isAncestorOf(editor) && !editor->isActiveWindow()
        && (!editor->property(kEnding).toBool() || editor->property(kTaking).toBool());
}

} // namespace

QModelIndex ColumnDelegate::editedIndex(const QWidget *editor) const
{
    const QVariant row = editor->property(kEditRow);
    if (!m_grid || !row.isValid())
        return QModelIndex();
    return m_grid->tableWidget()->model()->index(row.toInt(), editor->property(kEditColumn).toInt());
}

ColumnDelegate::ColumnDelegate(Column *column, bool exactGeometry)
    : QStyledItemDelegate(column)
    , m_exactGeometry(exactGeometry)
{
}

Column *ColumnDelegate::column() const
{
    return qobject_cast<Column *>(parent());
}

bool ColumnDelegate::isEditorChanged(const QWidget *editor)
{
    // An editor shown before its text was noted counts as changed: asking
    // once too often loses nothing.
    const QVariant taken = editor->property(kTakenText);
    return !taken.isValid() || taken.toString() != editorText(editor);
}

bool ColumnDelegate::takesCellChange(const QWidget *editor, const QModelIndex &index)
{
    // Once a save took typing from the editor, it holds the user's typing
    // whatever the application then writes into the cell (its old value put
    // back, a refusal): the next key goes on from what the user typed.
    if (editor->property(kSaveTook).toBool())
        return false;
    const QVariantList loaded = editor->property(kLoadedValue).toList();
    return !isEditorChanged(editor) && (loaded.isEmpty() || loaded.first() != index.data(Qt::EditRole));
}

void ColumnDelegate::noteEditorInStep(QWidget *editor, const QModelIndex &index)
{
    editor->setProperty(kTakenText, editorText(editor));
    editor->setProperty(kLoadedValue, QVariantList { index.data(Qt::EditRole) });
}

bool ColumnDelegate::beginEdit(const QModelIndex &index) const
{
    DataGrid *grid = m_grid;
    if (!grid || !grid->isColumnEditable(index.column()))
        return false;
    Column *leaf = grid->leafColumn(index.column());
    DataGridCellBeginEditEventArgs args(grid);
    args.setRowIndex(index.row());
    args.setColumn(leaf);
    args.setRowData(grid->findRowData(index.row()));
    grid->raiseCellBeginEdit(&args);
    return !args.get_Cancel();
}

QWidget *ColumnDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A refused edit never shows an editor, so no key can reach one.
    if (!beginEdit(index))
        return nullptr;
    QWidget *editor = makeEditor(parent, option, index);
    if (editor) {
        editor->setProperty(kEditRow, index.row());
        editor->setProperty(kEditColumn, index.column());
    }
    return editor;
}

void ColumnDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // Every grid cell has a text colour and most a background. Qt's delegate
    // sets the colour into each cell's palette, which in Qt 5.15 makes a
    // placeholder colour from it as well, group by group: the dearest part of
    // a cell's option. The palette that carries the colour is made once per
    // colour and table palette and handed to each cell; the rest is what
    // Qt's delegate does. A cell with a picture or its own font takes Qt's
    // way whole.
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (!foreground.canConvert<QBrush>() || index.data(Qt::FontRole).isValid()
        || index.data(Qt::DecorationRole).isValid()) {
        QStyledItemDelegate::initStyleOption(option, index);
        dropHiddenFill(option);
        return;
    }
    const QBrush brush = qvariant_cast<QBrush>(foreground);
    const QPalette &table = option->palette;
    if (!(brush == m_textBrush && table.isCopyOf(m_tablePalette) && table.resolve() == m_tablePalette.resolve())) {
        m_tablePalette = option->palette;
        m_textPalette = option->palette;
        m_textPalette.setBrush(QPalette::Text, brush);
        m_textBrush = brush;
    }
    const QPalette::ColorGroup group = option->palette.currentColorGroup();
    option->palette = m_textPalette;
    option->palette.setCurrentColorGroup(group);
    QVariant value = index.data(Qt::TextAlignmentRole);
    if (value.isValid() && !value.isNull())
        option->displayAlignment = Qt::Alignment(value.toInt());
    option->index = index;
    value = index.data(Qt::CheckStateRole);
    if (value.isValid() && !value.isNull()) {
        option->features |= QStyleOptionViewItem::HasCheckIndicator;
        option->checkState = static_cast<Qt::CheckState>(value.toInt());
    }
    value = index.data(Qt::DisplayRole);
    if (value.isValid() && !value.isNull()) {
        option->features |= QStyleOptionViewItem::HasDisplay;
        option->text = displayText(value, option->locale);
    }
    option->backgroundBrush = qvariant_cast<QBrush>(index.data(Qt::BackgroundRole));
    option->styleObject = nullptr;
    dropHiddenFill(option);
}

void ColumnDelegate::dropHiddenFill(QStyleOptionViewItem *option)
{
    // A cell's background in the very colour the table's own background
    // has under it (the white of every column by default) changes no pixel:
    // it is not filled again. Rows of alternating colours have another
    // colour beneath every other row, and keep theirs.
    const QBrush &fill = option->backgroundBrush;
    if (fill.style() != Qt::SolidPattern || (option->features & QStyleOptionViewItem::Alternate))
        return;
    const auto *table = qobject_cast<const QDataGrid *>(option->widget);
    const QColor beneath = table ? table->cellFloor() : QColor();
    if (beneath.isValid() && beneath == fill.color())
        option->backgroundBrush = QBrush();
}

QWidget *ColumnDelegate::makeEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void ColumnDelegate::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (m_exactGeometry) {
        editor->setGeometry(option.rect);
        return;
    }
    // As Qt's delegate places it, inside the cell's inset.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.showDecorationSelected
        = editor->style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, editor);
    editor->setGeometry(CellInset::textRect(cell));
}

bool ColumnDelegate::raisesEndEdit(const QWidget *editor) const
{
    return qobject_cast<const QLineEdit *>(editor);
}

bool ColumnDelegate::endEdit(QWidget *editor) const
{
    DataGrid *grid = m_grid;
    if (!grid || !raisesEndEdit(editor))
        return true;
    // Asked once per text: a save took it with its end, or the application
    // refused it (and said so); the edit's end does not ask again.
    const QString text = editorText(editor);
    const QVariant cancelled = editor->property(kCancelledText);
    if (cancelled.isValid() && cancelled.toString() == text)
        return false;
    const QVariant ended = editor->property(kEndedText);
    if (ended.isValid() && ended.toString() == text)
        return true;
    const int row = editor->property(kEditRow).toInt();
    DataGridCellEndEditEventArgs args(grid);
    args.setRowIndex(row);
    args.setColumn(grid->leafColumn(editor->property(kEditColumn).toInt()));
    args.setRowData(grid->findRowData(row));
    args.set_Value(text);
    editor->setProperty(kEnding, true);
    grid->raiseCellEndEdit(&args);
    editor->setProperty(kEnding, QVariant());
    if (args.get_Cancel()) {
        editor->setProperty(kCancelledText, text);
        return false;
    }
    // What the handler put in the editor is what it accepted.
    editor->setProperty(kEndedText, editorText(editor));
    return true;
}

ColumnDelegate::Worth ColumnDelegate::judge(QWidget *editor, QString *reason) const
{
    reason->clear();
    *reason = refusal(editor);
    if (!reason->isEmpty())
        return Worth::Refused;
    return Worth::Value;
}

QString ColumnDelegate::refusal(QWidget *editor) const
{
    if (DateTyping *typing = editor->findChild<DateTyping *>()) {
        const QString refused = typing->refusal();
        // The parts as typed, where the edit took less of them, for the user to correct.
        if (!refused.isEmpty())
            typing->showTyped();
        return refused;
    }
    const auto *line = qobject_cast<QLineEdit *>(editor);
    const QValidator *validator = line ? line->validator() : nullptr;
    if (!validator || line->hasAcceptableInput())
        return QString();
    return QString::fromUtf8("“%1”不能采用").arg(line->text());
}

void ColumnDelegate::showRefusal(const QString &text) const
{
    if (m_grid)
        UIUtils::showHint(text, m_grid);
}

void ColumnDelegate::dropTyping(QWidget *editor, const QString &reason) const
{
    editor->setProperty(kDropped, true);
    // Nothing typed is read any more: the date edit's own focus-out must
    // not refuse it again, nor set its date.
    if (DateTyping *typing = editor->findChild<DateTyping *>())
        typing->cancel();
    if (!reason.isEmpty())
        showRefusal(reason);
}

void ColumnDelegate::giveUp(QWidget *editor, const QString &reason)
{
    dropTyping(editor, reason);
    emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

bool ColumnDelegate::isTakenAlready(const QWidget *editor)
{
    return editor->property(kSaveTook).toBool() && !isEditorChanged(editor);
}

void ColumnDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (editor->property(kDropped).toBool())
        return;
    // A save took this very typing, with its events: the cell holds it, or
    // what the application made of it since.
    if (isTakenAlready(editor))
        return;
    // The commit may come from a change of the current cell without a focus
    // change (a click on another cell): it takes what Enter would, or
    // nothing, and then the cell keeps what it holds.
    QString reason;
    if (judge(editor, &reason) != Worth::Value) {
        dropTyping(editor, reason);
        return;
    }
    // The end of the edit is raised here then, once. The application's
    // Cancel refuses the typing since the last take: what a save of the
    // user's took stays, as after Enter.
    if (!endEdit(editor))
        return;
    DateTyping *typing = editor->findChild<DateTyping *>();
    if (typing && !typing->finish())
        return;
    writeEditorData(editor, model, index);
    editor->setProperty(kTakenText, editorText(editor));
}

bool ColumnDelegate::decide(QWidget *editor)
{
    settle(editor);
    QString reason;
    if (judge(editor, &reason) != Worth::Value) {
        if (!reason.isEmpty())
            showRefusal(reason);
        return false;
    }
    return endEdit(editor);
}

void ColumnDelegate::endByClick(QWidget *editor)
{
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool ColumnDelegate::lentToModal(QWidget *editor)
{
    if (!m_grid || !isBorrowedByModal(editor))
        return false;
    if (!editor->property(kTaking).toBool())
        m_grid->takeOpenEditorValue(false);
    return true;
}

bool ColumnDelegate::isEditEnding(const QWidget *editor)
{
    return editor->property(kEnding).toBool() || editor->property(kTaking).toBool();
}

ColumnDelegate::Worth ColumnDelegate::takeTyping(QWidget *editor, const QModelIndex &index, QString *reason)
{
    settle(editor);
    const Worth worth = judge(editor, reason);
    if (worth != Worth::Value || !isEditorChanged(editor) || !m_grid)
        return worth;
    editor->setProperty(kTaking, true);
    // As Enter: the end of the edit first, whose Cancel refuses the typing
    // (the application has said why), then the write, whose change events
    // run as the user's edit does.
    const bool accepted = endEdit(editor);
    if (accepted) {
        keepEditorValue(editor, m_grid->tableWidget()->model(), index);
        noteEditorInStep(editor, index);
        editor->setProperty(kSaveTook, true);
    }
    editor->setProperty(kTaking, QVariant());
    return accepted ? Worth::Value : Worth::Refused;
}

void ColumnDelegate::keepEditorValue(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    writeEditorData(editor, model, index);
}

void ColumnDelegate::writeEditorData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool ColumnDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    if (!editor || !m_grid)
        return QStyledItemDelegate::eventFilter(object, event);
    // Shown once its cell's text is in it, before the key that opened it
    // (typing into the cell) reaches it.
    if (event->type() == QEvent::Show && !editor->property(kTakenText).isValid())
        noteEditorInStep(editor, editedIndex(editor));
    if (event->type() == QEvent::FocusOut) {
        // The application's own box, from the end of this very edit or a
        // save's take of it: the decision under way settles the edit, not
        // the focus leaving, whenever the window system moves it.
        if (isEditEnding(editor))
            return false;
        // A question or a message over the grid only borrows the keyboard:
        // once it is answered the typing goes on, its text and cursor where
        // they were. Qt's own filter below would end the edit and close it.
        // Its typing is taken as a save takes it, so that the rows the
        // application reads while the window is up, and after, are what
        // the screen shows.
        if (lentToModal(editor))
            return false;
        // The end of an edit is taken as the focus leaves, before Qt's own
        // filter below commits the editor: typing that is no value, and a
        // cancelled end, close it unwritten.
        if (focusLeft(editor) && !editor->property(kDropped).toBool() && !isTakenAlready(editor)) {
            // A click elsewhere in the window: the click waits for the
            // decision, and goes on only if the typing is taken.
            const QPointer<ColumnDelegate> self(this);
            const QPointer<QWidget> held(editor);
            const bool holds = EditSession::holdClick(
                editor, [self, held] { return self && held && self->decide(held); },
                [self, held] {
                    if (self && held)
                        self->endByClick(held);
                });
            if (holds)
                return true;
            // Its window going (closed, hidden) gives the refused typing up
            // without a word over a window nobody sees.
            QString reason;
            if (judge(editor, &reason) != Worth::Value) {
                if (editor->window()->isHidden())
                    giveUp(editor, QString());
                return true;
            }
            // Otherwise refused typing stays in its editor, whatever took
            // the keyboard (another window, a key that moved it): the
            // reason was said at the key, and the user comes back to it.
            if (!endEdit(editor))
                return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(object, event);
    QDataGrid *table = m_grid->tableWidget();
    const int row = table->currentRow();
    const int column = table->currentColumn();
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Shift+Tab moves back through Qt's own handling, which ends the edit:
    // it asks the rule first, as Tab does.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up || key == Qt::Key_Down
        || key == Qt::Key_Backtab) {
        // Typing refused, by the editor or by the application, is neither
        // written nor dropped: the editor stays with it, and the key goes
        // nowhere.
        if (!decide(editor))
            return true;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        moveOn(row, column);
        return true;
    case Qt::Key_Tab: {
        // Ctrl+Tab leaves the grid (the table takes it once the editor
        // passes it on); the focus leaving ends the edit.
        if (static_cast<QKeyEvent *>(event)->modifiers() & Qt::ControlModifier)
            return false;
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &enter);
        return true;
    }
    case Qt::Key_Down:
        if (row + 1 == table->rowCount())
            m_grid->appendBlankTableRow();
        m_grid->moveToCell(row + 1, column);
        return true;
    case Qt::Key_Up:
        m_grid->moveToCell(qMax(0, row - 1), column);
        return true;
    case Qt::Key_Escape:
        // Escape gives up what was typed since the edit began or since the
        // user's last save took it: the editor closes unwritten, whatever
        // happened while it was open (a message shown over it). What a save
        // took stays in the cell, as after Enter, so that the screen shows
        // what the save stored. A drop-down's list has closed with the same key.
        giveUp(editor, QString());
        m_grid->moveToCell(row, column);
        return true;
    default:
        // Other keys stay with the editor.
        return false;
    }
}

void ColumnDelegate::moveOn(int row, int column)
{
    QDataGrid *table = m_grid->tableWidget();
    const int next = m_grid->nextTabStopColumn(column);
    const bool wraps = next < column;
    if (wraps)
        ++row;
    if ((row + 1 == table->rowCount() && column + 1 == table->columnCount()) || (wraps && row == table->rowCount()))
        m_grid->insertRowData(table->rowCount(), QVariantMap());
    m_grid->moveToCell(row, next);
}
