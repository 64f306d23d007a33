// Mouse and keyboard events for UI tests through Qt's test library, built as
// a library of its own: the test library is mapped only when a UI test first
// drives the screen.
#include "platform/testinputplugin.h"

#include <QTest>

namespace {

void mouseMove(QWidget *widget, QPoint position)
{
    QTest::mouseMove(widget, position);
}

void mouseClick(QWidget *widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position)
{
    QTest::mouseClick(widget, button, modifiers, position);
}

void keyPress(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyPress(widget, key, modifiers);
}

void typeText(QWidget *widget, const QString &text)
{
    QTest::sendKeyEvent(QTest::Press, widget, Qt::Key(0), text, Qt::NoModifier);
}

const TestInputFunctions functions = { mouseMove, mouseClick, keyPress, typeText };

} // namespace

extern "C" Q_DECL_EXPORT const TestInputFunctions *vesk_test_input()
{
    return &functions;
}
