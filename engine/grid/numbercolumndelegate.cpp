#include "grid/numbercolumndelegate.h"

#include "controls/numberinputvalidator.h"
#include "grid/numbercolumn.h"
#include "grid/openingdoubleclick.h"
#include "ui/uiutils.h"
#include "utils/numberutils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDoubleValidator>
#include <QHelpEvent>
#include <QIntValidator>
#include <QLineEdit>
#include <QToolTip>

#include <climits>

NumberColumnDelegate::NumberColumnDelegate(NumberColumn *column)
    : ColumnDelegate(column, true)
    , m_precision(column->get_DecimalPrecision())
    , m_decimalDigits(column->get_DecimalDigits())
    , m_decimalScale(column->get_DecimalScale())
    , m_displayEmptyForZero(column->get_DisplayEmptyForZero() != 0)
    , m_numberType(column->get_NumberType())
{
}

QWidget *NumberColumnDelegate::makeEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QLineEdit(parent);
    // The length is judged with the rest, so that a number too long is
    // refused with its reason instead of being cut to the column's length.
    const bool whole = m_numberType == 2 || m_numberType == 3;
    QValidator *kind = nullptr;
    if (whole) {
        auto *validator = new QIntValidator(m_numberType == 3 ? 0 : INT_MIN, INT_MAX, editor);
        validator->setLocale(QLocale::c());
        kind = validator;
    } else {
        // With trimmed decimals the rounding scale bounds what may be typed.
        const int decimals = m_decimalDigits >= 0 ? m_decimalDigits : (m_decimalScale >= 0 ? m_decimalScale : 10);
        auto *validator = new QDoubleValidator(editor);
        validator->setDecimals(decimals);
        validator->setNotation(QDoubleValidator::StandardNotation);
        validator->setLocale(QLocale::c());
        if (m_numberType == 1)
            validator->setBottom(0);
        kind = validator;
    }
    auto *input = new NumberInputValidator(kind, whole, m_precision, editor);
    if (!whole)
        input->setDecimals(qobject_cast<QDoubleValidator *>(kind)->decimals());
    QPointer<DataGrid> grid = this->grid();
    QPointer<QLineEdit> line = editor;
    connect(input, &NumberInputValidator::refused, editor, [grid, line](const QString &reason) {
        // Pointed at the cell typed in, as a refused date is.
        if (grid && line && line->hasFocus())
            UIUtils::showHint(reason, grid);
    });
    editor->setValidator(input);
    OpeningDoubleClick::watch(editor);
    return editor;
}

QString NumberColumnDelegate::format(const QString &text) const
{
    if (m_numberType == 2 || m_numberType == 3)
        return QString::number(text.trimmed().toLongLong());
    return NumberUtils::format(text.trimmed().toDouble(), m_decimalDigits, m_decimalScale);
}

void NumberColumnDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    if (!line || text.isEmpty())
        return;
    const QString shown = format(text);
    // A number the cell holds is kept as it is shown, however it got there
    // (a script, the database): its length bounds the typing as well, or
    // the editor would refuse the very number it opened with.
    if (auto *input = qobject_cast<NumberInputValidator *>(const_cast<QValidator *>(line->validator()))) {
        const int length = NumberInputValidator::countedLength(shown);
        if (input->maxCharacters() >= 0 && length > input->maxCharacters())
            input->setMaxCharacters(length);
    }
    line->setText(shown);
}

QString NumberColumnDelegate::refusal(QWidget *editor) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line || !line->validator())
        return QString();
    // An emptied cell is no number and may stay so; a minus or a point alone is half a number.
    QString text = line->text();
    // What the cell showed, untouched, is always kept.
    if (text.trimmed().isEmpty() || !isEditorChanged(editor))
        return QString();
    // The text is judged whole, as it stands: a key refused in it is still
    // in it, so nothing short of the user's mending makes it a number.
    auto *input = qobject_cast<const NumberInputValidator *>(line->validator());
    const QString refused = input ? input->refusal(text) : QString();
    if (!refused.isEmpty())
        return refused;
    int position = line->cursorPosition();
    if (line->validator()->validate(text, position) == QValidator::Acceptable)
        return QString();
    return NumberInputValidator::unfinishedReason(line->text(), m_numberType == 2 || m_numberType == 3);
}

void NumberColumnDelegate::writeEditorData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return;
    const QString typed = line->text();
    model->setData(index, typed.isEmpty() && !m_displayEmptyForZero ? QString() : format(typed), Qt::EditRole);
}

QStyleOptionViewItem NumberColumnDelegate::fittedCell(
    const QStyleOptionViewItem &option, const QModelIndex &index, QString *whole) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    *whole = cell.text;
    cell.text = m_fitted.shown(cell);
    return cell;
}

void NumberColumnDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QString whole;
    const QStyleOptionViewItem cell = fittedCell(option, index, &whole);
    const QWidget *widget = cell.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
}

bool NumberColumnDelegate::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event && view && event->type() == QEvent::ToolTip && index.isValid()) {
        QString whole;
        const QStyleOptionViewItem cell = fittedCell(option, index, &whole);
        if (cell.text != whole && index.data(Qt::ToolTipRole).toString().isEmpty()) {
            QToolTip::showText(event->globalPos(), whole, view, view->visualRect(index));
            return true;
        }
    }
    return ColumnDelegate::helpEvent(event, view, option, index);
}
