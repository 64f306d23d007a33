#pragma once

// Rejects a form's modal dialog that the test failed to close, so that a
// broken test ends instead of waiting for a person. fired() tells whether it
// had to step in.

#include "ui/form.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

class ModalWatchdog : public QObject
{
public:
    explicit ModalWatchdog(Form *form, int ms = 5000)
        : m_form(form)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_form && m_form->dialog())
                m_form->dialog()->reject();
        });
        m_timer.start(ms);
    }

    bool fired() const { return !m_timer.isActive(); }

private:
    QPointer<Form> m_form;
    QTimer m_timer;
};
