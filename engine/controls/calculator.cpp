#include "controls/calculator.h"

#include "controls/numberinputvalidator.h"
#include "controls/qcalculator.h"
#include "core/resourceloader.h"
#include "ui/qdropdownpanel.h"
#include "ui/uiutils.h"
#include "ui/windowfocus.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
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
    // The pad works on this edit: the keyboard comes back to it as the pad
    // closes, however it closes.
    lineEdit()->setFocus(Qt::OtherFocusReason);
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
    connect(m_panel.data(), &QDropDownPanel::ownerHidden, this, &Calculator::closePanel);
    m_panel->setOwnerWidget(lineEdit());
    m_panel->showPanel();
    m_panel->raise();
    m_panel->setFixedWidth(250);
    // The pad takes the keyboard, so that the number can be typed.
    WindowFocus::bringForward(m_panel);
    pad->display()->setFocus();
    for (QWidget *inside : m_panel->findChildren<QWidget *>())
        inside->installEventFilter(this);
}

bool Calculator::eventFilter(QObject *watched, QEvent *event)
{
    // The pad's own widgets are watched for their keys only.
    const bool inPad = m_panel && watched->isWidgetType()
        && (watched == m_panel || m_panel->isAncestorOf(static_cast<QWidget *>(watched)));
    if (inPad)
        return padKey(event);
    return NumberEdit::eventFilter(watched, event);
}

// The pad closes from the keyboard as the other drop-downs do: Escape keeps
// the number the edit already shows, Return and Enter take the result of a
// pending operation first, and Tab or Shift+Tab go on from the edit to the
// next (previous) control.
bool Calculator::padKey(QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const int code = key->key();
    if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        || (code != Qt::Key_Escape && code != Qt::Key_Return && code != Qt::Key_Enter && code != Qt::Key_Tab
            && code != Qt::Key_Backtab))
        return false;
    // Neither a shortcut of the form beneath nor a key of the pad's buttons.
    event->accept();
    if (event->type() == QEvent::ShortcutOverride)
        return true;
    if (code == Qt::Key_Return || code == Qt::Key_Enter) {
        if (auto *pad = m_panel->findChild<QCalculator *>())
            pad->equalClicked();
    }
    closePanel();
    if (code == Qt::Key_Tab || code == Qt::Key_Backtab) {
        QKeyEvent tab(QEvent::KeyPress, code, key->modifiers());
        QCoreApplication::sendEvent(lineEdit(), &tab);
    } else {
        // The keyboard comes back to the edit as it does by Tab, its number
        // selected: the next digit starts a new number. Left where it was,
        // the cursor stood after the last decimal the edit allows, and a
        // digit typed there was refused.
        lineEdit()->selectAll();
    }
    return true;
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
    // Hidden at once, so that the keyboard is back in the edit before a key
    // moves on from it; deleted later: the press or key that closes the pad
    // is still on its way to it.
    QDropDownPanel *panel = m_panel;
    m_panel = nullptr;
    panel->hide();
    // Found by its name no more: a pad opened meanwhile has that name.
    panel->setObjectName(QString());
    panel->deleteLater();
    // A number taken from the calculator is the user's change, committed
    // when the pad goes away unless leaving the edit committed it already.
    if (typingRefusal().isEmpty())
        commitTyped();
}

void Calculator::doEqual(const QString &text)
{
    bool ok = false;
    double value = text.toDouble(&ok);
    if (!ok)
        value = 0.0;
    // A number the edit cannot hold leaves the edit as it is. A text typed
    // on the pad's display that is no number (a comma in it) is taken back
    // there with its reason: read as 0, it replaced the edit's number.
    const auto *input = qobject_cast<const NumberInputValidator *>(lineEdit()->validator());
    const QString refused = !ok && input ? input->refusal(text.trimmed()) : QString();
    if (!refused.isEmpty() || value < get_MinValue() || value > get_MaxValue()) {
        if (!refused.isEmpty())
            UIUtils::showHint(refused, this);
        emit revertText(get_Text());
        return;
    }
    setTypedText(text);
    if (value == get_Text().toDouble())
        emit OnTextChanged(scriptValue());
    else
        emit revertText(get_Text());
}
