/*
 * Implements a text edit whose typing drops down a panel that a script object, the panel source,
 * builds and searches. When the inner edit signals createPanel, raiseInitializePanel asks the
 * source for a control, wraps it in a VPanel and walks it to find a data grid. Typing runs the
 * source's search, highlights the row that matches the stored value or the committed text, and
 * closes the panel when the grid's data source is empty. Keys and focus reach handleKey and the
 * script handlers through an event filter on the line edit. m_resultGrid is cleared whenever the
 * panel goes, so every grid helper first asks resultTable().
 */
#include "containers/dropdownpaneledit.h"

#include "containers/qdropdownpaneledit.h"
#include "containers/vpanel.h"
#include "controls/qbuttonedit.h"
#include "core/scriptcall.h"
#include "ui/qtmessagebox.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QTableWidget>

DropDownPanelEdit::DropDownPanelEdit()
    : m_dropDownEdit(new QDropDownPanelEdit)
{
    setEditWidget(m_dropDownEdit);
    // Without this filter no key reaches handleKey and no focus change reaches the script's focus
    // handlers.
    m_dropDownEdit->lineEdit()->installEventFilter(this);
    m_dropDownEdit->setFixedEditWidth(130);
    m_dropDownEdit->setFixedEditHeight(22);
    // The panel is built on demand from createPanel; panelDeleted drops the cached grid so no
    // helper works on a table that is gone.
    connect(m_dropDownEdit, &QDropDownPanelEdit::createPanel, this, &DropDownPanelEdit::raiseInitializePanel);
    connect(m_dropDownEdit, &QDropDownPanelEdit::panelDeleted, this, &DropDownPanelEdit::forgetPanel);
    // Events of a widget on its way out would reach this filter after the
    // widget is only a QWidget, and script handlers would read it there.
    connect(m_dropDownEdit, &QDropDownPanelEdit::destroying, this, [this]() {
        m_dropDownEdit->lineEdit()->removeEventFilter(this);
        m_dropDownEdit->removeEventFilter(this);
    });
}

DropDownPanelEdit::~DropDownPanelEdit() = default;

void DropDownPanelEdit::initialize()
{
    QLineEdit *line = m_dropDownEdit->lineEdit();
    // Qt::UniqueConnection keeps a repeated initialize from connecting twice, which would raise
    // each change event twice.
    connect(line, &QLineEdit::textEdited, this, &DropDownPanelEdit::raiseTextEdited, Qt::UniqueConnection);
    connect(line, &QLineEdit::textChanged, this, &DropDownPanelEdit::raiseTextChanged, Qt::UniqueConnection);
}

QString DropDownPanelEdit::get_Text()
{
    // While the watermark is shown the line edit holds hint text, so scripts read an empty string
    // instead.
    if (isWatermarkShown())
        return QString();
    return m_dropDownEdit->text();
}

void DropDownPanelEdit::set_Text(const QString &text)
{
    // The watermark is written with text events off: it is no committed text
    // that a search or a row look-up would go by.
    if (textEventsEnabled()) {
        // Real text replaces a shown watermark: the watermark state is cleared before the
        // committed text is stored.
        if (isWatermarkEnabled()) {
            setTextShade(0);
            setWatermarkShown(false);
        }
        setCommittedText(text);
    }
    // The line edit is written in both cases; with text events off this only changes what is
    // displayed.
    m_dropDownEdit->setText(text);
}

QVariant DropDownPanelEdit::get_Value()
{
    return m_selectedValue;
}

void DropDownPanelEdit::set_Value(const QVariant &value)
{
    // Only stored: the shown text and the highlighted row are untouched until selectMatchingRow
    // reads the value on the next search or panel build.
    m_selectedValue = value;
}

bool DropDownPanelEdit::get_IsReadOnly()
{
    return m_dropDownEdit->isReadOnly();
}

void DropDownPanelEdit::set_IsReadOnly(bool value)
{
    // The base class records the flag first, then the inner widget applies it.
    TextEditBase::set_IsReadOnly(value);
    m_dropDownEdit->setReadOnly(value);
}

int DropDownPanelEdit::get_MaxLength()
{
    return m_dropDownEdit->maxLength();
}

void DropDownPanelEdit::set_MaxLength(int value)
{
    TextEditBase::set_MaxLength(value);
    m_dropDownEdit->setMaxLength(value);
}

void DropDownPanelEdit::set_Width(int width)
{
    // Width and height go to the inner edit's fixed edit size, the same setters the constructor
    // uses for its 130 by 22 default.
    m_dropDownEdit->setFixedEditWidth(width);
}

void DropDownPanelEdit::set_Height(int height)
{
    m_dropDownEdit->setFixedEditHeight(height);
}

void DropDownPanelEdit::setCellEditor(bool value)
{
    m_dropDownEdit->setCellEditor(value);
}

bool DropDownPanelEdit::isCellEditor() const
{
    return m_dropDownEdit->isCellEditor();
}

VPanel *DropDownPanelEdit::panelContent() const
{
    return m_panelContent;
}

void DropDownPanelEdit::set_PanelSource(const QScriptValue &value)
{
    m_panelSource = value;
    // The source learns its owner at once, through its set_OwningEdit method called with this
    // control's script value.
    callPanelSource(QStringLiteral("set_OwningEdit"), QScriptValueList() << scriptValue());
}

void DropDownPanelEdit::setPanelSize(int w, int h)
{
    m_dropDownEdit->setPanelSize(w, h);
}

QScriptValue DropDownPanelEdit::callPanelSource(const QString &name, const QScriptValueList &arguments)
{
    // The source method is called by name and its result returned unchanged, even when the call
    // failed.
    const QScriptValue result = callScriptMethod(m_panelSource, name, arguments);
    QScriptEngine *scriptEngine = m_panelSource.engine();
    // Called from a key or a click there is no script to hand the error back
    // to: it goes where every uncaught handler error goes, and is cleared.
    if (scriptEngine && scriptEngine->hasUncaughtException() && !scriptEngine->isEvaluating())
        QMetaObject::invokeMethod(scriptEngine, "signalHandlerException", Qt::DirectConnection,
            Q_ARG(QScriptValue, scriptEngine->uncaughtException()));
    // With a script still evaluating, the exception is left in place for that script to see.
    if (scriptEngine && !scriptEngine->isEvaluating())
        scriptEngine->clearExceptions();
    return result;
}

void DropDownPanelEdit::raiseInitializePanel()
{
    const QScriptValue result = callPanelSource(QStringLiteral("createPanel"));
    // A control that the source kept from an earlier opening went with that
    // panel: its wrapper is left pointing at nothing.
    const bool gone = result.isQObject() && !result.toQObject();
    // An invalid result, or a wrapper whose object was deleted, is reported in a message box and
    // no panel is built.
    if (!result.isValid() || gone) {
        QtMessageBox::show(QString::fromUtf8("DropDownPanel::createPanel失败!"));
        return;
    }
    // Held in a QPointer because the source's initialize is script code that may delete the
    // control.
    QPointer<Control> control = qobject_cast<Control *>(result.toQObject());
    if (!control)
        return;
    callPanelSource(QStringLiteral("initialize"));
    // Checked again after initialize: the script may have deleted the control or closed the panel
    // meanwhile.
    if (!control || !m_dropDownEdit->hasPanel())
        return;
    VPanel *content = createVPanel();
    m_panelContent = content;
    content->setEngine(engine());
    content->addControl(control);
    content->ensureInitialized();
    // Walks the control tree for a data grid and highlights the matching row in it.
    initializeChildren(control);
    if (control)
        control->ensureInitialized();
    // The root panel's own margin, but at least 1: margin 0 gives 1, margin 4 gives 4; a root that
    // is no panel gets 1.
    int margin = 1;
    if (auto *panel = qobject_cast<PanelBase *>(control.data()))
        margin = qMax(panel->get_Margin(), 1);
    if (QLayout *layout = content->layout()) {
        layout->setContentsMargins(margin, margin, margin, margin);
        m_dropDownEdit->setContentLayout(layout);
    }
    // Focus returns to the edit so typing goes on in the line edit rather than in the new panel.
    m_dropDownEdit->setFocus();
}

// Depth-first over nested panels, each child initialized before its own children; a control that
// is no panel ends the walk there. Each DataGrid found replaces m_resultGrid, so the last one
// visited is kept. Always returns true.
bool DropDownPanelEdit::initializeChildren(Control *child)
{
    auto *panel = qobject_cast<PanelBase *>(child);
    if (!panel)
        return true;
    // Iterates a copy, so children added or removed while they initialize do not disturb the loop.
    const ControlCollection children = *panel->controls();
    for (Control *control : children) {
        if (!control)
            continue;
        control->ensureInitialized();
        if (control->inherits("DataGrid")) {
            m_resultGrid = qobject_cast<Widget *>(control);
            // A click on an entry of the list picks it, as on any desktop list.
            if (QTableWidget *table = resultTable())
                table->viewport()->installEventFilter(this);
            selectMatchingRow();
        }
        initializeChildren(control);
    }
    return true;
}

QTableWidget *DropDownPanelEdit::resultTable() const
{
    // Null when no grid is cached or the grid's widget is no QTableWidget.
    return m_resultGrid ? qobject_cast<QTableWidget *>(m_resultGrid->widget()) : nullptr;
}

// The stored value is matched against DataValueField first; with no value, the committed text
// against DataTextField. With neither, or with no match, row 0 is made current. Example: value
// "7", value field "id", rows with id 3 and 7: row 1 is selected.
void DropDownPanelEdit::selectMatchingRow()
{
    QTableWidget *table = resultTable();
    if (!table)
        return;
    table->setFocus();
    QString field;
    QString wanted;
    if (!m_selectedValue.toString().isEmpty()) {
        field = m_valueField;
        wanted = m_selectedValue.toString();
    } else if (!committedText().isEmpty()) {
        field = m_textField;
        wanted = committedText();
    }
    int found = 0;
    if (!wanted.isNull()) {
        // Table rows, through the grid's own row mapping: a sorted grid shows
        // its rows in another order than its row list.
        for (int row = 0; row < table->rowCount(); ++row) {
            QVariant rowData;
            // Called by name; without a findRowData method on the grid, rowData stays invalid and
            // the row cannot match.
            QMetaObject::invokeMethod(m_resultGrid, "findRowData", Q_RETURN_ARG(QVariant, rowData), Q_ARG(int, row));
            if (rowData.toMap().value(field).toString() == wanted) {
                found = row;
                break;
            }
        }
    }
    table->setCurrentCell(found, 0);
}

void DropDownPanelEdit::raiseTextEdited(const QString &text)
{
    // Typed text no longer stands for a picked value, so the value is emptied first, even with
    // text events off.
    m_selectedValue = QString::fromLatin1("");
    if (!textEventsEnabled())
        return;
    // Typing into a closed edit opens the panel before the search runs, so the search has a grid
    // to fill.
    if (!m_dropDownEdit->hasPanel())
        m_dropDownEdit->showDropDownPanel();
    setCommittedText(text);
    callPanelSource(QStringLiteral("search"), QScriptValueList() << QScriptValue(text));
    // The next textChanged is skipped once: raiseChange below stands for this edit.
    m_skipTextChange = true;
    selectMatchingRow();
    // An empty DataSource means the search found nothing, so the list closes instead of showing
    // empty.
    if (m_resultGrid && m_resultGrid->property("DataSource").toList().isEmpty())
        closePanel();
    raiseChange();
}

void DropDownPanelEdit::raiseTextChanged(const QString &)
{
    // Covers text set from code such as set_Text; a change already raised by raiseTextEdited is
    // skipped once.
    if (m_skipTextChange) {
        m_skipTextChange = false;
        return;
    }
    if (textEventsEnabled())
        raiseChange();
}

void DropDownPanelEdit::doSelect(const QVariant &value, const QString &text)
{
    m_dropDownEdit->setFocus();
    set_Value(value);
    // Text is trimmed, so "  abc " shows as "abc"; with text events on, set_Text also makes it the
    // committed text.
    set_Text(text.trimmed());
    closePanel();
}

void DropDownPanelEdit::closePanel()
{
    m_dropDownEdit->deletePanel();
    // Cleared here as well, so the grid pointer is gone as soon as closePanel returns.
    forgetPanel();
}

void DropDownPanelEdit::forgetPanel()
{
    m_resultGrid = nullptr;
}

void DropDownPanelEdit::moveUp()
{
    moveBy(-1);
}

void DropDownPanelEdit::moveDown()
{
    moveBy(1);
}

void DropDownPanelEdit::moveBy(int step)
{
    QTableWidget *table = resultTable();
    if (!table)
        return;
    table->setFocus();
    const int rows = table->rowCount();
    if (rows < 1)
        return;
    // Wraps both ways: with 5 rows, Up from row 0 gives row 4 and Down from row 4 gives row 0.
    // With no current row (-1), Down gives 0 and Up gives -2, which becomes row 4.
    int row = table->currentRow() + step;
    if (row >= rows)
        row = 0;
    else if (row < 0)
        row = rows - 1;
    table->setCurrentCell(row, 0);
}

bool DropDownPanelEdit::pickHighlighted()
{
    QTableWidget *table = resultTable();
    if (!m_dropDownEdit->hasPanel() || !table || table->currentRow() < 0)
        return false;
    pick();
    return true;
}

void DropDownPanelEdit::pick()
{
    // The pick is the grid's own doubleClickRow on the current cell, invoked by name; the panel
    // closes afterwards and ValuePitchOn is raised with this control.
    if (QTableWidget *table = resultTable())
        QMetaObject::invokeMethod(
            m_resultGrid, "doubleClickRow", Q_ARG(int, table->currentRow()), Q_ARG(int, table->currentColumn()));
    closePanel();
    emit OnValuePitchOn(scriptValue());
}

bool DropDownPanelEdit::handleKey(QKeyEvent *event)
{
    // Returns true when the key is used up here and must not reach the line edit.
    const bool open = m_dropDownEdit->hasPanel();
    const bool cellEditor = m_dropDownEdit->isCellEditor();
    switch (event->key()) {
    case Qt::Key_Tab:
        if (cellEditor) {
            // The grid commits on Enter: Tab becomes one, and takes the row
            // highlighted in an open list as Enter does.
            if (open)
                pick();
            // sendEvent is synchronous, so the Enter below passes this filter while the flag is
            // still set and goes on to the grid untouched.
            m_syntheticEnter = true;
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier);
            QCoreApplication::sendEvent(m_dropDownEdit->lineEdit(), &enter);
            return true;
        }
        if (open)
            closePanel();
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_syntheticEnter) {
            m_syntheticEnter = false;
            return false;
        }
        if (open) {
            pick();
            // In a cell editor Enter continues to the grid so the grid commits; elsewhere it is
            // consumed.
            return !cellEditor;
        }
        // In a cell editor with text and no open list, Enter is left to the grid; in any other
        // case Enter opens the list.
        if (cellEditor && !m_dropDownEdit->lineEdit()->text().isEmpty())
            return false;
        m_dropDownEdit->showDropDownPanel();
        return true;
    case Qt::Key_Backtab:
        // Back in the grid, as Tab goes on: the highlighted row is taken first.
        if (cellEditor && open)
            pick();
        return false;
    case Qt::Key_Down:
        // Up and Down move the highlight only while a list is open; otherwise they go on to the
        // line edit.
        if (!open)
            return false;
        moveDown();
        return true;
    case Qt::Key_Up:
        if (!open)
            return false;
        moveUp();
        return true;
    case Qt::Key_Escape:
        // Escape closes the list but is not consumed, so the line edit and its parents still
        // receive it.
        if (open)
            closePanel();
        return false;
    default:
        return false;
    }
}

bool DropDownPanelEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Focus given to the inner widget is passed on to its line edit, where typing happens.
    if (watched == m_dropDownEdit) {
        if (event->type() == QEvent::FocusIn)
            m_dropDownEdit->lineEdit()->setFocus();
        return false;
    }
    QTableWidget *table = resultTable();
    if (table && watched == table->viewport()) {
        // Only a left-button release over a valid cell counts as a pick; other presses and
        // releases only select or scroll as usual.
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
            && table->indexAt(static_cast<QMouseEvent *>(event)->pos()).isValid()) {
            // Picked once the click is over: the pick closes the list the click is in.
            QMetaObject::invokeMethod(
                this, [this] { pickHighlighted(); }, Qt::QueuedConnection);
        }
        return false;
    }
    if (watched != m_dropDownEdit->lineEdit())
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        raiseGotFocus();
        return false;
    case QEvent::FocusOut:
        raiseLostFocus();
        return false;
    case QEvent::KeyPress:
        return handleKey(static_cast<QKeyEvent *>(event));
    default:
        return false;
    }
}

VESK_SCRIPT_EVENT(DropDownPanelEdit, ValuePitchOn, OnValuePitchOn(QScriptValue))
