#pragma once

#include <QPoint>
#include <QString>
#include <Qt>

class QWidget;

// The input of the UI test library (libvesk_testinput.so, opened at a UI
// test's first click or key): Qt's test library is mapped only when a UI
// test drives the screen. The events are those a user's mouse and keyboard
// would deliver to the widget.
struct TestInputFunctions
{
    void (*mouseMove)(QWidget *widget, QPoint position);
    void (*mouseClick)(QWidget *widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);
    void (*keyPress)(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers);
    // A key press that carries the text and no key code, as an input method sends it.
    void (*typeText)(QWidget *widget, const QString &text);
};

// The library exports "vesk_test_input" of this type.
using TestInputFunction = const TestInputFunctions *(*)();
