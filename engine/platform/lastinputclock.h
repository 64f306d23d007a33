#pragma once

#include <QObject>

// Stands in for the system's idle-time query: the time of the last keyboard
// or mouse input that this application saw, watched by an application-wide
// event filter installed on first use.
class LastInputClock : public QObject
{
    Q_OBJECT
public:
    // Installs the filter when needed; false without an application object.
    static bool ensureInstalled();
    // Milliseconds since the last input event seen (or since installation).
    static qint64 millisecondsSinceLastInput();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LastInputClock() = default;
};
