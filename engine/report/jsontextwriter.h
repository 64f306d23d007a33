#pragma once

#include <QString>
#include <QVector>

// Writes JSON text member by member, in the order the caller gives (a JSON
// object of Qt sorts its members). Every string is escaped as JSON asks:
// quotes, backslashes, control characters and unpaired surrogates.
class JsonTextWriter
{
public:
    void reserve(int characters) { m_text.reserve(characters); }
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next member of the open object.
    void name(const QString &memberName);
    void value(const QString &text);
    void value(int number);

    const QString &text() const { return m_text; }
    static void appendQuoted(QString &out, const QString &text);

private:
    void beforeValue();

    QString m_text;
    QVector<bool> m_hasMembers; // one per open object or array
    bool m_afterName = false;
};
