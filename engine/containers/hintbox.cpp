#include "containers/hintbox.h"

#include "containers/hintanchor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBitmap>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>

HintBox::HintBox(Widget *target)
{
    setTarget(target);
    auto *window = new QWidget(
        target ? target->widget() : nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setAcceptDrops(false);
    window->setProperty("hintBox", true);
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
    qApp->installEventFilter(this);
    m_filterInstalled = true;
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

int HintBox::chooseHintKind(const QRect &target, int labelWidth, const QRect &area)
{
    const int right = area.x() + area.width();
    const int bottom = area.y() + area.height();
    if (target.bottom() + 40 >= bottom - 20)
        return target.left() + labelWidth + 40 < right ? 2 : 3;
    return target.left() + labelWidth + 40 >= right ? 1 : 0;
}

QPainterPath HintBox::outlinePath(int kind, int labelWidth)
{
    const qreal l = labelWidth - 1;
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
    path.lineTo(20, 55);
    path.arcTo(QRectF(20, 50, 10, 10), 180, 90);
    if (kind == 2) {
        path.lineTo(25, 60);
        path.lineTo(25, 75);
        path.lineTo(35, 60);
    } else if (kind == 3) {
        path.lineTo(l + 31, 60);
        path.lineTo(l + 41, 75);
        path.lineTo(l + 41, 60);
    }
    path.arcTo(QRectF(l + 41, 50, 10, 10), 270, 90);
    path.closeSubpath();
    return path;
}

QPoint HintBox::anchorPoint() const
{
    Widget *target = this->target();
    QWidget *widget = target ? target->widget() : nullptr;
    if (!widget)
        return QPoint(0, 0);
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
    const bool above = m_kind >= 2;
    return mapper->mapToGlobal(QPoint(left, above ? top : bottom));
}

void HintBox::showHint()
{
    QWidget *window = this->window();
    if (!window)
        return;
    m_label->show();
    m_label->raise();
    const int labelWidth = m_label->width();
    Widget *target = this->target();
    const QRect targetRect = target && target->widget() ? UIUtils::widgetGlobalRect(target->widget()) : QRect();
    m_kind = chooseHintKind(targetRect, labelWidth, UIUtils::availableScreenArea());
    m_path = outlinePath(m_kind, labelWidth);
    const QPoint anchor = anchorPoint();
    const int x = (m_kind == 0 || m_kind == 2) ? anchor.x() - 18 : anchor.x() - labelWidth - 28;
    const int y = m_kind < 2 ? anchor.y() - 15 : anchor.y() - 70;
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
    window->show();
    window->raise();
    m_waitTimer->start();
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
    if (window && watched == window) {
        if (event->type() == QEvent::Enter) {
            m_waitTimer->stop();
            m_stayTimer->stop();
            m_fadeTimer->stop();
            setOpacity(1.0);
        } else if (event->type() == QEvent::Leave) {
            m_stayTimer->start(m_duration);
        }
    }
    if (m_filterInstalled && window && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress))
        window->deleteLater();
    return false;
}

Widget *createHintBox(Widget *target)
{
    return new HintBox(target);
}
