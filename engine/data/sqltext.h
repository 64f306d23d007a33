#pragma once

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
    // True for text made only of names, numbers, commas, dots and blanks, and
    // holding no word that joins conditions or statements.
    static bool isPlainFragment(const QString &text);
    // A table or column name that may be written into a statement unquoted;
    // qualified allows "schema.table".
    static bool isIdentifier(const QString &name, bool qualified = false);
};
