#include "ui/qdropdownpanel.h"

#include "ui/pagemanager.h"
#include "ui/uiutils.h"
#include "ui/windowfocus.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>

namespace {
const quint16 kRightAligned = 0x8000;
const quint16 kAbove = 0x80;
const int kMarkWidth = 2;
const int kMarkGap = 1;

// The frame around the entry that the keys act on. The panel's window may
// not have the keyboard (X leaves it with the window beneath), so the entry
// cannot draw its own focus: the mark lies over the panel, around the entry,
// and lets the pointer through.
class EntryMark : public QWidget
{
public:
    explicit EntryMark(QWidget *panel)
        : QWidget(panel)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    // Follows the entry while the panel lays itself out (it takes its final
    // width only once shown).
    void surround(QWidget *entry)
    {
        if (m_entry)
            m_entry->removeEventFilter(this);
        m_entry = entry;
        if (!entry) {
            hide();
            return;
        }
        entry->installEventFilter(this);
        place();
        raise();
        show();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_entry && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            place();
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Active, QPalette::Highlight));
        const QRect all = rect();
        for (int i = 0; i < kMarkWidth; ++i)
            painter.drawRect(all.adjusted(i, i, -1 - i, -1 - i));
    }

private:
    void place()
    {
        const QRect at(m_entry->mapTo(parentWidget(), QPoint(0, 0)), m_entry->size());
        const int margin = kMarkWidth + kMarkGap;
        setGeometry(at.adjusted(-margin, -margin, margin, margin));
        update();
    }

    QPointer<QWidget> m_entry;
};

} // namespace

QDropDownPanel::QDropDownPanel(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(1.0);
    setGraphicsEffect(effect);
    qApp->installEventFilter(this);
    // A click inside gives the panel the keyboard (Qt asks X for it for the
    // window clicked), and a pad may take it as it opens; without a window
    // manager nobody hands it back as the panel goes.
    WindowFocus::handBackOnClose(this);
}

QDropDownPanel::~QDropDownPanel()
{
    emit destroying();
    qApp->removeEventFilter(this);
    // Hidden while still whole: the keyboard goes back now.
    if (isVisible())
        hide();
}

void QDropDownPanel::setPanelSize(int width, int height)
{
    m_sameWidthAsOwner = false;
    setFixedSize(width, height);
    resize(width, height);
}

void QDropDownPanel::setContentLayout(QLayout *contentLayout)
{
    if (!contentLayout || layout())
        return;
    contentLayout->setParent(this);
    m_insideWidgets.clear();
    collectInsideWidgets(contentLayout);
    for (QWidget *widget : qAsConst(m_insideWidgets))
        widget->setParent(this);
    setLayout(contentLayout);
}

void QDropDownPanel::collectInsideWidgets(QLayout *from)
{
    for (int i = 0; i < from->count(); ++i) {
        QLayoutItem *item = from->itemAt(i);
        if (QWidget *widget = item->widget())
            m_insideWidgets.append(widget);
        else if (QLayout *nested = item->layout())
            collectInsideWidgets(nested);
    }
}

QPoint QDropDownPanel::placeBeside(const QRect &owner, const QRect &mainWindow, const QSize &size) const
{
    const QRect area = UIUtils::availableScreenArea();
    const int pw = size.width();
    const int ph = size.height();
    quint16 placement = 0;
    if (!m_fixedPlacement && mainWindow.isValid()) {
        if (owner.left() + pw > mainWindow.right())
            placement |= kRightAligned;
        if (owner.bottom() + ph > mainWindow.bottom())
            placement |= kAbove;
    }
    // Screen edges are counted from the area's real origin: a desktop panel on
    // the left or top moves them.
    if (!(placement & kRightAligned)) {
        if (owner.left() + pw > area.x() + area.width())
            placement |= kRightAligned;
    } else if (owner.right() - pw + 1 < area.left()) {
        placement &= ~kRightAligned;
    }
    if (!(placement & kAbove)) {
        if (owner.bottom() + ph > area.y() + area.height())
            placement |= kAbove;
    } else if (owner.top() - 1 - ph <= area.top()) {
        placement &= ~kAbove;
    }
    const bool right = placement & kRightAligned;
    if (placement & kAbove) {
        if (right)
            return QPoint(owner.right() - pw + 1, owner.top() - ph + 1);
        return fitToScreen(owner.left(), owner.top() - ph);
    }
    if (right)
        return QPoint(owner.right() - pw + 1, owner.bottom());
    return owner.bottomLeft();
}

void QDropDownPanel::showPanel()
{
    if (m_sameWidthAsOwner && m_owner) {
        setFixedWidth(m_owner->width());
        resize(m_owner->width(), sizeHint().height());
    } else {
        resize(sizeHint().expandedTo(minimumSize()).boundedTo(maximumSize()));
    }
    if (m_owner) {
        const QWidget *mainWindow = PageManager::mainFormWindow();
        const QRect mainRect = mainWindow ? UIUtils::widgetGlobalRect(mainWindow) : QRect();
        m_placement = 0;
        move(placeBeside(UIUtils::widgetGlobalRect(m_owner), mainRect, size()));
    }
    show();
    raise();
}

void QDropDownPanel::showAt(int x, int y)
{
    move(x, y);
    show();
    raise();
}

void QDropDownPanel::showAt(const QPoint &point)
{
    showAt(point.x(), point.y());
}

QPoint QDropDownPanel::fitToScreen(int x, int y) const
{
    const QRect area = UIUtils::availableScreenArea();
    const QSize hint = sizeHint();
    const auto fit = [](int pos, int extent, int start, int length) {
        if (start + length - pos > extent)
            return pos;
        if (extent > length - 10)
            return start;
        if (extent > pos - start)
            return start + 10;
        return pos - extent;
    };
    return QPoint(fit(x, hint.width(), area.x(), area.width()), fit(y, hint.height(), area.y(), area.height()));
}

QRect QDropDownPanel::globalRect() const
{
    return UIUtils::widgetGlobalRect(this);
}

void QDropDownPanel::focusNext()
{
    // The panel that takes the keys moves its current entry, which the
    // keys go to.
    if (m_takesKeyboard)
        moveCurrentEntry(false, false);
    else
        focusNextPrevChild(true);
}

bool QDropDownPanel::holdsObject(QObject *object)
{
    if (object == this)
        return true;
    m_insideWidgets.clear();
    if (layout())
        collectInsideWidgets(layout());
    auto *widget = qobject_cast<QWidget *>(object);
    for (QWidget *inside : qAsConst(m_insideWidgets)) {
        if (object == inside || (widget && inside->isAncestorOf(widget)))
            return true;
    }
    // A window of the panel's own: the drop-down of a control inside it.
    for (const QWidget *at = widget ? widget->window() : nullptr; at && at != this; at = at->parentWidget()) {
        if (at->parentWidget() == this)
            return true;
    }
    return false;
}

QWidget *QDropDownPanel::anchor() const
{
    return m_owner ? m_owner : parentWidget();
}

bool QDropDownPanel::isBeneath(QObject *receiver) const
{
    QWidget *beneath = anchor() ? anchor()->window() : nullptr;
    if (!beneath)
        return false;
    // An action's shortcut belongs to the widgets it was added to.
    if (const auto *action = qobject_cast<const QAction *>(receiver)) {
        const QList<QWidget *> widgets = action->associatedWidgets();
        return std::any_of(widgets.begin(), widgets.end(),
            [&](const QWidget *widget) { return widget->window() == beneath && !isAncestorOf(widget); });
    }
    const QObject *at = receiver;
    while (at && !at->isWidgetType())
        at = at->parent();
    const auto *widget = static_cast<const QWidget *>(at);
    return widget && widget->window() == beneath && !isAncestorOf(widget);
}

QList<QWidget *> QDropDownPanel::entries() const
{
    // In the order Tab would take, as the content's author arranged it. A
    // part that hands its focus to its control (a spin box's line edit) is
    // no stop of its own, as in Qt's focus chain.
    QList<QWidget *> list;
    int steps = 0;
    for (QWidget *at = nextInFocusChain(); at && at != this && ++steps < 10000; at = at->nextInFocusChain()) {
        if (isAncestorOf(at) && at->isVisibleTo(this) && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus)
            && !at->focusProxy() && !list.contains(at))
            list.append(at);
    }
    return list;
}

void QDropDownPanel::moveCurrentEntry(bool back, bool buttonsOnly)
{
    QList<QWidget *> list = entries();
    if (buttonsOnly) {
        list.erase(std::remove_if(list.begin(), list.end(),
                       [](QWidget *entry) { return !qobject_cast<QAbstractButton *>(entry); }),
            list.end());
    }
    if (list.isEmpty())
        return;
    const int count = list.size();
    const int at = list.indexOf(m_current);
    const int next = at < 0 ? (back ? count - 1 : 0) : (at + (back ? count - 1 : 1)) % count;
    setCurrentEntry(list.at(next));
}

void QDropDownPanel::followFocus()
{
    // A click, or a script, may have put the focus on another entry while
    // the keyboard stays with the window beneath: the keys follow it.
    QWidget *focused = focusWidget();
    if (!m_takesKeyboard || !isVisible() || !focused || focused == m_current)
        return;
    for (QWidget *entry : entries()) {
        if (entry == focused || entry->isAncestorOf(focused)) {
            if (entry != m_current)
                setCurrentEntry(entry);
            return;
        }
    }
}

void QDropDownPanel::setCurrentEntry(QWidget *entry)
{
    m_current = entry;
    if (!m_currentMark && entry)
        m_currentMark = new EntryMark(this);
    if (m_currentMark)
        static_cast<EntryMark *>(m_currentMark.data())->surround(entry);
    if (!entry)
        return;
    // The entry's own window focus follows, for the moment the panel itself
    // has the keyboard (a window manager may give it).
    entry->setFocus(Qt::OtherFocusReason);
}

void QDropDownPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_takesKeyboard && m_firstEntryCurrent)
        setCurrentEntry(entries().value(0));
}

void QDropDownPanel::hideEvent(QHideEvent *event)
{
    setCurrentEntry(nullptr);
    QWidget::hideEvent(event);
}

bool QDropDownPanel::keyIsOurs(QObject *receiver) const
{
    if (!m_takesKeyboard || m_forwarding || !isVisible() || !receiver->isWidgetType())
        return false;
    // A window that opened over both (a message, a dialog) keeps its keys.
    const QWidget *window = static_cast<QWidget *>(receiver)->window();
    const QWidget *ownerWindow = m_owner ? m_owner->window() : nullptr;
    if (window != this && window != ownerWindow)
        return false;
    const QWidget *modal = QApplication::activeModalWidget();
    return !modal || modal == ownerWindow || modal == this;
}

bool QDropDownPanel::takeKey(QObject *receiver, QKeyEvent *key)
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    followFocus();
    auto *button = qobject_cast<QAbstractButton *>(m_current.data());
    switch (key->key()) {
    case Qt::Key_Escape:
        if (key->type() == QEvent::KeyPress)
            emit keyPressedEsc();
        return true;
    case Qt::Key_Backtab:
    case Qt::Key_Tab:
        if (key->type() == QEvent::KeyPress)
            moveCurrentEntry(key->key() == Qt::Key_Backtab, false);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The arrows are a spin box's or a list's own keys: they move
        // between entries only from a button, as in a menu.
        if (m_current && !button)
            break;
        if (key->type() == QEvent::KeyPress)
            moveCurrentEntry(key->key() == Qt::Key_Up, true);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // With nothing to press, the key keeps its meaning beneath (Return
        // on the button that opened the panel closes it), also when the
        // window system gave the panel the keyboard.
        if (!m_current) {
            QWidget *beneath = m_owner ? m_owner->window()->focusWidget() : nullptr;
            if (!beneath || !receiver->isWidgetType() || static_cast<QWidget *>(receiver)->window() != this)
                return false;
            forwardKey(key, beneath);
            return true;
        }
        if (button) {
            // The press may close the panel, and delete it once the event
            // loop runs again.
            if (key->type() == QEvent::KeyPress && button->isEnabled())
                button->click();
            return true;
        }
        break;
    default:
        break;
    }
    // Typing goes to an entry that takes it (a field), never to the window
    // beneath.
    if (m_current && !button)
        forwardKey(key, m_current);
    return true;
}

void QDropDownPanel::forwardKey(QKeyEvent *key, QWidget *to)
{
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
        key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
    m_forwarding = true;
    QCoreApplication::sendEvent(to, &copy);
    m_forwarding = false;
}

bool QDropDownPanel::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The keys that move and press are no shortcuts of the window
        // beneath while the panel is open; other shortcuts still are.
        auto *key = static_cast<QKeyEvent *>(event);
        const bool moves = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_Tab
            || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
            || key->key() == Qt::Key_Space || key->key() == Qt::Key_Escape;
        if (moves && keyIsOurs(watched)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::Shortcut:
        // Sent before the shortcut acts, so the panel is gone when it does.
        if (isVisible() && watched != this && isBeneath(watched))
            emit shortcutBeneath();
        break;
    case QEvent::Hide:
        // A window of its own hidden (minimized, closed) is no page left.
        if (isVisible() && watched == anchor() && !anchor()->isWindow() && !event->spontaneous())
            emit ownerHidden();
        break;
    case QEvent::KeyRelease:
        if (keyIsOurs(watched))
            return takeKey(watched, static_cast<QKeyEvent *>(event));
        break;
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Under a window system the press reaches the top-level window first
        // (a QWindow, no widget) and the widget under the pointer next: only
        // the widget tells where it landed, so a press on the creator's own
        // button is not taken for one elsewhere.
        if (watched->isWidgetType() && !qobject_cast<QMenu *>(watched) && isVisible()
            && !globalRect().contains(mouse->globalPos()) && !holdsObject(watched))
            emit notPressedPanel(watched);
        // The entry clicked takes the focus once the press has reached it.
        if (m_takesKeyboard && watched->isWidgetType() && isAncestorOf(static_cast<QWidget *>(watched)))
            QTimer::singleShot(0, this, &QDropDownPanel::followFocus);
        if (watched == this && mouse->button() == Qt::LeftButton) {
            if (m_draggable) {
                m_dragging = true;
                m_pressOffset = mouse->globalPos() - pos();
            } else {
                event->ignore();
            }
        }
        break;
    }
    case QEvent::MouseMove:
        if (watched == this && m_dragging && (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton))
            move(static_cast<QMouseEvent *>(event)->globalPos() - m_pressOffset);
        break;
    case QEvent::MouseButtonRelease:
        if (watched == this && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_dragging = false;
        break;
    case QEvent::KeyPress:
        if (keyIsOurs(watched))
            return takeKey(watched, static_cast<QKeyEvent *>(event));
        if (watched == this && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            emit keyPressedEsc();
        break;
    case QEvent::Leave:
        if (watched == this && !globalRect().contains(QCursor::pos()))
            emit leavePanel(this);
        break;
    default:
        break;
    }
    return false;
}

void QDropDownPanel::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

namespace {

bool hideDeleteEnabled = true;

} // namespace

bool popupHideDeleteEnabled()
{
    return hideDeleteEnabled;
}

void setPopupHideDeleteEnabled(bool enabled)
{
    hideDeleteEnabled = enabled;
}
