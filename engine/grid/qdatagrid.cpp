#include "grid/qdatagrid.h"

#include "containers/scrollbarex.h"
#include "grid/columndelegate.h"
#include "grid/datagrid.h"
#include "grid/footerview.h"
#include "utils/numberutils.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleOptionHeader>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char *const kSelectAll = "selectAll";
const int kLeastRowNumberWidth = 24;

quint64 nextLookGeneration()
{
    static quint64 generations = 0;
    return ++generations;
}

int decimalDigits(int number)
{
    int digits = 1;
    for (; number >= 10; number /= 10)
        ++digits;
    return digits;
}

QString selectAllText(bool allShown)
{
    return allShown ? QString::fromUtf8("全部清除") : QString::fromUtf8("全部选中");
}

// The first box is ticked while every column is on show, and names what a
// click on it then does: "全部清除" clears them, "全部选中" brings them all back.
void showSelectAll(QCheckBox *box, bool allShown)
{
    box->setText(selectAllText(allShown));
    box->setChecked(allShown);
}

// The column chooser answers the keys of a list of check boxes, with the
// keyboard on its first column as it opens: the arrows move from box to box,
// Home and End to the first and the last, Space ticks or clears the box,
// Enter and Escape close the list, and a typed character goes to the next
// box whose caption starts with it.
class ColumnChooser : public QFrame
{
public:
    explicit ColumnChooser(QWidget *parent)
        : QFrame(parent, Qt::Popup)
    {
    }

    void addBox(QCheckBox *box)
    {
        m_boxes.append(box);
        box->installEventFilter(this);
    }

    // Moved as by Tab, so that the box shows it has the keys: Space must
    // not tick a box the user cannot find. The box the popup gave the focus
    // as it opened is marked all the same.
    void focusBox(QCheckBox *box)
    {
        box->setFocus(Qt::TabFocusReason);
        setAttribute(Qt::WA_KeyboardFocusChange);
        box->update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && m_boxes.contains(qobject_cast<QCheckBox *>(watched)))
            return takeKey(static_cast<QKeyEvent *>(event));
        return QFrame::eventFilter(watched, event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (!takeKey(event))
            QFrame::keyPressEvent(event);
    }

private:
    int focusedBox() const
    {
        for (int i = 0; i < m_boxes.size(); ++i) {
            if (m_boxes.at(i)->hasFocus())
                return i;
        }
        return -1;
    }

    void focusBoxAt(int index)
    {
        if (index >= 0 && index < m_boxes.size())
            focusBox(m_boxes.at(index));
    }

    bool takeKey(QKeyEvent *event)
    {
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return passOn(event);
        const int current = focusedBox();
        switch (event->key()) {
        case Qt::Key_Up:
            focusBoxAt(qMax(0, current - 1));
            return true;
        case Qt::Key_Down:
            focusBoxAt(current + 1 < m_boxes.size() ? current + 1 : current);
            return true;
        case Qt::Key_Home:
            focusBoxAt(0);
            return true;
        case Qt::Key_End:
            focusBoxAt(m_boxes.size() - 1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // The choices are made as the boxes change: closing keeps them.
            close();
            return true;
        default:
            break;
        }
        const QString typed = event->text();
        if (typed.isEmpty() || !typed.at(0).isPrint() || typed.at(0).isSpace())
            return false;
        for (int step = 1; step <= m_boxes.size(); ++step) {
            const int index = (qMax(current, 0) + step) % m_boxes.size();
            if (m_boxes.at(index)->text().startsWith(typed, Qt::CaseInsensitive)) {
                focusBoxAt(index);
                break;
            }
        }
        // A character never reaches the grid under the list.
        return true;
    }

    // A key of the window beneath (a save, another page) finds the list
    // open as a popup, where none of the window's shortcuts reach: the list
    // goes as Escape takes it, and the key goes to the grid once it is gone,
    // so that it acts as it would with the list closed. The key that opens
    // the list closes it.
    bool passOn(QKeyEvent *event)
    {
        switch (event->key()) {
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Shift:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return false;
        default:
            break;
        }
        close();
        if (event->matches(QKeySequence::SelectAll))
            return true;
        QWidget *beneath = parentWidget();
        QPointer<QWidget> grid = beneath;
        const int key = event->key();
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        const QString text = event->text();
        // Sent, not posted as the window system's: Qt tries a sent key
        // against the shortcuts first, as it would a typed one.
        QTimer::singleShot(0, beneath, [grid, key, modifiers, text] {
            if (!grid)
                return;
            QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
            QCoreApplication::sendEvent(grid, &press);
        });
        return true;
    }

    QList<QCheckBox *> m_boxes;
};

} // namespace

QDataGrid::QDataGrid(QWidget *parent)
    : QTableWidget(parent)
    , m_lookGeneration(nextLookGeneration())
    , m_footer(new FooterView(this))
{
    m_footer->setSectionsMovable(false);
    m_footer->setSectionResizeMode(QHeaderView::Fixed);
    // Its sections take the table's widths, the narrow row-number column's
    // included, or the sums would stand right of their columns.
    m_footer->setMinimumSectionSize(1);
    m_footer->hide();
    m_footer->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A text wider than its column ends in "…" as the cells above it do (a
    // header cuts its text off at the left, with nothing to show it); a sum
    // shows that it does not fit.
    m_footer->setTextElideMode(textElideMode());
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBar(new ScrollBarEx(Qt::Vertical, this));
    setHorizontalScrollBar(new ScrollBarEx(Qt::Horizontal, this));
    verticalHeader()->setFixedWidth(kLeastRowNumberWidth);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &QDataGrid::setHorizontalScrollBarValue);
    installEventFilter(this);
}

QDataGrid::~QDataGrid()
{
    emit OnDestroyed();
    clearContents();
    delete m_chooserPanel;
}

QWidget *QDataGrid::openEditor(ColumnDelegate **delegate) const
{
    if (state() != EditingState)
        return nullptr;
    const QModelIndex index = currentIndex();
    QWidget *editor = indexWidget(index);
    *delegate = editor ? qobject_cast<ColumnDelegate *>(itemDelegateForColumn(index.column())) : nullptr;
    // An edit whose end is being raised (a save from its own end handler)
    // or was cancelled is the end's to decide.
    return *delegate && !ColumnDelegate::isEditEnding(editor) ? editor : nullptr;
}

QString QDataGrid::openEditorRefusal() const
{
    ColumnDelegate *delegate = nullptr;
    QWidget *editor = openEditor(&delegate);
    QString reason;
    if (!editor || delegate->judge(editor, &reason) != ColumnDelegate::Worth::Refused)
        return QString();
    return reason;
}

void QDataGrid::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles)
{
    // Qt loads a changed cell's value into its open editor: whatever writes
    // the cell being typed in (a save, the application from a handler or a
    // timer), the editor keeps what the user typed, and Enter decides. An
    // editor with nothing typed shows the new value; one whose typing a
    // save took still holds the user's typing, whatever the cell holds now
    // (an application that refused it and put the old value back).
    QWidget *editor = state() == EditingState && topLeft == bottomRight && topLeft == currentIndex()
        ? indexWidget(topLeft)
        : nullptr;
    if (editor && !ColumnDelegate::takesCellChange(editor, topLeft)) {
        update(topLeft);
        return;
    }
    QTableWidget::dataChanged(topLeft, bottomRight, roles);
    if (editor)
        ColumnDelegate::noteEditorInStep(editor, topLeft);
}

void QDataGrid::setOwner(DataGrid *grid)
{
    m_grid = grid;
    setCornerButtonShown(false);
    connect(this, &QDataGrid::refreshItemQue, grid, [grid](int first, int last) {
        QMetaObject::invokeMethod(grid, "refreshDataGrid", Qt::QueuedConnection, Q_ARG(int, first), Q_ARG(int, last));
    });
    connect(this, SIGNAL(refreshItem(int, int)), grid, SLOT(refreshDataGrid(int, int)));
}

void QDataGrid::setCurrentCell(int row, int column)
{
    if (column >= 0 && column < columnCount()) {
        const int shown = shownColumnNear(column);
        if (shown >= 0)
            column = shown;
    }
    QTableWidget::setCurrentCell(row, column);
}

void QDataGrid::setColumnHidden(int column, bool hide)
{
    QTableWidget::setColumnHidden(column, hide);
    const QModelIndex current = currentIndex();
    if (!hide || !current.isValid() || current.column() != column)
        return;
    const int shown = shownColumnNear(column);
    // Only the current cell moves: the rows selected stay so. Its editor
    // goes with it, as when the user moves on.
    if (shown >= 0 && selectionModel()) {
        selectionModel()->setCurrentIndex(model()->index(current.row(), shown), QItemSelectionModel::NoUpdate);
        return;
    }
    // Nowhere to go: the editor closes, keeping what it holds, rather than
    // go on taking keys out of sight.
    if (QWidget *editor = state() == EditingState ? indexWidget(current) : nullptr) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

int QDataGrid::shownColumnNear(int column) const
{
    const QHeaderView *header = horizontalHeader();
    const bool known = column >= 0 && column < header->count();
    if (known && !header->isSectionHidden(column))
        return column;
    const int visual = known ? header->visualIndex(column) : -1;
    for (int i = visual + 1; i < header->count(); ++i) {
        if (!header->isSectionHidden(header->logicalIndex(i)))
            return header->logicalIndex(i);
    }
    for (int i = visual - 1; i >= 0; --i) {
        if (!header->isSectionHidden(header->logicalIndex(i)))
            return header->logicalIndex(i);
    }
    return -1;
}

void QDataGrid::setFooterValue(int section, const QVariant &value)
{
    const double rounded = NumberUtils::round(value.toString().toDouble(), 2);
    setFooterText(section, QString::asprintf("%0.2f", rounded));
}

void QDataGrid::setFooterText(int section, const QString &text)
{
    if (m_footerModel)
        m_footerModel->setHeaderData(section, Qt::Horizontal, text);
}

QString QDataGrid::footerText(int section) const
{
    return m_footerModel ? m_footerModel->headerData(section, Qt::Horizontal).toString() : QString();
}

void QDataGrid::setUpFooter(int columnCount)
{
    m_footer->show();
    QStandardItemModel *old = m_footerModel;
    m_footerModel = new QStandardItemModel(1, columnCount + 1, this);
    m_footer->setModel(m_footerModel);
    delete old;
    for (int i = 0; i <= columnCount; ++i) {
        m_footerModel->setHeaderData(i, Qt::Horizontal, QString());
        if (i > 0 && i <= columnCount)
            m_footer->resizeSection(i, columnWidth(i - 1));
    }
    updateGeometries();
}

void QDataGrid::removeLeafColumn(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    const int count = columnCount();
    for (int i = column; i < count - 1; ++i)
        setItemDelegateForColumn(i, itemDelegateForColumn(i + 1));
    setItemDelegateForColumn(count - 1, nullptr);
    removeColumn(column);
    if (m_footerModel && column + 1 < m_footerModel->columnCount())
        m_footerModel->removeColumn(column + 1);
}

void QDataGrid::hideFooter()
{
    m_footer->hide();
    setViewportMargins(0, 0, 0, 0);
}

void QDataGrid::resizeFooterSection(int section, int size)
{
    m_footer->resizeSection(section, size);
}

void QDataGrid::moveFooterSection(int from, int to)
{
    m_footer->moveSection(from, to);
}

void QDataGrid::setCornerButtonShown(bool shown)
{
    if (QAbstractButton *corner = findChild<QAbstractButton *>())
        corner->setProperty("ShowCornerButton", shown);
    setProperty("ShowCornerButton", shown);
}

void QDataGrid::setFooterHeight(int height)
{
    m_footerHeight = height;
    updateGeometries();
}

void QDataGrid::announceRows(int first, int last)
{
    emit refreshItem(first, last);
}

void QDataGrid::announceRowsInView()
{
    int last = verticalHeader()->logicalIndexAt(viewport()->height() - 5);
    if (last < 0)
        last = rowCount() - 1;
    if (last + 1 < 0)
        return;
    emit refreshItem(firstRowInView(), last + 1);
}

int QDataGrid::firstRowInView() const
{
    return qMax(0, verticalHeader()->logicalIndexAt(0));
}

void QDataGrid::fitRowNumbers()
{
    // Only a new digit count or font changes the width, so rows added one by
    // one measure nothing. The font changes when a style sheet reaches the
    // header, after the first rows have been measured.
    QHeaderView *vertical = verticalHeader();
    const int digits = decimalDigits(rowCount());
    if (digits == m_rowNumberDigits && vertical->font() == m_rowNumberFont)
        return;
    m_rowNumberDigits = digits;
    m_rowNumberFont = vertical->font();
    // Measured as the header measures its sections: in bold, which is how it
    // draws the number of a selected row.
    QFont font = m_rowNumberFont;
    font.setBold(true);
    const QFontMetrics metrics(font);
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    QStyleOptionHeader option;
    option.initFrom(vertical);
    option.orientation = Qt::Vertical;
    option.fontMetrics = metrics;
    option.text = QString(digits, widest);
    const QSize size = vertical->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), vertical);
    vertical->setFixedWidth(qMax(kLeastRowNumberWidth, size.width()));
}

void QDataGrid::updateGeometries()
{
    fitRowNumbers();
    QTableWidget::updateGeometries();
    placeFooter();
}

void QDataGrid::placeFooter()
{
    if (!m_footer || m_footer->isHidden() || !m_footerUpdateAllowed)
        return;
    QHeaderView *vertical = verticalHeader();
    QHeaderView *horizontal = horizontalHeader();
    const int left = vertical->isHidden()
        ? 0
        : qBound(vertical->minimumWidth(), vertical->sizeHint().width(), vertical->maximumWidth());
    const int top = horizontal->isHidden()
        ? 0
        : qBound(horizontal->minimumHeight(), horizontal->sizeHint().height(), horizontal->maximumHeight());
    if (isRightToLeft())
        setViewportMargins(0, top, left, m_footerHeight);
    else
        setViewportMargins(left, top, 0, m_footerHeight);
    // The row-number column widens with the row count, scrolled or not.
    m_footer->resizeSection(0, vertical->width());
    m_footer->setSectionHidden(0, vertical->isHidden());
    if (m_horizontallyScrolled) {
        // Still placed below the rows: a grid resized while scrolled sideways
        // would otherwise leave its footer lying over a row.
        setHorizontalScrollBarValue(horizontalScrollBar()->value());
        return;
    }
    const int footerTop = horizontal->height() + viewport()->height() + 1;
    m_footer->setGeometry(
        QRect(QPoint(1, footerTop), QPoint(vertical->width() + horizontal->width(), footerTop + m_footerHeight - 1)));
}

void QDataGrid::setHorizontalScrollBarValue(int value)
{
    m_horizontallyScrolled = value != 0;
    if (!m_footer || m_footer->isHidden())
        return;
    const int footerTop = horizontalHeader()->height() + viewport()->height() + 1;
    m_footer->setGeometry(QRect(QPoint(1 - value, footerTop),
        QPoint(verticalHeader()->width() + horizontalHeader()->width() - 1, footerTop + m_footerHeight - 1)));
}

void QDataGrid::scrollContentsBy(int dx, int dy)
{
    QTableWidget::scrollContentsBy(dx, dy);
    if (dy == 0)
        return;
    const int first = firstRowInView();
    int last = verticalHeader()->logicalIndexAt(viewport()->height() - 5);
    if (last < 0)
        last = rowCount() - 1;
    last += 1;
    if (last < 0)
        return;
    if (m_keyNavigation)
        emit refreshItemQue(first, last);
    else
        emit refreshItem(first, last);
}

bool QDataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::Resize:
            ++m_resizeCount;
            if (m_resizeCount >= 2 && m_shown && m_grid && m_grid->isDataSourceAssigned()) {
                const int height = static_cast<QResizeEvent *>(event)->size().height();
                emit refreshItem(firstRowInView(), verticalHeader()->logicalIndexAt(height - 35));
            }
            break;
        case QEvent::Hide:
            // The window's own close button hides the window without deleting
            // the form, and a form that is never deleted would never save its
            // widths. A minimised window hides spontaneously and stays open.
            if (m_shown && !event->spontaneous() && window()->isHidden())
                emit windowClosed();
            break;
        case QEvent::WindowDeactivate:
            m_pressPosition = QPoint();
            break;
        case QEvent::Show:
            if (!m_shown) {
                m_shown = true;
                if (m_grid && m_grid->isDataSourceAssigned())
                    emit refreshItem(firstRowInView(), verticalHeader()->logicalIndexAt(viewport()->height()));
            }
            break;
        default:
            break;
        }
    }
    return QTableWidget::eventFilter(watched, event);
}

void QDataGrid::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // With every column hidden the current cell is one the user cannot see:
    // no key may change it, and Ctrl+A still opens the chooser that brings
    // the columns back.
    if (currentIndex().isValid() && isColumnHidden(currentColumn())) {
        setCurrentCell(currentRow(), currentColumn());
        if (isColumnHidden(currentColumn()) && !event->matches(QKeySequence::SelectAll)) {
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
                QWidget::focusNextPrevChild(key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
            else
                event->ignore();
            return;
        }
    }
    // Tab walks the cells of a grid the user fills in. A read-only grid has
    // no cell to fill: Tab leaves it as it leaves any other control, and
    // Ctrl+Tab leaves any grid, so the keyboard is never caught in one.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab)
        && ((m_grid && m_grid->get_IsReadOnly()) || (event->modifiers() & Qt::ControlModifier))) {
        QWidget::focusNextPrevChild(key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    if (m_grid && m_grid->get_IsReadOnly()) {
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && currentRow() >= 0)
            emit cellDoubleClicked(currentRow(), currentColumn());
        // No keyboard search in a read-only grid, and the key stops here.
        if (key >= 33 && key <= 89)
            return;
    }
    m_keyNavigation = true;
    // On an editable grid every typed key would be taken as an edit; a
    // column that opens no editor finds a row by its text instead.
    if (m_grid && !m_grid->get_IsReadOnly() && !m_grid->isColumnEditable(currentColumn()) && key != Qt::Key_Space
        && !event->text().isEmpty() && event->text().at(0).isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        keyboardSearch(event->text());
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void QDataGrid::keyboardSearch(const QString &search)
{
    // Typing into a cell that would not open (its begin-edit was cancelled)
    // must not jump to another row; read-only columns search.
    if (m_grid && m_grid->isColumnEditable(currentColumn()))
        return;
    QTableWidget::keyboardSearch(search);
}

void QDataGrid::inputMethodEvent(QInputMethodEvent *event)
{
    // Text from an input method opens the cell like a typed character, and
    // goes into the editor: the table's own handling opens it empty-handed.
    const QModelIndex current = currentIndex();
    if (current.isValid() && isColumnHidden(current.column())) {
        event->ignore();
        return;
    }
    if (!m_grid || !m_grid->isColumnEditable(current.column()) || state() == EditingState || indexWidget(current)
        || event->commitString().isEmpty() || !edit(current, AnyKeyPressed, event)) {
        QTableWidget::inputMethodEvent(event);
        return;
    }
    QWidget *editor = indexWidget(current);
    while (editor && editor->focusProxy())
        editor = editor->focusProxy();
    if (editor)
        QCoreApplication::sendEvent(editor, event);
}

void QDataGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPosition = event->pos();
    QTableWidget::mousePressEvent(event);
    // A press never takes the one selected row away in single selection:
    // the current cell is selected again through the grid.
    if (selectionMode() == QAbstractItemView::SingleSelection && m_grid && currentRow() >= 0) {
        const int row = currentRow();
        const int column = currentColumn();
        clearSelection();
        m_grid->setCurrentCell(row, column);
    }
}

void QDataGrid::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressPosition = QPoint();
    QTableWidget::mouseReleaseEvent(event);
}

void QDataGrid::mouseMoveEvent(QMouseEvent *event)
{
    // Not passed on: the grid has no drag-selection.
    if (!m_dragEnabled || m_pressPosition.isNull())
        return;
    if ((event->pos() - m_pressPosition).manhattanLength() < 10 || !itemAt(event->pos()))
        return;
    startRowDrag();
}

void QDataGrid::setDragEnabled(bool enabled)
{
    m_dragEnabled = enabled;
    QTableWidget::setDragEnabled(enabled);
}

QMimeData *QDataGrid::rowDragData() const
{
    const QVariantList rows = m_grid ? m_grid->get_SelectedItems() : QVariantList();
    if (rows.isEmpty())
        return nullptr;
    QString text = rows.first().toMap().value(m_displayRols).toString();
    if (rows.size() > 1)
        text += QLatin1String(" ......");
    auto *data = new QMimeData;
    data->setText(text);
    data->setProperty("data", rows);
    return data;
}

void QDataGrid::startRowDrag()
{
    m_pressPosition = QPoint();
    QMimeData *data = rowDragData();
    if (!data)
        return;
    QPixmap picture(130, 30);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.fillRect(QRect(QPoint(0, 0), QPoint(129, 29)), QColor(100, 200, 250, 100));
        painter.drawText(QPoint(10, 20), data->text());
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(picture);
    drag->setHotSpot(QPoint(80, 20));
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void QDataGrid::acceptRowDrag(QDropEvent *event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    const int row = rowAt(event->pos().y());
    if (row >= 0)
        selectRow(row);
    if (event->source() == this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

void QDataGrid::dragEnterEvent(QDragEnterEvent *event)
{
    acceptRowDrag(event);
}

void QDataGrid::dragMoveEvent(QDragMoveEvent *event)
{
    acceptRowDrag(event);
}

void QDataGrid::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit dropEventHappend(event->mimeData()->property("data"), rowAt(event->pos().y()));
}

void QDataGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_grid && m_grid->get_IsReadOnly() && m_grid->get_RecordCount() == 0)
        return;
    QTableWidget::mouseDoubleClickEvent(event);
}

void QDataGrid::paintEvent(QPaintEvent *event)
{
    // Read once a paint, not for each cell: a widget's palette is worked
    // out anew at every asking.
    const QBrush floor = viewport()->palette().brush(viewport()->backgroundRole());
    m_cellFloor = viewport()->autoFillBackground() && floor.style() == Qt::SolidPattern ? floor.color() : QColor();
    QTableWidget::paintEvent(event);
    m_cellFloor = QColor();
    paintCurrentCellFrame();
    if (!m_grid || !m_grid->get_IsShowLine() || !showGrid())
        return;
    // Row heights are set when rows are filled; painting only reads them.
    const int step = qMax(1, m_grid->get_RowHeight());
    QPainter painter(viewport());
    QStyleOptionViewItem option = viewOptions();
    const QColor color
        = QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    QPen pen(color, 0, gridStyle(), Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    int row = firstRowInView();
    int y = rowCount() > 0 ? rowViewportPosition(row) : 0;
    const int lines = viewport()->height() / step + 1;
    for (int i = 0; i < lines; ++i, ++row) {
        const int height = row < rowCount() ? qMax(step, rowHeight(row)) : step;
        y += height;
        painter.drawLine(0, y - 1, viewport()->width(), y - 1);
    }
}

void QDataGrid::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
        m_lookGeneration = nextLookGeneration();
        break;
    default:
        break;
    }
    QTableWidget::changeEvent(event);
}

void QDataGrid::paintCurrentCellFrame()
{
    // The style draws the focused cell's frame faintly, and not at all over
    // a selected row: with whole rows selected, nothing showed which column
    // the next key would edit. The frame is drawn while the keys come here,
    // in a colour that stands out on the row's own.
    const QModelIndex current = currentIndex();
    if (!current.isValid() || state() == EditingState || !(hasFocus() || viewport()->hasFocus()))
        return;
    const QRect cell = visualRect(current);
    if (cell.isEmpty())
        return;
    const bool selected = selectionModel() && selectionModel()->isSelected(current);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QColor color = palette().color(group, selected ? QPalette::HighlightedText : QPalette::Highlight);
    QPainter painter(viewport());
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
    painter.drawRect(cell.adjusted(1, 1, -2, -2));
}

void QDataGrid::selectAll()
{
    if (!m_grid || !m_grid->get_ShowCornerButton())
        return;
    deletePanel();
    auto *panel = new ColumnChooser(this);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(panel);
    auto *all = new QCheckBox(QString(), panel);
    all->setObjectName(QLatin1String(kSelectAll));
    layout->addWidget(all);
    panel->addBox(all);
    auto *separator = new QWidget(panel);
    separator->setFixedSize(90, 1);
    separator->setStyleSheet(QStringLiteral("background-color:#ffffff"));
    layout->addWidget(separator);
    m_allColumnsShown = true;
    QCheckBox *first = nullptr;
    const int count = m_grid->get_ColumnCount();
    for (int i = 0; i < count; ++i) {
        Column *column = m_grid->leafColumn(i);
        auto *box = new QCheckBox(column ? column->get_Caption() : QString(), panel);
        box->setObjectName(QString::number(i));
        box->setChecked(!isColumnHidden(i));
        if (isColumnHidden(i))
            m_allColumnsShown = false;
        connect(box, &QCheckBox::clicked, this, &QDataGrid::checkBoxStateChanged);
        layout->addWidget(box);
        panel->addBox(box);
        if (!first)
            first = box;
    }
    connect(all, &QCheckBox::clicked, this, &QDataGrid::checkBoxStateChanged);
    showSelectAll(all, m_allColumnsShown);
    m_chooserPanel = panel;
    // At least the room its boxes take in the font on show: a box cut off
    // at the bottom would leave its column out of reach.
    const QSize needed = panel->sizeHint();
    panel->resize(qMax(120, needed.width()), qMax(18 * count + 40, needed.height()));
    QWidget *corner = findChild<QAbstractButton *>();
    const QPoint at = corner ? corner->mapToGlobal(QPoint(0, corner->height())) : mapToGlobal(QPoint(0, 0));
    panel->move(at);
    // The keys go to the list at once, on a column rather than on the box
    // that clears them all: a popup with no focus of its own lets them fall
    // through to nothing until Tab.
    panel->show();
    panel->focusBox(first ? first : all);
}

void QDataGrid::deletePanel(QObject *)
{
    delete m_chooserPanel;
}

void QDataGrid::checkBoxStateChanged(bool)
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (!box || !m_chooserPanel)
        return;
    QCheckBox *all = m_chooserPanel->findChild<QCheckBox *>(QLatin1String(kSelectAll));
    QList<QCheckBox *> boxes = m_chooserPanel->findChildren<QCheckBox *>();
    boxes.removeAll(all);
    // A grid with no column on show is blank, and its keys would still
    // change the cells nobody sees: one column always stays. Clearing them
    // all keeps the first as the table shows them; the last one shown
    // cannot be cleared.
    if (box == all) {
        const bool show = !m_allColumnsShown;
        const int kept = show ? -1 : shownColumnNear(-1);
        for (QCheckBox *columnBox : boxes) {
            const int column = columnBox->objectName().toInt();
            columnBox->setChecked(show || column == kept);
            setColumnHidden(column, !show && column != kept);
        }
    } else {
        const int column = box->objectName().toInt();
        bool othersShown = false;
        for (int i = 0; i < columnCount(); ++i)
            othersShown = othersShown || (i != column && !isColumnHidden(i));
        if (box->isChecked() || othersShown)
            setColumnHidden(column, !box->isChecked());
        else
            box->setChecked(true);
    }
    m_allColumnsShown = true;
    for (QCheckBox *columnBox : boxes) {
        if (!columnBox->isChecked())
            m_allColumnsShown = false;
    }
    if (all)
        showSelectAll(all, m_allColumnsShown);
}
