/*
 * Makes a push button open a script-supplied content in a drop-down frame that is a child of the
 * button. buildFrame creates the frame and a fresh vertical panel, installs the content through
 * installPopupContent and leaves the frame hidden; showPopup builds the frame on demand and shows
 * it. hidePopup either only hides the frame or releases the content and drops both the frame and
 * the content value. PopupMode 0 follows the mouse, opening on enter and closing on leave; in mode
 * 1, the default, a release toggles the popup, while Return, Enter, a shortcut or
 * pushButtonClicked toggle it in either mode.
 */
#include "containers/popupbutton.h"

#include "containers/popup.h"
#include "containers/vpanel.h"
#include "ui/qdropdownpanel.h"
#include "ui/qtmessagebox.h"
#include "ui/uiutils.h"
#include "utils/stringutils.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

PopupButton::PopupButton()
    : m_content(QScriptValue::NullValue)
{
    // As a child of its own QPushButton, this object is deleted together with the button.
    setParent(pushButton());
    pushButton()->setProperty("PopupButton", true);
    // Opening a drop-down answers no question: Enter in a modal form never
    // takes it for the form's default button.
    pushButton()->setAutoDefault(false);
}

PopupButton::~PopupButton()
{
    // The content is released only when a frame exists, and the frame is then deleted at once
    // rather than later.
    if (m_frame) {
        releasePopupContent(m_installed, m_contentPanel);
        delete m_frame;
    }
    m_content = QScriptValue();
}

void PopupButton::initialize()
{
    // A frame built before initialisation keeps its content across hides, because hidePopup then
    // only hides it.
    if (m_frame)
        m_deleteOnHide = false;
    Button::initialize();
}

bool PopupButton::initializeChildren(Control *container)
{
    // Only panels are walked. The loop runs over a copy of the list, so changes to the container's
    // list during the walk do not disturb it, and the result is always true.
    if (!container || !container->inherits("PanelBase"))
        return true;
    IControlContainer *holder = asControlContainer(container);
    if (!holder || !holder->controls())
        return true;
    const ControlCollection children = *holder->controls();
    for (Control *child : children) {
        if (!child)
            continue;
        child->setParent(container);
        child->ensureInitialized();
        child->setOwner(nullptr);
        initializeChildren(child);
    }
    return true;
}

void PopupButton::set_PopupContent(const QScriptValue &value)
{
    // Any open frame is hidden first, and deleted when m_deleteOnHide is set. A new frame is then
    // built at once for the new value; a value holding no control installs nothing and shows the
    // failure box.
    hidePopup();
    m_content = value;
    buildFrame();
}

bool PopupButton::get_IsPopupVisible() const
{
    return m_frame && m_frame->isVisible();
}

void PopupButton::buildFrame()
{
    QPushButton *button = pushButton();
    m_frame = new QDropDownPanel(button, Qt::Sheet | Qt::FramelessWindowHint);
    connect(m_frame, SIGNAL(notPressedPanel(QObject *)), this, SLOT(onNotPressedPopup(QObject *)));
    connect(m_frame, SIGNAL(leavePanel(QObject *)), this, SLOT(leavePopup(QObject *)));
    connect(m_frame, SIGNAL(keyPressedEsc()), this, SLOT(hidePopup()));
    // The popup goes with the page its button lies on.
    connect(m_frame, &QDropDownPanel::ownerHidden, this, &PopupButton::hidePopup);
    m_frame->setSameWidthAsOwner(false);
    m_frame->setDraggable(m_acceptDrag);
    m_frame->setProperty("PopupButton-Popup", true);
    m_frame->setObjectName(get_Name() + QLatin1String("_Popup"));
    // The code that getPinyinCode gives for the button's text becomes a true dynamic property on
    // the frame; an empty code sets nothing.
    const QString initials = StringUtils::getPinyinCode(get_Text(), false);
    if (!initials.isEmpty())
        m_frame->setProperty(initials.toUtf8().constData(), true);
    if (!installContent())
        QtMessageBox::show(QString::fromUtf8("悲剧了, PopupButton的Popup初始化失败！"));
    m_frame->setOwnerWidget(button);
    m_frame->hide();
}

bool PopupButton::installContent()
{
    if (!m_frame || !qobject_cast<Control *>(m_content.toQObject()))
        return false;
    // A new panel is made for each frame and parented to it. The button acts as initializer, the
    // frame takes a form object and the panel takes any other control, and no control list is
    // requested.
    m_contentPanel = createVPanel();
    m_contentPanel->setParent(m_frame);
    m_contentPanel->ensureInitialized();
    m_installed = installPopupContent(m_content, m_contentPanel, this, m_frame, m_contentPanel, nullptr);
    if (!m_installed)
        return false;
    m_frame->setContentLayout(m_contentPanel->layout());
    return true;
}

void PopupButton::showPopup()
{
    if (!m_frame) {
        // Without content there is nothing to show: an invalid or null value builds no frame.
        if (!m_content.isValid() || m_content.equals(QScriptValue(QScriptValue::NullValue)))
            return;
        buildFrame();
    }
    // A drop-down opened by a click takes the keys while open; one that
    // only follows the mouse leaves them to the field being typed in.
    m_frame->setTakesKeyboard(m_mode == 1);
    m_frame->showPanel();
}

void PopupButton::hidePopup()
{
    if (!m_frame)
        return;
    if (!m_deleteOnHide) {
        m_frame->hide();
        return;
    }
    // The content may still be the script's: only the frame goes.
    releasePopupContent(m_installed, m_contentPanel);
    m_installed.clear();
    m_frame->deleteLater();
    m_frame.clear();
    // Clearing the content also means showPopup builds nothing until PopupContent is set again.
    m_content = QScriptValue(QScriptValue::NullValue);
}

void PopupButton::onLeavePopup(QObject *)
{
}

void PopupButton::onNotPressedPopup(QObject *obj)
{
    // A press on the button itself is left to the button's own release handling.
    if (obj != pushButton())
        hidePopup();
}

void PopupButton::leavePopup(QObject *obj)
{
    // Only mouse-following mode closes the popup when the mouse leaves it.
    if (m_mode == 0 && obj != pushButton())
        hidePopup();
}

void PopupButton::toggleByClick()
{
    // OnClick runs before the state is checked again: if a handler opens the popup itself, this
    // call closes it.
    if (get_IsPopupVisible()) {
        hidePopup();
        return;
    }
    emit OnClick(scriptValue());
    if (get_IsPopupVisible())
        hidePopup();
    else
        showPopup();
}

void PopupButton::pushButtonClicked()
{
    toggleByClick();
}

bool PopupButton::eventFilter(QObject *watched, QEvent *event)
{
    QPushButton *button = pushButton();
    if (watched != button)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        if (m_mode == 0)
            showPopup();
        break;
    case QEvent::Leave:
        // Leaving the button for the frame itself keeps the popup open.
        if (m_mode == 0 && m_frame && !m_frame->globalRect().contains(QCursor::pos()))
            hidePopup();
        break;
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A release outside the button, or on a disabled button, is passed on unhandled.
        if (!button->rect().contains(mouse->pos()) || !button->isEnabled())
            return false;
        if (m_mode == 1)
            toggleByClick();
        // The release is consumed in every mode, so QPushButton never sees it; the button is
        // therefore unpressed by hand.
        button->setDown(false);
        return true;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Only Return and Enter toggle the popup; other keys fall through to Button::eventFilter.
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            break;
        toggleByClick();
        return true;
    }
    case QEvent::Shortcut:
        if (get_IsPopupVisible()) {
            hidePopup();
            return true;
        }
        toggleByClick();
        // The push button's own mnemonic would press it a second time, and
        // close what has just opened.
        return shortCutId() == 0 || static_cast<QShortcutEvent *>(event)->shortcutId() != shortCutId();
    // Paint events bypass Button::eventFilter.
    case QEvent::Paint:
        return false;
    default:
        break;
    }
    return Button::eventFilter(watched, event);
}
