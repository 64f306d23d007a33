#pragma once

#include <QObject>
#include <QString>

// Script and native access to the process's one message window. Every call
// waits for the user's answer in a nested event loop of the GUI thread.
class QtMessageBox : public QObject
{
    Q_OBJECT
public:
    explicit QtMessageBox(QObject *parent = nullptr);

public slots:
    static void show(const QString &text);
    // True only when the user pressed "是".
    static bool confirm(const QString &text);
    static void error(const QString &text);
};
