#pragma once

// Answers the process's message window from inside the process: every few
// milliseconds it looks for a shown window marked "MessageWidget", records its
// text and presses the button with the chosen caption. Given a window name,
// it answers the shown top-level windows of that name instead (a question
// that a script asks with a dialog form of its own), once each, with a mouse
// click as a script's button needs. Given a text, it answers only the
// windows whose labels hold it (one answer per question of several).

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

class MessageBoxAnswerer : public QObject
{
public:
    explicit MessageBoxAnswerer(
        const QString &button, const QString &windowName = QString(), const QString &onlyText = QString())
        : m_button(button)
        , m_windowName(windowName)
        , m_onlyText(onlyText)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
        m_timer.start(20);
    }

    // The texts of the messages answered so far, in order.
    QStringList messages() const { return m_messages; }

    // Answers a window only once it is the active one, as a person can: a
    // window closed before the window manager has given it the keyboard
    // leaves the keyboard wherever the window manager puts it next.
    void answerOnceActive() { m_onceActive = true; }

private:
    void answer()
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (!window->isVisible() || (m_onceActive && !window->isActiveWindow()))
                continue;
            if (m_windowName.isEmpty() ? !window->property("MessageWidget").toBool()
                                       : window->objectName() != m_windowName || m_answered.contains(window))
                continue;
            QStringList texts;
            const QList<QLabel *> labels = window->findChildren<QLabel *>();
            for (QLabel *label : labels) {
                if (label->isVisible() && !label->text().isEmpty())
                    texts.append(label->text());
            }
            if (!m_onlyText.isEmpty() && !texts.join(QLatin1Char('\n')).contains(m_onlyText))
                continue;
            const QList<QAbstractButton *> buttons = window->findChildren<QAbstractButton *>();
            for (QAbstractButton *button : buttons) {
                if (button->isVisible() && button->text() == m_button) {
                    m_messages.append(texts.join(QLatin1Char('\n')));
                    if (m_windowName.isEmpty()) {
                        button->click();
                    } else {
                        m_answered.append(window);
                        QTest::mouseClick(button, Qt::LeftButton);
                    }
                    return;
                }
            }
        }
    }

    QString m_button;
    QString m_windowName;
    QString m_onlyText;
    QList<QPointer<QWidget>> m_answered;
    QTimer m_timer;
    QStringList m_messages;
    bool m_onceActive = false;
};
