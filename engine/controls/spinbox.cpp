#include "controls/spinbox.h"

#include <QSpinBox>

SpinBox::SpinBox()
    : m_spinBox(new QSpinBox)
{
    connect(m_spinBox, SIGNAL(valueChanged(int)), this, SLOT(valueChanged()));
    setEditWidget(m_spinBox);
    m_spinBox->setRange(-9999999, 9999999);
    setCommittedText(get_Text());
}

SpinBox::~SpinBox() = default;

void SpinBox::valueChanged()
{
    // Each step is reported at once; the focus-out must not report it again.
    setCommittedText(get_Text());
    if (!m_scriptWrite)
        raiseChange();
}

void SpinBox::set_Value(const QVariant &value)
{
    m_scriptWrite = true;
    m_spinBox->setValue(value.toInt());
    m_scriptWrite = false;
}

QVariant SpinBox::get_Value()
{
    return QVariant(m_spinBox->value());
}

QString SpinBox::get_Text()
{
    return QString::number(m_spinBox->value());
}

void SpinBox::set_Text(const QString &)
{
}

int SpinBox::get_Minimum() const
{
    return m_spinBox->minimum();
}

void SpinBox::set_Minimum(int value)
{
    // A range that moves the value is the script's doing, not the user's.
    m_scriptWrite = true;
    m_spinBox->setMinimum(value);
    m_scriptWrite = false;
}

int SpinBox::get_Maximum() const
{
    return m_spinBox->maximum();
}

void SpinBox::set_Maximum(int value)
{
    // A range that moves the value is the script's doing, not the user's.
    m_scriptWrite = true;
    m_spinBox->setMaximum(value);
    m_scriptWrite = false;
}

QString SpinBox::get_Suffix() const
{
    return m_spinBox->suffix();
}

void SpinBox::set_Suffix(const QString &value)
{
    m_spinBox->setSuffix(value);
}
