#pragma once

#include "ui/uiutils.h"
#include "ui/widget.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

// The texts of the hints shown while it lives, in order. A key refused shows
// one that the next key closes, so they are looked for all along.
class HintsSeen : public QObject
{
public:
    HintsSeen()
    {
        connect(&m_clock, &QTimer::timeout, this, &HintsSeen::look);
        m_clock.start(5);
    }
    QString texts()
    {
        look();
        return m_texts.join(QLatin1Char('\n'));
    }

private:
    void look()
    {
        Widget *hint = UIUtils::currentHint();
        if (!hint || hint == m_last)
            return;
        m_last = hint;
        m_texts.append(hint->property("Text").toString());
    }

    QTimer m_clock;
    QPointer<Widget> m_last;
    QStringList m_texts;
};
