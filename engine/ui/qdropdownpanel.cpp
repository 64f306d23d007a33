#include "ui/qdropdownpanel.h"

#include "ui/pagemanager.h"
#include "ui/uiutils.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

namespace {
const quint16 kRightAligned = 0x8000;
const quint16 kAbove = 0x80;
} // namespace

QDropDownPanel::QDropDownPanel(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(1.0);
    setGraphicsEffect(effect);
    qApp->installEventFilter(this);
}

QDropDownPanel::~QDropDownPanel()
{
    emit destroying();
    qApp->removeEventFilter(this);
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
    return false;
}

bool QDropDownPanel::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Under a window system the press reaches the top-level window first
        // (a QWindow, no widget) and the widget under the pointer next: only
        // the widget tells where it landed, so a press on the creator's own
        // button is not taken for one elsewhere.
        if (watched->isWidgetType() && !qobject_cast<QMenu *>(watched) && isVisible()
            && !globalRect().contains(mouse->globalPos()) && !holdsObject(watched))
            emit notPressedPanel(watched);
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
