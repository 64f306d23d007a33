#include "controls/calculator.h"

#include "controls/qcalculator.h"
#include "core/resourceloader.h"
#include "ui/qdropdownpanel.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Calculator::Calculator()
    : m_button(new QPushButton(lineEdit()))
{
    lineEdit()->setStyleSheet(QStringLiteral("color:black"));
    m_button->setFixedWidth(20);
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setIcon(QIcon(QStringLiteral(":/calculator.png")));
    m_button->setFocusPolicy(Qt::NoFocus);
    lineEdit()->setTextMargins(0, 0, 20, 0);
    auto *layout = new QHBoxLayout(lineEdit());
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &Calculator::showDropPanel);
}

Calculator::~Calculator()
{
    delete m_panel;
}

void Calculator::set_Icon(const QString &value)
{
    m_icon = value;
    if (const std::unique_ptr<QIcon> icon = ResourceLoader::loadIcon(value))
        m_button->setIcon(*icon);
}

void Calculator::showDropPanel()
{
    if (m_panel) {
        closePanel();
        return;
    }
    m_panel = new QDropDownPanel(lineEdit(), Qt::Tool | Qt::FramelessWindowHint);
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(0);
    auto *pad = new QCalculator(lineEdit(), m_panel);
    layout->addWidget(pad);
    connect(pad, &QCalculator::onTextChange, this, &Calculator::doEqual);
    connect(this, &Calculator::revertText, pad, &QCalculator::doRevert);
    m_panel->setObjectName(get_Name() + QLatin1String("_Popup"));
    m_panel->setProperty("calculator", true);
    m_panel->setContentLayout(layout);
    m_panel->setDraggable(m_draggable);
    connect(m_panel.data(), &QDropDownPanel::notPressedPanel, this, &Calculator::raiseNotPressedPanel);
    m_panel->setOwnerWidget(lineEdit());
    m_panel->showPanel();
    m_panel->raise();
    m_panel->setFixedWidth(250);
    m_panel->activateWindow();
    pad->display()->setFocus();
}

void Calculator::raiseNotPressedPanel(QObject *pressed)
{
    // The button's own press is left to its click, which closes the pad:
    // closing here would let that click open a new one at once.
    if (pressed != lineEdit() && pressed != m_button)
        closePanel();
}

void Calculator::closePanel()
{
    if (!m_panel)
        return;
    // Deferred: the press that closes the pad is still inside its filter.
    m_panel->deleteLater();
    m_panel = nullptr;
    // A number taken from the calculator is the user's change, committed
    // when the pad goes away unless leaving the edit committed it already.
    if (get_Text() != committedText()) {
        raiseChange();
        setCommittedText(get_Text());
    }
}

void Calculator::doEqual(const QString &text)
{
    bool ok = false;
    double value = text.toDouble(&ok);
    if (!ok)
        value = 0.0;
    // A number the edit cannot hold leaves the edit as it is.
    if (value < get_MinValue() || value > get_MaxValue()) {
        emit revertText(get_Text());
        return;
    }
    const QString committed = committedText();
    set_Text(text);
    setCommittedText(committed);
    if (value == get_Text().toDouble())
        emit OnTextChanged(scriptValue());
    else
        emit revertText(get_Text());
}
