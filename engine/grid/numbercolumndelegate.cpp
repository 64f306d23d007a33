#include "grid/numbercolumndelegate.h"

#include "grid/numbercolumn.h"
#include "utils/numberutils.h"

#include <QDoubleValidator>
#include <QIntValidator>
#include <QLineEdit>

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
    editor->setMaxLength(m_precision);
    if (m_numberType == 2 || m_numberType == 3) {
        editor->setValidator(new QIntValidator(m_numberType == 3 ? 0 : INT_MIN, INT_MAX, editor));
    } else {
        // With trimmed decimals the rounding scale bounds what may be typed.
        const int decimals = m_decimalDigits >= 0 ? m_decimalDigits : (m_decimalScale >= 0 ? m_decimalScale : 10);
        auto *validator = new QDoubleValidator(editor);
        validator->setDecimals(decimals);
        validator->setNotation(QDoubleValidator::StandardNotation);
        validator->setLocale(QLocale::c());
        if (m_numberType == 1)
            validator->setBottom(0);
        editor->setValidator(validator);
    }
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
    if (line && !text.isEmpty())
        line->setText(format(text));
}

QString NumberColumnDelegate::refusal(QWidget *editor) const
{
    if (ColumnDelegate::refusal(editor).isEmpty())
        return QString();
    const QString typed = qobject_cast<QLineEdit *>(editor)->text();
    if (m_numberType == 2 || m_numberType == 3)
        return QString::fromUtf8("“%1”不是整数，请输入整数").arg(typed);
    return QString::fromUtf8("“%1”不是数字，请输入数字").arg(typed);
}

void NumberColumnDelegate::writeEditorData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return;
    const QString typed = line->text();
    model->setData(index, typed.isEmpty() && !m_displayEmptyForZero ? QString() : format(typed), Qt::EditRole);
}
