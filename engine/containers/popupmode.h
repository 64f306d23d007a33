#pragma once

#include <QObject>

// When a popup button opens its content: on hover or on a press.
class PopupMode : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int MouseOver READ mouseOver CONSTANT)
    Q_PROPERTY(int MouseDown READ mouseDown CONSTANT)
public:
    PopupMode() = default;

private:
    int mouseOver() const { return 0; }
    int mouseDown() const { return 1; }
};
