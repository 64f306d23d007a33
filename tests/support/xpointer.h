#pragma once

// The real X pointer, moved with xdotool, for suites that need drags and
// clicks the window system delivers (Qt's drag loop takes no synthetic
// events; QTest's clicks skip the top-level window that sees a press first).

#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace XPointer {

inline bool available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

// Plays one xdotool command line to its end while this program goes on
// handling events (a menu or a drag the gesture opens runs a loop of its own).
inline void play(const QStringList &steps)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), steps);
    QVERIFY(xdotool.waitForStarted());
    for (int waited = 0; xdotool.state() != QProcess::NotRunning && waited < 10000; waited += 20)
        QTest::qWait(20);
    QCOMPARE(xdotool.exitCode(), 0);
    QTest::qWait(80);
}

// The xdotool steps that move the pointer to a point of the screen and give
// the program a moment to see it there.
inline QStringList moveSteps(const QPoint &global)
{
    return { QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
        QStringLiteral("sleep"), QStringLiteral("0.08") };
}

// Moves the pointer to a point of a widget.
inline void moveTo(QWidget *widget, const QPoint &at)
{
    play(moveSteps(widget->mapToGlobal(at)));
}

// Clicks at a point of a widget with a mouse button (1 left, 3 right): the
// press and release reach the window first, as a user's do.
inline void click(QWidget *widget, const QPoint &at, int button = 1)
{
    play(moveSteps(widget->mapToGlobal(at))
        << QStringLiteral("click") << QString::number(button) << QStringLiteral("sleep") << QStringLiteral("0.08"));
}

// Presses at a point of one widget, moves in steps to a point of another
// (or of the same) and releases there. One xdotool process plays the whole
// gesture while this program goes on handling events: a drag started by the
// press runs a loop of its own until the release arrives.
inline void drag(QWidget *fromWidget, const QPoint &from, QWidget *toWidget, const QPoint &to)
{
    const QPoint start = fromWidget->mapToGlobal(from);
    const QPoint end = toWidget->mapToGlobal(to);
    QStringList steps;
    auto moveTo = [&](const QPoint &at) { steps << moveSteps(at); };
    moveTo(start);
    steps << QStringLiteral("mousedown") << QStringLiteral("1") << QStringLiteral("sleep") << QStringLiteral("0.08");
    // A hand starts slowly: the first move goes a dozen pixels, so a drag
    // that starts only over the pressed item sets off there.
    const int length = (end - start).manhattanLength();
    if (length > 12)
        moveTo(start + (end - start) * 12 / length);
    for (int step = 1; step <= 4; ++step)
        moveTo(start + (end - start) * step / 4);
    // Once more from one pixel aside: the target follows even when the steps
    // above reached the program as one move.
    moveTo(end + QPoint(1, 0));
    moveTo(end);
    steps << QStringLiteral("mouseup") << QStringLiteral("1") << QStringLiteral("sleep") << QStringLiteral("0.08");
    play(steps);
}

inline void drag(QWidget *area, const QPoint &from, const QPoint &to)
{
    drag(area, from, area, to);
}

} // namespace XPointer
