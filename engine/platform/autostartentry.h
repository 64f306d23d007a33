#pragma once

#include <QString>

// The session's autostart entry of a program: an XDG desktop entry in
// "autostart" below the user's configuration folder. Switching autostart off
// keeps the entry and marks it hidden, which the session treats as absent.
class AutostartEntry
{
public:
    static QString path(const QString &name);
    // False when the entry could not be written.
    static bool write(const QString &name, const QString &program, bool enabled);
};
