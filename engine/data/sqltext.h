#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Scanning of SQL text written by scripts: "@name" parameters, names that are
// spliced into statements and raw fragments pasted in place of a parameter.
class SqlText
{
public:
    SqlText() = delete;

    // The statement with every "@name" outside quotes and comments replaced
    // by a positional "?"; names receives each "@name" in order, repeats included.
    static QString toPositional(const QString &sql, QStringList *names);
    // Replaces whole occurrences of the parameter key: "@id" leaves "@idx" alone.
    static QString replaceParameter(const QString &text, const QString &key, const QString &replacement);
    // Pastes each fragment in place of every whole occurrence of its key
    // outside comments. A fragment must suit the place where its key stands:
    // values where a value is compared, a predicate after a column, names
    // after ORDER BY or GROUP BY, one table name after FROM or JOIN. False,
    // with the first key that does not fit in refusedKey and sql unchanged,
    // when one does not; keys inside quoted text never fit.
    static bool pasteFragments(QString *sql, const QHash<QString, QString> &fragments, QString *refusedKey = nullptr);
    // A table or column name that may be written into a statement unquoted;
    // qualified allows "schema.table".
    static bool isIdentifier(const QString &name, bool qualified = false);
};
