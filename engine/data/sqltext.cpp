#include "data/sqltext.h"

#include <QSet>

namespace {

// Words that would let a pasted fragment add a condition, a query or a
// statement. Sorting, grouping and paging words stay allowed, since pasting
// an ORDER BY or a LIMIT clause is what raw parameters are used for.
const QSet<QString> &refusedWords()
{
    static const QSet<QString> words {
        QStringLiteral("ALTER"),
        QStringLiteral("AND"),
        QStringLiteral("ATTACH"),
        QStringLiteral("BEGIN"),
        QStringLiteral("BETWEEN"),
        QStringLiteral("CASE"),
        QStringLiteral("COMMIT"),
        QStringLiteral("CREATE"),
        QStringLiteral("DELETE"),
        QStringLiteral("DETACH"),
        QStringLiteral("DROP"),
        QStringLiteral("ELSE"),
        QStringLiteral("END"),
        QStringLiteral("EXCEPT"),
        QStringLiteral("EXEC"),
        QStringLiteral("EXECUTE"),
        QStringLiteral("EXISTS"),
        QStringLiteral("FROM"),
        QStringLiteral("GLOB"),
        QStringLiteral("GRANT"),
        QStringLiteral("HAVING"),
        QStringLiteral("IN"),
        QStringLiteral("INSERT"),
        QStringLiteral("INTERSECT"),
        QStringLiteral("INTO"),
        QStringLiteral("IS"),
        QStringLiteral("JOIN"),
        QStringLiteral("LIKE"),
        QStringLiteral("MATCH"),
        QStringLiteral("NOT"),
        QStringLiteral("NULL"),
        QStringLiteral("OR"),
        QStringLiteral("PRAGMA"),
        QStringLiteral("REGEXP"),
        QStringLiteral("REPLACE"),
        QStringLiteral("REVOKE"),
        QStringLiteral("ROLLBACK"),
        QStringLiteral("SELECT"),
        QStringLiteral("SET"),
        QStringLiteral("THEN"),
        QStringLiteral("UNION"),
        QStringLiteral("UPDATE"),
        QStringLiteral("VACUUM"),
        QStringLiteral("VALUES"),
        QStringLiteral("WHEN"),
        QStringLiteral("WHERE"),
        QStringLiteral("WITH"),
    };
    return words;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_');
}

bool isIdentifierPart(const QString &name)
{
    if (name.isEmpty())
        return false;
    const QChar first = name.at(0);
    if (!(first.isLetter() || first == QLatin1Char('_')))
        return false;
    for (const QChar c : name) {
        if (!(isWordChar(c) || c == QLatin1Char('$')))
            return false;
    }
    return true;
}

// Index just past a quoted run that starts at i with the quote character
// close; a doubled closing character stands for itself.
int skipQuoted(const QString &sql, int i, QChar close)
{
    const int n = sql.size();
    ++i;
    while (i < n) {
        if (sql.at(i) == close) {
            if (i + 1 < n && sql.at(i + 1) == close && close != QLatin1Char(']')) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return n;
}

} // namespace

QString SqlText::toPositional(const QString &sql, QStringList *names)
{
    QString out;
    out.reserve(sql.size());
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        int next = i + 1;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            next = skipQuoted(sql, i, c);
        } else if (c == QLatin1Char('[')) {
            next = skipQuoted(sql, i, QLatin1Char(']'));
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            next = sql.indexOf(QLatin1Char('\n'), i);
            if (next < 0)
                next = n;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            next = sql.indexOf(QLatin1String("*/"), i + 2);
            next = next < 0 ? n : next + 2;
        } else if (c == QLatin1Char('@')) {
            int end = i + 1;
            while (end < n && isWordChar(sql.at(end)))
                ++end;
            if (end > i + 1) {
                if (names)
                    names->append(sql.mid(i, end - i));
                out += QLatin1Char('?');
                i = end;
                continue;
            }
        }
        out += sql.midRef(i, next - i);
        i = next;
    }
    return out;
}

QString SqlText::replaceParameter(const QString &text, const QString &key, const QString &replacement)
{
    if (key.isEmpty())
        return text;
    QString out;
    int from = 0;
    for (;;) {
        const int at = text.indexOf(key, from);
        if (at < 0)
            break;
        const int end = at + key.size();
        // A key that ends in a name character only matches a whole name.
        const bool whole = !isWordChar(key.at(key.size() - 1)) || end >= text.size() || !isWordChar(text.at(end));
        out += text.midRef(from, at - from);
        out += whole ? replacement : key;
        from = end;
    }
    out += text.midRef(from);
    return out;
}

bool SqlText::isPlainFragment(const QString &text)
{
    QString word;
    auto wordAllowed = [&word]() {
        const bool allowed = !refusedWords().contains(word.toUpper());
        word.clear();
        return allowed;
    };
    for (const QChar c : text) {
        if (isWordChar(c)) {
            word += c;
            continue;
        }
        if (!wordAllowed())
            return false;
        if (!(c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char(' ') || c == QLatin1Char('\t')))
            return false;
    }
    return wordAllowed();
}

bool SqlText::isIdentifier(const QString &name, bool qualified)
{
    if (!qualified)
        return isIdentifierPart(name);
    const QStringList parts = name.split(QLatin1Char('.'));
    if (parts.size() > 2)
        return false;
    for (const QString &part : parts) {
        if (!isIdentifierPart(part))
            return false;
    }
    return true;
}
