#include "containers/hintbox.h"

#include "containers/hintanchor.h"
#include "platform/screencolormap.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTimer>

HintBox::HintBox(Widget *target)
{
    setTarget(target);
    // It lies over whatever is beside the control, a delete button or the
    // next cell say: a click on it is meant for the balloon, which it closes,
    // and reaches nothing under it.
    auto *window = new QWidget(
        target ? target->widget() : nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setAcceptDrops(false);
    window->setProperty("hintBox", true);
    // Readable on its own, in the colours of a tooltip, without a style sheet
    // and on a screen that composes no translucent window; an application's
    // style sheet still gives it its own.
    QPalette colours = window->palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
    window->setPalette(colours);
    window->setAutoFillBackground(true);
    setWidget(window);
    setWindow(window);
    m_label = new QLabel(QStringLiteral(" "), window);
    m_label->adjustSize();
    m_label->setAlignment(Qt::AlignCenter);
    m_label->move(40, 40);
    m_waitTimer = new QTimer(this);
    m_waitTimer->setInterval(100);
    m_fadeTimer = new QTimer(this);
    m_fadeTimer->setInterval(100);
    // The stay between the first wait tick and the fade; hovering must be able to stop it.
    m_stayTimer = new QTimer(this);
    m_stayTimer->setSingleShot(true);
    connect(m_waitTimer, SIGNAL(timeout()), this, SLOT(onAnimateTimerTimeout()));
    connect(m_fadeTimer, SIGNAL(timeout()), this, SLOT(onHideTimerTimout()));
    connect(m_stayTimer, SIGNAL(timeout()), m_fadeTimer, SLOT(start()));
    // Where the pointer rests is looked at, not its crossings: the balloon
    // appears under a pointer that has not moved.
    m_hoverTimer = new QTimer(this);
    m_hoverTimer->setInterval(100);
    connect(m_hoverTimer, &QTimer::timeout, this, &HintBox::followPointer);
    window->setWindowOpacity(1.0);
    setShownFlag(true);
    decorateWindow();
    // Installed a moment later, so that the press that asked for the hint does not close it.
    m_installTimer = new QTimer(this);
    m_installTimer->setSingleShot(true);
    connect(m_installTimer, SIGNAL(timeout()), this, SLOT(initqApp()));
    m_installTimer->start(1);
}

HintBox::~HintBox()
{
    qApp->removeEventFilter(this);
    delete m_mask;
    if (UIUtils::currentHint() == this)
        UIUtils::forgetHint();
}

void HintBox::initialize()
{
    decorateWindow();
}

void HintBox::initqApp()
{
    m_installTimer->stop();
    watchApplication();
    m_filterInstalled = true;
}

void HintBox::watchApplication()
{
    if (m_watching)
        return;
    m_watching = true;
    qApp->installEventFilter(this);
    // The application's filter sees the window's events too: one filter, so
    // that each paint draws the outline once.
    if (QWidget *window = this->window())
        window->removeEventFilter(this);
}

QString HintBox::get_Text() const
{
    return m_label->text();
}

void HintBox::set_Text(const QString &text)
{
    m_label->setText(text);
    m_label->adjustSize();
    m_label->setAlignment(Qt::AlignCenter);
}

int HintBox::chooseHintKind(const QRect &target, int labelWidth, const QRect &area, int bodyBottom)
{
    const int right = area.x() + area.width();
    const int bottom = area.y() + area.height();
    // Below, the balloon reaches bodyBottom - 15 under the target's bottom.
    if (target.bottom() + bodyBottom - 20 >= bottom - 20)
        return target.left() + labelWidth + 40 < right ? 2 : 3;
    return target.left() + labelWidth + 40 >= right ? 1 : 0;
}

QPainterPath HintBox::outlinePath(int kind, int labelWidth, int bodyBottom)
{
    const qreal l = labelWidth - 1;
    const qreal b = bodyBottom;
    QPainterPath path(QPointF(l + 51, 35));
    path.arcTo(QRectF(l + 41, 30, 10, 10), 0, 90);
    if (kind == 0) {
        path.lineTo(35, 30);
        path.lineTo(25, 15);
        path.lineTo(25, 30);
    } else if (kind == 1) {
        path.lineTo(l + 41, 30);
        path.lineTo(l + 41, 15);
        path.lineTo(l + 31, 30);
        path.lineTo(25, 30);
    } else {
        path.lineTo(25, 30);
    }
    path.arcTo(QRectF(20, 30, 10, 10), 90, 90);
    path.lineTo(20, b - 5);
    path.arcTo(QRectF(20, b - 10, 10, 10), 180, 90);
    if (kind == 2) {
        path.lineTo(25, b);
        path.lineTo(25, b + 15);
        path.lineTo(35, b);
    } else if (kind == 3) {
        path.lineTo(l + 31, b);
        path.lineTo(l + 41, b + 15);
        path.lineTo(l + 41, b);
    }
    path.arcTo(QRectF(l + 41, b - 10, 10, 10), 270, 90);
    path.closeSubpath();
    return path;
}

QRect HintBox::referenceRect() const
{
    Widget *target = this->target();
    QWidget *widget = target ? target->widget() : nullptr;
    if (!widget)
        return QRect();
    int left = 0;
    int top = 0;
    int bottom = widget->height() - 1;
    QWidget *mapper = widget;
    QRect part;
    QWidget *partWidget = nullptr;
    if (auto *anchor = qobject_cast<IHintAnchor *>(target))
        partWidget = anchor->hintAnchor(&part);
    if (partWidget) {
        mapper = partWidget;
        left = part.left();
        top = part.top();
        bottom = part.bottom();
    } else if (target->inherits("ListBox")) {
        if (auto *list = widget->findChild<QAbstractItemView *>()) {
            const QRect item = list->visualRect(list->currentIndex());
            mapper = list->viewport();
            if (list->currentIndex().isValid()) {
                left = item.left();
                top = item.top();
                bottom = item.bottom();
            } else {
                left = 5;
                top = 5;
                bottom = 4;
            }
        }
    }
    const QPoint topLeft = mapper->mapToGlobal(QPoint(left, top));
    return QRect(topLeft, QSize(1, bottom - top + 1));
}

namespace {

// The free part of the screen that the point lies on; the primary screen's
// when it lies on none.
QRect availableAreaAt(const QPoint &point, const QWidget *widget)
{
    QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen && widget)
        screen = widget->screen();
    if (!screen)
        return UIUtils::availableScreenArea();
    return screen->availableGeometry();
}

} // namespace

void HintBox::showHint()
{
    QWidget *window = this->window();
    if (!window)
        return;
    m_label->show();
    m_label->raise();
    Widget *target = this->target();
    QWidget *targetWidget = target ? target->widget() : nullptr;
    const QRect reference = referenceRect();
    const QRect area = availableAreaAt(reference.isNull() ? QPoint() : reference.topLeft(), targetWidget);
    // A text wider than the room on either side of the anchor is wrapped, so
    // that the balloon can still point at it from one side.
    const int anchorX = reference.isNull() ? area.left() : qBound(area.left(), reference.left(), area.right());
    const int room = qMax(area.right() + 1 - anchorX - 41, anchorX - area.left() - 9);
    if (m_label->width() > room && room > 40) {
        m_label->setWordWrap(true);
        m_label->setFixedSize(room, m_label->heightForWidth(room));
    }
    const int labelWidth = m_label->width();
    // One line keeps the balloon's usual height; a wrapped text makes it taller.
    const int bodyBottom = m_label->wordWrap() ? qMax(60, 40 + m_label->height() + 7) : 60;
    m_kind = chooseHintKind(
        reference.isNull() ? QRect(area.topLeft(), QSize(1, 1)) : reference, labelWidth, area, bodyBottom);
    m_path = outlinePath(m_kind, labelWidth, bodyBottom);
    const QPoint anchor = reference.isNull() ? QPoint(0, 0)
        : m_kind >= 2                        ? reference.topLeft()
                                             : reference.bottomLeft();
    int x = (m_kind == 0 || m_kind == 2) ? anchor.x() - 18 : anchor.x() - labelWidth - 28;
    int y = m_kind < 2 ? anchor.y() - 15 : anchor.y() - bodyBottom - 10;
    // A target partly off the screen, or a screen too small for the balloon
    // beside it: the balloon stays on the screen, its pointer as near as it gets.
    const QRect body = m_path.boundingRect().toAlignedRect().translated(x, y);
    x += qMax(area.left() - body.left(), qMin(0, area.right() - body.right()));
    y += qMax(area.top() - body.top(), qMin(0, area.bottom() - body.bottom()));
    window->adjustSize();
    window->move(x, y);
    delete m_mask;
    m_mask = new QBitmap(window->size());
    m_mask->fill(Qt::color0);
    QPainter painter(m_mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(m_path, Qt::color1);
    painter.end();
    window->setMask(*m_mask);
    // The pointer is watched from now on: a press that asked for the
    // balloon may end, a moment later, on it.
    m_pressOpen = QGuiApplication::mouseButtons() != Qt::NoButton;
    watchApplication();
    // It lies over the form's window: with every window on the screen's
    // colormap a reader of the screen takes them all as one image; on
    // another visual, in a colormap apart it is not taken for a part of the
    // window beneath.
    ScreenColormap::useScreensForAll();
    ScreenColormap::setApart(window);
    window->show();
    window->raise();
    m_waitTimer->start();
    m_hoverTimer->start();
}

void HintBox::followPointer()
{
    QWidget *window = this->window();
    if (!window)
        return;
    const bool over = isOnBalloon(QCursor::pos());
    if (over == m_pointerOver)
        return;
    m_pointerOver = over;
    if (over) {
        m_waitTimer->stop();
        m_stayTimer->stop();
        m_fadeTimer->stop();
        setOpacity(1.0);
    } else {
        m_stayTimer->start(m_duration);
    }
}

void HintBox::closeHint()
{
    m_fadeTimer->stop();
    delete window();
}

void HintBox::setOpacity(double value)
{
    m_opacity = value;
    if (QWidget *window = this->window())
        window->setWindowOpacity(value);
}

void HintBox::onAnimateTimerTimeout()
{
    m_waitTimer->stop();
    m_stayTimer->start(m_duration);
}

void HintBox::onHideTimerTimout()
{
    setOpacity(m_opacity - 0.03);
    if (m_opacity > 0.1)
        return;
    m_fadeTimer->stop();
    if (QWidget *window = this->window())
        window->deleteLater();
}

bool HintBox::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *window = this->window();
    if (window && watched == window && event->type() == QEvent::Paint) {
        // Its outline, so that it stands out from a window of its colour.
        QPainter painter(window);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(window->palette().color(QPalette::WindowText), 1));
        painter.drawPath(m_path.translated(0.5, 0.5));
    }
    if (!m_watching || !window)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        // Not the key that asked for it, on its way still.
        if (m_filterInstalled)
            window->deleteLater();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_pressOpen) {
            // The press that asked for it, on its way from widget to parent.
            if (!m_openingPress)
                m_openingPress = mouse->timestamp();
            if (mouse->timestamp() == m_openingPress)
                return false;
            m_pressOpen = false;
        }
        // A press on the balloon is the balloon's, whichever widget it was
        // sent to; one elsewhere goes on, and closes it.
        if (!isOnBalloon(mouse->globalPos())) {
            window->deleteLater();
            return false;
        }
        m_pressTaken = true;
        window->hide();
        // Gone with the release that goes with the press, or soon without one.
        QTimer::singleShot(1000, window, &QObject::deleteLater);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        m_pressOpen = false;
        if (m_pressTaken) {
            window->deleteLater();
            return true;
        }
        // The release of a press the balloon opened under finishes no click
        // beneath it (the grid opened the cell under a balloon that appeared
        // as the user pressed there); the balloon stays, to be read. A
        // button acts on its release: the one pressed goes on (a save that
        // refused the typing says why).
        // Judged where it reaches a widget: the window's share of it names none.
        if (!watched->isWidgetType())
            return false;
        for (QObject *under = watched; under; under = under->parent()) {
            if (qobject_cast<QAbstractButton *>(under))
                return false;
        }
        return isOnBalloon(static_cast<QMouseEvent *>(event)->globalPos());
    }
    default:
        return false;
    }
}

bool HintBox::isOnBalloon(const QPoint &global) const
{
    const QWidget *window = this->window();
    return window && window->isVisible() && window->mask().contains(window->mapFromGlobal(global));
}

Widget *createHintBox(Widget *target)
{
    return new HintBox(target);
}
