/*
 * Wraps a QProgressBar, with a maximum of 100 by default, as the control's widget. A value at or
 * above the maximum pins the bar at the top, and only a value beyond the maximum emits finish.
 * Loop mode uses one QTimer, created on first need by applyLoop, to call changeValueStep every
 * second; each call adds m_step and wraps to 0 once the top was reached. set_IsLoop only records
 * the flag until the control is initialized, and then initialize applies it. set_MaxValue also
 * resets the step to a tenth of the new maximum.
 */
#include "controls/progressbar.h"

#include "ui/uiutils.h"

#include <QProgressBar>
#include <QTimer>

namespace {

const int kLoopInterval = 1000;

} // namespace

ProgressBar::ProgressBar()
    : m_bar(new QProgressBar)
{
    m_bar->setMaximum(100);
    setWidget(m_bar);
    // CustomizeWindowHint turns off the default decorations, so only the title and system-menu
    // hints given here apply when the bar shows as a window of its own.
    m_bar->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint);
}

ProgressBar::~ProgressBar() = default;

void ProgressBar::initialize()
{
    applyLoop();
}

// One timer at most: true again reuses it, false stops it.
void ProgressBar::applyLoop()
{
    if (!m_loop) {
        if (m_loopTimer)
            m_loopTimer->stop();
        return;
    }
    if (!m_loopTimer) {
        m_loopTimer = new QTimer(this);
        m_loopTimer->setInterval(kLoopInterval);
        connect(m_loopTimer, &QTimer::timeout, this, &ProgressBar::changeValueStep);
    }
    if (!m_loopTimer->isActive())
        m_loopTimer->start();
}

bool ProgressBar::isLooping() const
{
    // Reports the running timer, not the flag: with IsLoop set before initialize, this stays false
    // until applyLoop runs.
    return m_loopTimer && m_loopTimer->isActive();
}

void ProgressBar::set_IsLoop(bool value)
{
    m_loop = value;
    if (isInitialized())
        applyLoop();
}

void ProgressBar::set_Value(const QVariant &value)
{
    if (!m_bar)
        return;
    const int v = value.toInt();
    // With maximum 100: 99 is set as is; 100 is set with no signal; 130 is clamped to 100 and
    // emits finish.
    if (v < m_bar->maximum()) {
        m_bar->setValue(v);
        return;
    }
    m_bar->setValue(m_bar->maximum());
    if (v > m_bar->maximum())
        emit finish();
}

QVariant ProgressBar::get_Value()
{
    return m_bar ? m_bar->value() : 0;
}

bool ProgressBar::get_IsTextVisible() const
{
    return m_bar && m_bar->isTextVisible();
}

void ProgressBar::set_IsTextVisible(bool value)
{
    if (m_bar)
        m_bar->setTextVisible(value);
}

int ProgressBar::get_MaxValue() const
{
    return m_bar ? m_bar->maximum() : 0;
}

void ProgressBar::set_MaxValue(int value)
{
    // Integer division: MaxValue 250 gives step 25, and 5 gives 0. A StepValue set earlier is
    // overwritten here, while setRange leaves the step alone.
    m_step = value / 10;
    if (m_bar)
        m_bar->setMaximum(value);
}

QString ProgressBar::get_Text() const
{
    return m_bar ? m_bar->text() : QString();
}

void ProgressBar::set_Text(const QString &value)
{
    if (m_bar)
        m_bar->setFormat(value);
}

void ProgressBar::setRange(int minimum, int maximum)
{
    if (m_bar)
        m_bar->setRange(minimum, maximum);
}

void ProgressBar::showBar()
{
    if (m_bar)
        m_bar->setVisible(true);
}

void ProgressBar::closeBar()
{
    if (m_bar)
        m_bar->close();
}

void ProgressBar::placeAtScreenCorner(int height, int width)
{
    if (!m_bar)
        return;
    m_bar->setFixedSize(width, height);
    const QRect screen = UIUtils::screenArea();
    // Puts the fixed-size bar 5 px in from the right edge and 45 px up from the bottom of the
    // UIUtils::screenArea rectangle.
    m_bar->move(screen.x() + screen.width() - width - 5, screen.y() + screen.height() - height - 45);
}

void ProgressBar::changeValueStep()
{
    if (!m_bar)
        return;
    // With maximum 100 and step 30 the bar goes 30, 60, 90, then is clamped to 100, then restarts
    // at 0. This writes the bar directly, so looping never emits finish.
    const int next = m_bar->value() == m_bar->maximum() ? 0 : m_bar->value() + m_step;
    m_bar->setValue(qMin(next, m_bar->maximum()));
}

void ProgressBar::valueChanged(const QString &value)
{
    if (!m_bar)
        return;
    m_bar->setWindowTitle(value);
    // Goes through set_Value, so a step past the maximum, such as 100 + 10 with the maximum at
    // 100, emits finish.
    set_Value(m_bar->value() + m_step);
}

QProgressBar *ProgressBar::bar() const
{
    return m_bar;
}
