/*
 * Carries one HTTP answer's results to event handlers as four Qt properties. Each get_/set_ pair
 * only stores and returns its value, with no checks or conversion, so an unset error code reads 0
 * and an unset QVariant reads as invalid.
 */
#pragma once

#include "core/control.h"

#include <QVariant>

// What `Http` and `WebClient` hand to their event handlers about one answer.
class HttpEventArgs : public EventArgs
{
    Q_OBJECT
    Q_PROPERTY(int ErrorCode READ get_ErrorCode WRITE set_ErrorCode)
    Q_PROPERTY(QVariant Content READ get_Content WRITE set_Content)
    Q_PROPERTY(QVariant Context READ get_Context WRITE set_Context)
    Q_PROPERTY(QVariant ResponseHeader READ get_ResponseHeader WRITE set_ResponseHeader)
public:
    // Fills no field; handlers see the defaults until the sender sets them.
    explicit HttpEventArgs(QObject *parent = nullptr)
        : EventArgs(parent)
    {
    }

    int get_ErrorCode() const { return m_errorCode; }
    void set_ErrorCode(int value) { m_errorCode = value; }
    QVariant get_Content() const { return m_content; }
    void set_Content(const QVariant &value) { m_content = value; }
    QVariant get_Context() const { return m_context; }
    void set_Context(const QVariant &value) { m_context = value; }
    QVariant get_ResponseHeader() const { return m_responseHeader; }
    void set_ResponseHeader(const QVariant &value) { m_responseHeader = value; }

private:
    int m_errorCode = 0;
    // Held as QVariant, so the content's type is whatever the sender stored.
    QVariant m_content;
    QVariant m_context;
    QVariant m_responseHeader;
};
