#pragma once

// Answers the process's message window from inside the process: every few
// milliseconds it looks for a shown window marked "MessageWidget", records its
// text and presses the button with the chosen caption.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class MessageBoxAnswerer : public QObject
{
public:
    explicit MessageBoxAnswerer(const QString &button)
        : m_button(button)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
        m_timer.start(20);
    }

    // The texts of the messages answered so far, in order.
    QStringList messages() const { return m_messages; }

private:
    void answer()
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (!window->isVisible() || !window->property("MessageWidget").toBool())
                continue;
            QStringList texts;
            const QList<QLabel *> labels = window->findChildren<QLabel *>();
            for (QLabel *label : labels) {
                if (label->isVisible() && !label->text().isEmpty())
                    texts.append(label->text());
            }
            const QList<QAbstractButton *> buttons = window->findChildren<QAbstractButton *>();
            for (QAbstractButton *button : buttons) {
                if (button->isVisible() && button->text() == m_button) {
                    m_messages.append(texts.join(QLatin1Char('\n')));
                    button->click();
                    return;
                }
            }
        }
    }

    QString m_button;
    QTimer m_timer;
    QStringList m_messages;
};
