/*
 * Implements the script-facing base control. setWidget binds a Qt object, hangs a ControlUserData
 * on it so the object leads back to this control, and installs the control as its event filter.
 * eventFilter then turns enter, leave, key, focus, mouse, show, hide and shortcut events into the
 * On* script signals. Two timers defer the hint tooltip and tell single clicks from double clicks.
 * Properties keep their value in fields and push it to the wrapped widget when there is one.
 * Colours and the background image are rebuilt into one style sheet, and tooltips and canvases
 * come from process-wide factories.
 */
#include "ui/widget.h"

#include "core/scriptconversion.h"
#include "ui/uiutils.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

namespace {

// Fixed id shared with the host's engine record; not obtained from Qt's registry.
const uint kUserDataId = 1;

// Both factories are null until installed; without them raiseEnterEvent shows no tooltip and
// get_Canvas returns null.
Widget::HintToolTipFactory s_hintToolTipFactory = nullptr;
Widget::CanvasFactory s_canvasFactory = nullptr;

IHintToolTip *asHintToolTip(QObject *object)
{
    return object ? static_cast<IHintToolTip *>(object->qt_metacast(IHintToolTip_iid)) : nullptr;
}

// Coordinates are those of the mouse event, relative to the widget that received it.
QVariantMap positionMap(const QPoint &pos)
{
    QVariantMap map;
    map.insert(QStringLiteral("x"), pos.x());
    map.insert(QStringLiteral("y"), pos.y());
    return map;
}

} // namespace

Widget *ControlUserData::controlOf(const QObject *object)
{
    if (!object)
        return nullptr;
    // Anything stored under this id is taken to be a ControlUserData; objects never passed to
    // setWidget, or cleared by the destructor, give null.
    auto *data = static_cast<ControlUserData *>(object->userData(kUserDataId));
    return data ? data->control() : nullptr;
}

QWidget *createWidget()
{
    return new QWidget;
}

Widget::Widget()
    : m_parent(QScriptValue::NullValue)
{
    // Both timers are children of this control and repeat until stopped: the hint timer builds the
    // tooltip, and the click timer emits the delayed single click.
    m_hintTimer = new QTimer(this);
    m_clickTimer = new QTimer(this);
    connect(m_hintTimer, SIGNAL(timeout()), this, SLOT(raiseEnterEvent()));
    connect(m_clickTimer, SIGNAL(timeout()), this, SLOT(raiseClickBySignal()));
}

Widget::~Widget()
{
    if (m_hintToolTip) {
        // Stopped first so that a pending tick cannot build a new tooltip while this control goes
        // away.
        m_hintTimer->stop();
        if (IHintToolTip *tip = asHintToolTip(m_hintToolTip))
            tip->deleteWindowLater();
    }
    if (m_canvas)
        m_canvas->deleteLater();
    // A control deleted before its widget must not stay reachable from it.
    if (QObject *wrapped = wrappedObject()) {
        // Cleared only while the slot still holds this control's data, so data that a later
        // setWidget left there stays in place.
        if (wrapped->userData(kUserDataId) == m_userData) {
            wrapped->setUserData(kUserDataId, nullptr);
            delete m_userData;
        }
    }
    // A caption container that never reached a layout has no owner but us.
    if (m_captionContainer && !m_captionContainer->parent())
        m_captionContainer->deleteLater();
}

void Widget::setHintToolTipFactory(HintToolTipFactory factory)
{
    s_hintToolTipFactory = factory;
}

void Widget::setCanvasFactory(CanvasFactory factory)
{
    s_canvasFactory = factory;
}

void Widget::set_Value(const QVariant &value)
{
    m_value = value;
}

QVariant Widget::get_Value()
{
    return m_value;
}

void Widget::setValueFromScript(const QVariant &value)
{
    set_Value(ScriptConversion::fromScript(value));
}

void Widget::setTagFromScript(const QVariant &value)
{
    set_Tag(ScriptConversion::fromScript(value));
}

void Widget::handleFormKey(int)
{
}

int Widget::get_Width()
{
    return m_widget ? m_widget->width() : 0;
}

void Widget::set_Width(int width)
{
    // setFixedWidth pins both the minimum and the maximum, so layouts no longer resize the widget;
    // without a widget nothing is stored.
    if (m_widget)
        m_widget->setFixedWidth(width);
}

int Widget::get_Height()
{
    return m_widget ? m_widget->height() : 0;
}

void Widget::set_Height(int height)
{
    if (m_widget)
        m_widget->setFixedHeight(height);
}

void Widget::setWidget(QObject *object)
{
    if (!object)
        return;
    setWrappedObject(object);
    // Parented to the wrapped object, so this control is deleted along with it.
    setParent(object);
    // The class check also admits objects that are not widgets (add_Action wraps QActions); those
    // get no widget, and only the user data and the event filter.
    if (object->qt_metacast("QWidget")) {
        m_widget = static_cast<QWidget *>(object);
        // A right click then emits customContextMenuRequested, which leads to OnMenuPopup and the
        // popup menu.
        m_widget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_widget, SIGNAL(customContextMenuRequested(QPoint)), this, SLOT(raiseContextMenuPopup(QPoint)));
    } else {
        m_widget = nullptr;
    }
    m_userData = new ControlUserData(this);
    object->setUserData(kUserDataId, m_userData);
    object->installEventFilter(this);
}

QWidget *Widget::outerWidget() const
{
    if (m_captionContainer)
        return m_captionContainer;
    return m_widget;
}

void Widget::handleMouseClick()
{
    // Tests the stored IsEnabled flag, not the Qt widget's own enabled state.
    if (!m_enabled)
        return;
    if (!m_hasDoubleClick) {
        m_clickTimer->stop();
        // Without a double-click handler the click comes 50 ms later through raiseClickBySignal;
        // restarting merges clicks less than 50 ms apart into one OnClick.
        m_clickTimer->start(50);
        return;
    }
    // With a handler, a second click within 300 ms turns into OnDoubleClick and no OnClick: clicks
    // at 0 and 200 ms give one double click, while clicks at 0 and 400 ms give two single clicks,
    // at 300 and 700 ms.
    if (m_clickTimer->isActive()) {
        m_clickTimer->stop();
        emit OnDoubleClick(scriptValue());
        return;
    }
    m_clickTimer->stop();
    m_clickTimer->start(300);
}

bool Widget::raiseKeyDown(QKeyEvent *event)
{
    auto *args = new KeyDownEventArgs;
    args->setKey(event->key());
    args->setEngine(engine());
    emit OnKeyDown(scriptValue(), args->scriptValue());
    // Read right after the emit, so a handler that set Handled makes eventFilter swallow the key
    // press.
    const bool handled = args->get_Handled();
    delete args;
    return handled;
}

void Widget::raiseMousePress(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit OnMousePress(scriptValue(), positionMap(event->pos()));
}

void Widget::raiseMouseMove(QMouseEvent *event)
{
    // buttons() is a mask, so moves are reported only while the left button is held.
    if (event->buttons() & Qt::LeftButton)
        emit OnMouseMove(scriptValue(), positionMap(event->pos()));
}

void Widget::raiseMouseRelease(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit OnMouseRelease(scriptValue(), positionMap(event->pos()));
}

void Widget::clearLayout(QLayout *layout)
{
    if (!layout)
        return;
    // Takes from the front until the layout is empty. A nested layout is itself the item, so it is
    // emptied recursively and then freed by delete item; widgets are only scheduled for deletion.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QLayout *inner = item->layout())
            clearLayout(inner);
        else if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

void Widget::set_CursorType(int value)
{
    if (!m_widget)
        return;
    m_cursorType = value;
    // 1 gives the pointing hand and any other value the arrow; add_Click sets 1 and remove_Click
    // sets 0.
    m_widget->setCursor(value == 1 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Widget::set_Opacity(float value)
{
    m_opacity = value;
    if (!m_widget)
        return;
    // setGraphicsEffect deletes any effect that was already installed, so repeated calls do not
    // pile up effects; the value is applied only when a widget already exists.
    auto *effect = new QGraphicsOpacityEffect;
    effect->setOpacity(value);
    m_widget->setGraphicsEffect(effect);
    m_widget->setAttribute(Qt::WA_TranslucentBackground);
    m_widget->setAttribute(Qt::WA_NoSystemBackground);
}

bool Widget::get_IsEnabled() const
{
    // Reports Qt's state, which is also false when a parent is disabled; without any widget, the
    // stored flag is returned.
    if (m_captionContainer)
        return m_captionContainer->isEnabled();
    if (m_widget)
        return m_widget->isEnabled();
    return m_enabled;
}

void Widget::set_IsEnabled(bool value)
{
    m_enabled = value;
    if (m_captionContainer)
        m_captionContainer->setEnabled(value);
    else if (m_widget)
        m_widget->setEnabled(value);
}

void Widget::set_IsVisible(bool value)
{
    m_visible = value;
    // Before initialization the value is only stored; the Show event in eventFilter applies it
    // later.
    if (isInitialized())
        applyVisibility();
}

void Widget::applyVisibility()
{
    // Compared first so that setVisible runs only on a real change; on a Show event this hides
    // again a widget that scripts marked invisible.
    if (m_captionContainer && m_captionContainer->isVisible() != m_visible)
        m_captionContainer->setVisible(m_visible);
    if (m_widget && m_widget->isVisible() != m_visible)
        m_widget->setVisible(m_visible);
}

bool Widget::get_IsShiftModifier() const
{
    // Reads the keyboard at call time, not the state at the moment of the event.
    return QApplication::keyboardModifiers() & Qt::ShiftModifier;
}

bool Widget::get_IsCtrlModifier() const
{
    return QApplication::keyboardModifiers() & Qt::ControlModifier;
}

bool Widget::get_IsAltModifier() const
{
    return QApplication::keyboardModifiers() & Qt::AltModifier;
}

void Widget::set_TextColor(const QString &value)
{
    m_textColor = value;
    applyStyleSheet();
}

void Widget::set_BackColor(const QString &value)
{
    m_backColor = value;
    QString digits = value;
    if (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    // Parses hex: "#FF8000" gives red 255, green 128, blue 0. Text that is not hex, such as "red",
    // or longer than eight digits makes toUInt fail and gives 0,0,0, while the style sheet still
    // uses the text.
    uint v = 0;
    if (!digits.isEmpty())
        v = digits.toUInt(nullptr, 16);
    // Masked so that a long colour text cannot give components beyond a byte.
    m_red = (v >> 16) & 0xFF;
    m_green = (v >> 8) & 0xFF;
    m_blue = v & 0xFF;
    applyStyleSheet();
}

void Widget::set_BackImage(const QString &value)
{
    m_backImage = value;
    applyStyleSheet();
}

void Widget::applyStyleSheet()
{
    if (!m_widget)
        return;
    QString name = get_Name();
    if (name.isEmpty())
        name = QStringLiteral("default");
    // The control name becomes the object name, so that the selector below reaches only this
    // widget and not its children; an empty name becomes "default".
    m_widget->setObjectName(name);
    const QString background
        = m_backColor.isEmpty() ? QString() : QStringLiteral("background-color:%1;").arg(m_backColor);
    const QString color = m_textColor.isEmpty() ? QString() : QStringLiteral("color:%1;").arg(m_textColor);
    const QString image = m_backImage.isEmpty() ? QString() : QStringLiteral("border-image: url(%1);").arg(m_backImage);
    // One multi-argument arg() so that a "%1" inside a value is not expanded again.
    m_widget->setStyleSheet(QStringLiteral("QWidget#%1{%2%3%4}").arg(name, background, color, image));
}

QString Widget::get_Label() const
{
    return m_captionLabel ? m_captionLabel->text() : QString();
}

void Widget::set_Label(const QString &value)
{
    // The container is built once; later calls only change the label's text.
    if (m_captionContainer) {
        if (m_captionLabel)
            m_captionLabel->setText(value);
        return;
    }
    if (!m_widget)
        return;
    m_captionContainer = createWidget();
    m_captionLabel = new QLabel;
    m_captionLabel->setObjectName(get_Name());
    m_captionLabel->setText(value);
    m_captionLabel->adjustSize();
    if (!m_labelTextColor.isEmpty())
        m_captionLabel->setStyleSheet(QStringLiteral("color:%1;").arg(m_labelTextColor));
    auto *grid = new QGridLayout;
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_captionLabel, 0, 0, 1, 1, Qt::AlignRight);
    // The label sits right-aligned in column 0 and the widget spans columns 1 and 2. setLayout
    // reparents both into the container, which callers must place through outerWidget.
    grid->addWidget(m_widget, 0, 1, 1, 2, Qt::AlignLeft);
    m_captionContainer->setLayout(grid);
}

QScriptValue Widget::get_PopupMenu()
{
    if (!m_popupMenu)
        return QScriptValue(QScriptValue::NullValue);
    // This control's engine is assigned before the menu's script value is handed out.
    m_popupMenu->setEngine(engine());
    return m_popupMenu->scriptValue();
}

void Widget::set_PopupMenu(const QScriptValue &value)
{
    QObject *object = value.toQObject();
    // Values that are not PopupMenu objects are ignored and keep the earlier menu; an accepted
    // menu becomes a child of this control.
    if (!object || !object->qt_metacast("PopupMenu"))
        return;
    m_popupMenu = static_cast<Widget *>(object);
    m_popupMenu->setParent(this);
}

QWidget *Widget::popupMenuWidget() const
{
    return m_popupMenu ? m_popupMenu->widget() : nullptr;
}

void Widget::set_ShortCut(const QString &value)
{
    m_shortCut = value;
    if (!m_widget)
        return;
    // Only the latest key sequence stays grabbed: an old one would keep firing.
    if (m_shortCutId != 0) {
        m_widget->releaseShortcut(m_shortCutId);
        m_shortCutId = 0;
    }
    const QKeySequence sequence(value);
    if (sequence.isEmpty())
        return;
    // A window shortcut fires while the widget's window is active and arrives as a Shortcut event,
    // which eventFilter turns into OnShortCut; auto-repeat repeats it while the keys are held.
    m_shortCutId = m_widget->grabShortcut(sequence, Qt::WindowShortcut);
    m_widget->setShortcutAutoRepeat(m_shortCutId, true);
}

void Widget::set_LabelTextColor(const QString &value)
{
    m_labelTextColor = value;
    if (m_captionLabel)
        m_captionLabel->setStyleSheet(QStringLiteral("color:%1;").arg(value));
}

QScriptValue Widget::get_Canvas()
{
    if (!m_widget)
        return QScriptValue(QScriptValue::NullValue);
    // Built on the first read only and reused afterwards; the destructor schedules its deletion.
    if (!m_canvas && s_canvasFactory) {
        m_canvas = s_canvasFactory(m_widget);
        if (m_canvas)
            m_canvas->setEngine(engine());
    }
    if (!m_canvas)
        return QScriptValue(QScriptValue::NullValue);
    return m_canvas->scriptValue();
}

void Widget::focus()
{
    if (!m_widget)
        return;
    m_widget->setFocus(Qt::OtherFocusReason);
    // Records that focus was asked for, not whether Qt gave it.
    m_focused = true;
}

void Widget::clearFocus()
{
    if (!m_widget)
        return;
    m_widget->clearFocus();
    m_focused = false;
}

// A menu opens at the pointer when a click asked for it. Asked for from the
// keyboard (the pointer elsewhere) it opens at the control, and a page
// area's under the tab of the page shown, so that it reads as that page's.
static QPoint popupMenuPosition(QWidget *widget)
{
    const QPoint pointer = QCursor::pos();
    if (!widget || !widget->isVisible())
        return pointer;
    auto *tabs = qobject_cast<QTabWidget *>(widget);
    QTabBar *bar = tabs ? tabs->tabBar() : nullptr;
    // currentIndex is -1 when there is no page, and the menu then falls back to the plain widget
    // rules.
    if (bar && bar->isVisible() && tabs->currentIndex() >= 0) {
        if (bar->rect().contains(bar->mapFromGlobal(pointer)))
            return pointer;
        return bar->mapToGlobal(bar->tabRect(tabs->currentIndex()).bottomLeft());
    }
    if (widget->rect().contains(widget->mapFromGlobal(pointer)))
        return pointer;
    return widget->mapToGlobal(QPoint(0, 0));
}

void Widget::showPopupMenu()
{
    auto *menu = qobject_cast<QMenu *>(popupMenuWidget());
    if (menu && wrappedObject())
        menu->exec(popupMenuPosition(m_widget));
}

void Widget::setProperty(const QString &name, const QVariant &value)
{
    if (!m_widget)
        return;
    // The name is converted to Latin-1, so a property whose name has other characters cannot be
    // reached.
    m_widget->setProperty(name.toLatin1().constData(), value);
    if (!isInitialized())
        return;
    // Style sheet rules that test the property are only re-read on a new polish.
    QStyle *style = m_widget->style();
    style->unpolish(m_widget);
    style->polish(m_widget);
    // Only direct children are repolished; rules that reach deeper descendants keep their old
    // look.
    const QList<QWidget *> children = m_widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        child->style()->unpolish(child);
        child->style()->polish(child);
    }
}

QVariant Widget::getProperty(const QString &name)
{
    // Gives the integer 0 without a widget, and an invalid QVariant for an unknown name.
    if (!m_widget)
        return 0;
    return m_widget->property(name.toLatin1().constData());
}

VESK_SCRIPT_EVENT(Widget, KeyDown, OnKeyDown(QScriptValue, QScriptValue))
VESK_SCRIPT_EVENT(Widget, MenuPopup, OnMenuPopup(QScriptValue))
VESK_SCRIPT_EVENT(Widget, MouseOver, OnMouseOver(QScriptValue))
VESK_SCRIPT_EVENT(Widget, MouseLeave, OnMouseLeave(QScriptValue))
VESK_SCRIPT_EVENT(Widget, MouseMove, OnMouseMove(QScriptValue, QVariant))
VESK_SCRIPT_EVENT(Widget, MousePress, OnMousePress(QScriptValue, QVariant))
VESK_SCRIPT_EVENT(Widget, MouseRelease, OnMouseRelease(QScriptValue, QVariant))
VESK_SCRIPT_EVENT(Widget, ShortCut, OnShortCut(QScriptValue))

void Widget::add_Click(const QScriptValue &receiver, const QScriptValue &function)
{
    if (m_widget)
        set_CursorType(1);
    connectScriptEvent(SIGNAL(OnClick(QScriptValue)), receiver, function);
}

void Widget::remove_Click(const QScriptValue &receiver, const QScriptValue &function)
{
    set_CursorType(0);
    disconnectScriptEvent(SIGNAL(OnClick(QScriptValue)), receiver, function);
}

void Widget::add_DoubleClick(const QScriptValue &receiver, const QScriptValue &function)
{
    // Switches handleMouseClick to waiting 300 ms for a second click.
    m_hasDoubleClick = true;
    connectScriptEvent(SIGNAL(OnDoubleClick(QScriptValue)), receiver, function);
}

void Widget::remove_DoubleClick(const QScriptValue &receiver, const QScriptValue &function)
{
    m_hasDoubleClick = false;
    disconnectScriptEvent(SIGNAL(OnDoubleClick(QScriptValue)), receiver, function);
}

void Widget::add_Action(Widget *action)
{
    // Only controls of class Action that wrap a QAction are added to the widget's action list.
    if (!action || !action->qt_metacast("Action") || !m_widget)
        return;
    if (auto *qaction = qobject_cast<QAction *>(action->wrappedObject()))
        m_widget->addAction(qaction);
}

void Widget::remove_Action()
{
    if (!m_widget)
        return;
    // Removes every action of the widget, not only those added through add_Action.
    const QList<QAction *> actions = m_widget->actions();
    for (QAction *action : actions)
        m_widget->removeAction(action);
}

void Widget::raiseClickBySignal()
{
    // The timer repeats, so stopping it keeps one click from emitting OnClick again and again.
    m_clickTimer->stop();
    emit OnClick(scriptValue());
}

void Widget::raiseLeaveEvent()
{
    // Stopping the timer keeps a tooltip that is still pending from appearing after the pointer
    // has left.
    m_hintTimer->stop();
    if (m_hintToolTip) {
        if (IHintToolTip *tip = asHintToolTip(m_hintToolTip))
            tip->fadeOut();
        m_hintToolTip.clear();
    }
}

void Widget::raiseEnterEvent()
{
    // Once a tooltip exists, further ticks of the running hint timer return here.
    if (m_hintToolTip || !s_hintToolTipFactory)
        return;
    m_hintToolTip = s_hintToolTipFactory(this, m_hint);
    if (IHintToolTip *tip = asHintToolTip(m_hintToolTip))
        tip->fadeIn();
}

void Widget::raiseContextMenuPopup(const QPoint &)
{
    // Emitted before the menu opens, so handlers can change the menu first; the requested position
    // is ignored in favour of popupMenuPosition.
    emit OnMenuPopup(scriptValue());
    showPopupMenu();
}

void Widget::popupPanelHide()
{
    // Connected to the drop-down panel's destruction: the leave that was held back while the panel
    // was open is sent only if the pointer is outside by then.
    if (m_widget && !UIUtils::widgetGlobalRect(m_widget).contains(QCursor::pos()))
        emit OnMouseLeave(scriptValue());
}

bool Widget::dropDownPanelUnderMouse()
{
    if (!m_widget)
        return false;
    QWidget *panel = nullptr;
    // Searches all descendants for a class that inherits QDropDownPanel, matched by name.
    const QList<QWidget *> children = m_widget->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (child->inherits("QDropDownPanel")) {
            panel = child;
            break;
        }
    }
    if (!panel)
        return false;
    // Disconnected before reconnecting, so repeated enter and leave events never stack duplicate
    // connections.
    disconnect(panel, SIGNAL(destroyed(QObject *)), this, SLOT(popupPanelHide()));
    if (!UIUtils::widgetGlobalRect(m_widget).contains(QCursor::pos()))
        return false;
    connect(panel, SIGNAL(destroyed(QObject *)), this, SLOT(popupPanelHide()));
    return true;
}

bool Widget::eventFilter(QObject *watched, QEvent *event)
{
    // With a widget, only its own events and those from QTextEdit objects are handled; without
    // one, every watched object's events are.
    if (m_widget && watched != m_widget && !watched->qt_metacast("QTextEdit"))
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        m_mouseEntered = true;
        if (!m_hintToolTip && !m_hint.isEmpty()) {
            m_hintTimer->stop();
            // The tooltip is asked for 400 ms after entering, and only when Hint has text.
            m_hintTimer->start(400);
        }
        if (!dropDownPanelUnderMouse())
            emit OnMouseOver(scriptValue());
        return false;
    case QEvent::Leave:
        raiseLeaveEvent();
        if (!dropDownPanelUnderMouse())
            emit OnMouseLeave(scriptValue());
        return false;
    case QEvent::KeyPress:
        return raiseKeyDown(static_cast<QKeyEvent *>(event));
    case QEvent::FocusIn:
        // Focus that follows a mouse entry is let through once, which clears the flag.
        if (m_mouseEntered) {
            m_mouseEntered = false;
            return false;
        }
        // The event is swallowed only when the owner has focusNextControl and the call succeeds.
        if (m_tabStop && owner()) {
            // Stepping on is the form's job: it owns the tab order.
            if (QMetaObject::invokeMethod(owner(), "focusNextControl"))
                return true;
        }
        return false;
    case QEvent::Hide:
        raiseLeaveEvent();
        return false;
    case QEvent::Show:
        applyVisibility();
        return false;
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        raiseMouseRelease(mouse);
        // A click counts only when the left button is released inside the widget, so a press
        // dragged out and released elsewhere gives no click.
        QWidget *target = m_widget ? m_widget.data() : qobject_cast<QWidget *>(watched);
        if (mouse->button() == Qt::LeftButton && target && target->rect().contains(mouse->pos()))
            handleMouseClick();
        return false;
    }
    case QEvent::MouseButtonPress:
        raiseMousePress(static_cast<QMouseEvent *>(event));
        return false;
    case QEvent::MouseMove:
        raiseMouseMove(static_cast<QMouseEvent *>(event));
        return false;
    case QEvent::Shortcut:
        // Tests the stored IsEnabled flag, as clicks do.
        if (m_enabled)
            emit OnShortCut(scriptValue());
        return false;
    default:
        return false;
    }
}
