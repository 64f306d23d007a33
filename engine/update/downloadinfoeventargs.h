/*
 * Carries how a package download ended as Qt properties, so script code can read and set the error
 * text, three speed figures and a customer number through the get_/set_ pairs. Each accessor only
 * reads or writes its one member; nothing is checked or derived.
 */
#pragma once

#include "core/control.h"

// Argument of UpdateClient's OnEndUpdate: how the package download ended and
// how fast it went (bytes per statistics interval).
class DownloadInfoEventArgs : public EventArgs
{
    Q_OBJECT
    Q_PROPERTY(QString ErrorDescription READ get_ErrorDescription WRITE set_ErrorDescription)
    Q_PROPERTY(qint64 MinSpeed READ get_MinSpeed WRITE set_MinSpeed)
    Q_PROPERTY(qint64 MaxSpeed READ get_MaxSpeed WRITE set_MaxSpeed)
    Q_PROPERTY(qint64 AverageSpeed READ get_AverageSpeed WRITE set_AverageSpeed)
    Q_PROPERTY(QString CustomerNo READ get_CustomerNo WRITE set_CustomerNo)
public:
    explicit DownloadInfoEventArgs(QObject *parent = nullptr);

    QString get_ErrorDescription() const { return m_error; }
    void set_ErrorDescription(const QString &value) { m_error = value; }
    qint64 get_MinSpeed() const { return m_minSpeed; }
    void set_MinSpeed(qint64 value) { m_minSpeed = value; }
    qint64 get_MaxSpeed() const { return m_maxSpeed; }
    void set_MaxSpeed(qint64 value) { m_maxSpeed = value; }
    qint64 get_AverageSpeed() const { return m_averageSpeed; }
    void set_AverageSpeed(qint64 value) { m_averageSpeed = value; }
    QString get_CustomerNo() const { return m_customerNo; }
    void set_CustomerNo(const QString &value) { m_customerNo = value; }

private:
    // Starts as an empty, not a null, string, so a reader gets "" until an error is set.
    QString m_error = QLatin1String("");
    // All three speeds read 0 until they are set.
    qint64 m_minSpeed = 0;
    qint64 m_maxSpeed = 0;
    qint64 m_averageSpeed = 0;
    QString m_customerNo = QLatin1String("");
};
