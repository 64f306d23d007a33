#include "ui/windowscreenlimit.h"

#include "platform/windowmanager.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <QWindow>

WindowScreenLimit::WindowScreenLimit(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

namespace {

WindowScreenLimit *limitOf(const QWidget *window)
{
    return window->findChild<WindowScreenLimit *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

WindowScreenLimit *WindowScreenLimit::limitFor(QWidget *window)
{
    if (!window || !window->isWindow())
        return nullptr;
    WindowScreenLimit *limit = limitOf(window);
    return limit ? limit : new WindowScreenLimit(window);
}

void WindowScreenLimit::install(QWidget *window)
{
    if (WindowScreenLimit *limit = limitFor(window))
        limit->apply();
}

void WindowScreenLimit::setWholeScreen(QWidget *window, bool whole)
{
    if (WindowScreenLimit *limit = limitFor(window)) {
        limit->m_wholeScreen = whole;
        limit->apply();
    }
}

QSize WindowScreenLimit::largestSize(const QWidget *window)
{
    // QWidget::screen() is not safe on a window not yet created.
    const QScreen *screen = window->windowHandle() ? window->windowHandle()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Nothing frames a window on the whole screen: a frame the manager has
    // not yet taken away must not shrink it.
    const WindowScreenLimit *limit = limitOf(window);
    if (limit && limit->m_wholeScreen)
        return screen->geometry().size();
    // A window manager's frame takes its part of the area; it is known once
    // the manager has framed the window. With no manager nothing frames a
    // window, whatever the platform reports (a full window is the area).
    // While the manager still builds or resizes its frame, Qt may read the
    // frame smaller than the window inside it: that is no frame either.
    QSize frame = window->frameGeometry().size() - window->geometry().size();
    if (frame.width() < 0 || frame.height() < 0 || (!frame.isNull() && !WindowManager::isRunning()))
        frame = QSize(0, 0);
    return (screen->availableGeometry().size() - frame).expandedTo(QSize(1, 1));
}

void WindowScreenLimit::apply()
{
    QLayout *layout = m_window->layout();
    if (!layout)
        return;
    // A minimum size set here counts as the window's own, which the layout
    // then keeps instead of its own: it is worked out anew whenever the
    // layout changes. A zero side is left to the layout, as it was.
    const QSize largest = largestSize(m_window);
    QSize bounded = layout->totalMinimumSize().boundedTo(largest);
    // A side a script fixed (a form's Width or Height set once it shows)
    // keeps its size, as far as the screen allows.
    if (m_window->minimumWidth() == m_window->maximumWidth())
        bounded.setWidth(qMin(m_window->maximumWidth(), largest.width()));
    if (m_window->minimumHeight() == m_window->maximumHeight())
        bounded.setHeight(qMin(m_window->maximumHeight(), largest.height()));
    if (m_window->minimumSize() != bounded)
        m_window->setMinimumSize(bounded);
    // Grown before it was bounded (the layout ran first): back on the screen.
    if (m_window->width() > largest.width() || m_window->height() > largest.height())
        m_window->resize(m_window->size().boundedTo(largest));
}

bool WindowScreenLimit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    // Before the layout handles its request, so it finds the bounded size.
    case QEvent::LayoutRequest:
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::ScreenChangeInternal:
    // A window manager may still answer a size asked for before the window
    // was bounded: that size goes back on the screen too.
    case QEvent::Resize:
        apply();
        break;
    default:
        break;
    }
    return false;
}
