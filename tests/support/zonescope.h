#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// The time zone of one case, put back afterwards; Qt and the engine both
// read TZ afresh. An empty zone keeps the one the suite runs in.
class ZoneScope
{
public:
    explicit ZoneScope(const QByteArray &zone)
        : m_old(qgetenv("TZ"))
    {
        if (zone.isEmpty())
            return;
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_old.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_old);
        tzset();
    }
    Q_DISABLE_COPY(ZoneScope)

private:
    QByteArray m_old;
};
