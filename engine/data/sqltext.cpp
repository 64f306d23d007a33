/*
 * Rewrites SQL text before it runs: named "@" parameters become positional "?", keys are replaced
 * by text, and fragments are pasted in place of keys only where a small grammar accepts them.
 * readToken, helped by skipQuoted and commentEnd, splits text into tokens. placeAfter judges from
 * the tokens already read what kind of slot a key fills, and Fragment parses the pasted text
 * against that slot. keyAt and keyWithin find keys that stand whole, so a key is not taken from
 * inside a longer name. toPositional and pasteFragments step over comments and quoted runs as
 * units; replaceParameter does not.
 */
#include "data/sqltext.h"

#include <QSet>
#include <QVector>

#include <algorithm>

namespace {

bool isWordChar(QChar c)
{
    // '$' is left out here; callers that let a name continue with it add it themselves.
    return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_');
}

bool isDigit(const QString &s, int i)
{
    // Bounds-checked, so an index past the end gives false; only ASCII digits count.
    return i < s.size() && s.at(i) >= QLatin1Char('0') && s.at(i) <= QLatin1Char('9');
}

// Digits alone, not all of them zero.
bool isCount(const QString &text)
{
    // "" and "00" give false because nonZero never turns true; "010" gives true.
    bool nonZero = false;
    for (int i = 0; i < text.size(); ++i) {
        if (!isDigit(text, i))
            return false;
        nonZero = nonZero || text.at(i) != QLatin1Char('0');
    }
    return nonZero;
}

bool isIdentifierPart(const QString &name)
{
    if (name.isEmpty())
        return false;
    const QChar first = name.at(0);
    // The first character must be a letter or '_', never a digit, mark or '$'; later ones may be
    // '$', so "a$1" passes and "$a" fails.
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
            // A doubled ']' is no escape: a bracketed name ends at its first ']'. For "'it''s'"
            // from 0 the pair at 3 and 4 is skipped and 7 is returned.
            if (i + 1 < n && sql.at(i + 1) == close && close != QLatin1Char(']')) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    // An unterminated run reaches the end of the text.
    return n;
}

// Index just past a comment that starts at i, or -1 when none does.
int commentEnd(const QString &sql, int i)
{
    if (sql.midRef(i, 2) == QLatin1String("--")) {
        // The newline itself is not part of the comment, so it is kept as text.
        const int end = sql.indexOf(QLatin1Char('\n'), i);
        return end < 0 ? sql.size() : end;
    }
    if (sql.midRef(i, 2) == QLatin1String("/*")) {
        const int end = sql.indexOf(QLatin1String("*/"), i + 2);
        // An unclosed block comment runs to the end of the text.
        return end < 0 ? sql.size() : end + 2;
    }
    return -1;
}

struct Token
{
    // readToken never yields Parameter; only pasteFragments records one, for a key it has pasted.
    enum Kind { Word, Number, Text, QuotedName, Symbol, Parameter, Malformed };
    Kind kind = Malformed;
    QString text;
};

// Reads the token that starts at i (no blank, no comment) and returns the
// index just past it. A text literal that is unterminated or holds a quote
// is malformed: nothing pasted may carry one.
int readToken(const QString &sql, int i, Token *token)
{
    const int n = sql.size();
    const QChar c = sql.at(i);
    int end = i + 1;
    if (c == QLatin1Char('\'')) {
        end = skipQuoted(sql, i, c);
        // skipQuoted returns the text's end for an unclosed literal, so "closed" also checks that
        // the last character read is the quote.
        const bool closed = end - i >= 2 && sql.at(end - 1) == c;
        // A doubled quote also makes it malformed: "'it''s'" holds a quote inside, so it is
        // Malformed, not Text.
        const bool plain = closed && !sql.midRef(i + 1, end - i - 2).contains(c);
        token->kind = plain ? Token::Text : Token::Malformed;
    } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
        end = skipQuoted(sql, i, c == QLatin1Char('[') ? QLatin1Char(']') : c);
        token->kind = Token::QuotedName;
    } else if (isDigit(sql, i) || (c == QLatin1Char('.') && isDigit(sql, i + 1))) {
        end = i;
        while (isDigit(sql, end))
            ++end;
        if (end < n && sql.at(end) == QLatin1Char('.')) {
            ++end;
            while (isDigit(sql, end))
                ++end;
        }
        // The exponent is taken only when digits follow: "1e+5" is one number, while in "1e" the
        // 'e' is left for the loop below.
        if (end < n && (sql.at(end) == QLatin1Char('e') || sql.at(end) == QLatin1Char('E'))) {
            const bool sign
                = end + 1 < n && (sql.at(end + 1) == QLatin1Char('+') || sql.at(end + 1) == QLatin1Char('-'));
            if (isDigit(sql, end + 1 + int(sign))) {
                end += 1 + int(sign);
                while (isDigit(sql, end))
                    ++end;
            }
        }
        token->kind = Token::Number;
        // "12abc" or "1.2.3" is no number.
        while (end < n && (isWordChar(sql.at(end)) || sql.at(end) == QLatin1Char('.'))) {
            token->kind = Token::Malformed;
            ++end;
        }
    } else if (isWordChar(c)) {
        // The first character is a word character; '$' may appear only after it.
        while (end < n && (isWordChar(sql.at(end)) || sql.at(end) == QLatin1Char('$')))
            ++end;
        token->kind = Token::Word;
    } else {
        // Anything else is a one-character symbol unless it starts one of these pairs; "@" and "?"
        // are symbols too.
        static const QStringList pairs { "<=", ">=", "<>", "!=", "==", "||" };
        if (pairs.contains(sql.mid(i, 2)))
            end = i + 2;
        token->kind = Token::Symbol;
    }
    token->text = sql.mid(i, end - i);
    return end;
}

// Words that never name a column or a table.
const QSet<QString> &keywords()
{
    // Stored upper-case; isKeyword upper-cases the token before looking it up.
    static const QSet<QString> words { "ALL", "AND", "AS", "ASC", "BETWEEN", "BY", "CASE", "CAST", "COLLATE", "CROSS",
        "DELETE", "DESC", "DISTINCT", "ELSE", "END", "ESCAPE", "EXCEPT", "EXISTS", "FROM", "FULL", "GLOB", "GROUP",
        "HAVING", "IN", "INNER", "INSERT", "INTERSECT", "INTO", "IS", "ISNULL", "JOIN", "LEFT", "LIKE", "LIMIT",
        "MATCH", "NATURAL", "NOT", "NOTNULL", "NULL", "OFFSET", "ON", "OR", "ORDER", "OUTER", "REGEXP", "RIGHT",
        "SELECT", "SET", "THEN", "UNION", "UPDATE", "USING", "VALUES", "WHEN", "WHERE", "WITH" };
    return words;
}

bool isWord(const Token &token, const char *word)
{
    return token.kind == Token::Word && token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isKeyword(const Token &token)
{
    return token.kind == Token::Word && keywords().contains(token.text.toUpper());
}

bool isName(const Token &token)
{
    return token.kind == Token::Word && isIdentifierPart(token.text) && !isKeyword(token);
}

// Where a parameter stands, told by the tokens before it.
enum class Place { Value, Predicate, Ordering, Table, Other };

Place placeAfter(const QVector<Token> &before)
{
    // A key at the very start of a statement is Other, which Fragment::fits always refuses.
    if (before.isEmpty())
        return Place::Other;
    const Token &last = before.last();
    static const QStringList comparisons { "=", "==", "!=", "<>", "<", ">", "<=", ">=" };
    if (last.kind == Token::Symbol && comparisons.contains(last.text))
        return Place::Value;
    if (isWord(last, "LIMIT") || isWord(last, "OFFSET") || isWord(last, "IN") || isWord(last, "LIKE"))
        return Place::Value;
    if (isWord(last, "FROM") || isWord(last, "JOIN"))
        return Place::Table;
    // A name just before the key calls for a predicate, as in "where age @cond" with "between 1
    // and 5".
    if (isName(last) || last.kind == Token::QuotedName)
        return Place::Predicate;
    if (!isWord(last, "BY") && !(last.kind == Token::Symbol && last.text == QLatin1String(",")))
        return Place::Other;
    // "ORDER BY" or "GROUP BY" itself, or a later item of its list.
    for (int i = before.size() - 1; i >= 0; --i) {
        const Token &token = before.at(i);
        if (isWord(token, "BY"))
            return i > 0 && (isWord(before.at(i - 1), "ORDER") || isWord(before.at(i - 1), "GROUP")) ? Place::Ordering
                                                                                                     : Place::Other;
        const bool listed = isName(token) || isWord(token, "ASC") || isWord(token, "DESC")
            || token.kind == Token::Number || token.kind == Token::QuotedName || token.kind == Token::Parameter
            || (token.kind == Token::Symbol && (token.text == QLatin1String(",") || token.text == QLatin1String(".")));
        if (!listed)
            return Place::Other;
    }
    // Running out of tokens without meeting BY gives Other.
    return Place::Other;
}

// Reads a pasted fragment against the small grammar of its place.
class Fragment
{
public:
    explicit Fragment(const QString &text)
    {
        for (int i = 0; i < text.size();) {
            if (text.at(i).isSpace()) {
                ++i;
                continue;
            }
            Token token;
            i = readToken(text, i, &token);
            m_tokens.append(token);
        }
    }

    // Every place needs the whole fragment consumed, so an empty fragment never fits: each grammar
    // needs at least one token.
    bool fits(Place place)
    {
        switch (place) {
        case Place::Value:
            return (value() || valueList()) && atEnd();
        case Place::Predicate:
            return predicate() && atEnd();
        case Place::Ordering:
            // Items are separated by commas; a trailing comma fails because orderItem then finds
            // nothing.
            do {
                if (!orderItem())
                    return false;
            } while (symbol(","));
            return atEnd();
        case Place::Table:
            // A single bare name: "a.b", quoted names and keywords are refused.
            return name() && atEnd();
        case Place::Other:
            break;
        }
        return false;
    }

private:
    bool atEnd() const { return m_at == m_tokens.size(); }
    const Token *current() const { return m_at < m_tokens.size() ? &m_tokens.at(m_at) : nullptr; }
    // Each matcher consumes one token only when it matches, so a failed try leaves the position
    // where it was.
    bool take(bool matches)
    {
        if (matches)
            ++m_at;
        return matches;
    }
    bool word(const char *w) { return take(current() && isWord(*current(), w)); }
    bool symbol(const char *s)
    {
        return take(current() && current()->kind == Token::Symbol && current()->text == QLatin1String(s));
    }
    bool kind(Token::Kind k) { return take(current() && current()->kind == k); }
    bool name() { return take(current() && isName(*current())); }

    // NULL, a Text literal, or a number with one optional sign; the sign may stand apart, as in "-
    // 5".
    bool value()
    {
        if (word("NULL") || kind(Token::Text))
            return true;
        const int start = m_at;
        if (!symbol("-"))
            symbol("+");
        if (kind(Token::Number))
            return true;
        // For "-x" the sign was taken before the number failed, so the position is put back.
        m_at = start;
        return false;
    }
    bool valueList()
    {
        // An empty list "()" is refused because value() fails on ")".
        if (!symbol("("))
            return false;
        do {
            if (!value())
                return false;
        } while (symbol(","));
        return symbol(")");
    }
    bool predicate()
    {
        // NOT is accepted only before IN and LIKE here; "not between" fails once IN and LIKE are
        // not found.
        if (word("IS")) {
            word("NOT");
            return word("NULL");
        }
        if (word("BETWEEN"))
            return value() && word("AND") && value();
        word("NOT");
        if (word("IN"))
            return valueList();
        return word("LIKE") && kind(Token::Text);
    }
    bool orderItem()
    {
        const Token *first = current();
        // A position in the select list orders as well as a name.
        if (first && first->kind == Token::Number && isCount(first->text)) {
            ++m_at;
        } else {
            if (!name())
                return false;
            // After a dot a name must follow, as in "t.name".
            if (symbol(".") && !name())
                return false;
        }
        if (!word("ASC"))
            word("DESC");
        return true;
    }

    QVector<Token> m_tokens;
    int m_at = 0;
};

bool fragmentFits(Place place, const QString &fragment)
{
    // Whatever the place, nothing pasted may end a statement or open a comment.
    for (const char *mark : { ";", "--", "/*", "*/" }) {
        // Checked on the raw text, so even "'a;b'" is refused.
        if (fragment.contains(QLatin1String(mark)))
            return false;
    }
    return Fragment(fragment).fits(place);
}

bool endsWhole(const QString &text, int end, const QString &key)
{
    // A key ending in a non-word character needs no boundary after it; "@id" does not stand whole
    // in "@idx".
    return !isWordChar(key.at(key.size() - 1)) || end >= text.size() || !isWordChar(text.at(end));
}

// The key that stands whole at i, if any.
QString keyAt(const QString &text, int i, const QStringList &keys)
{
    for (const QString &key : keys) {
        if (text.midRef(i, key.size()) != key || !endsWhole(text, i + key.size(), key))
            continue;
        // A key starting with a word character must not follow one either: "id" is not found in
        // "pid".
        if (isWordChar(key.at(0)) && i > 0 && isWordChar(text.at(i - 1)))
            continue;
        // Callers pass keys longest first, so the first hit is the longest key that stands whole.
        return key;
    }
    return QString();
}

// The first key that stands whole between start and end.
QString keyWithin(const QString &text, int start, int end, const QStringList &keys)
{
    // The key must also end before end; wholeness is still judged against the full text.
    for (int i = start; i < end; ++i) {
        const QString key = keyAt(text, i, keys);
        if (!key.isEmpty() && i + key.size() <= end)
            return key;
    }
    return QString();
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
        const int comment = commentEnd(sql, i);
        int next = i + 1;
        if (comment >= 0) {
            next = comment;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            next = skipQuoted(sql, i, c);
        } else if (c == QLatin1Char('[')) {
            next = skipQuoted(sql, i, QLatin1Char(']'));
        } else if (c == QLatin1Char('@')) {
            int end = i + 1;
            while (end < n && isWordChar(sql.at(end)))
                ++end;
            // A lone '@' with no name after it is copied as it stands.
            if (end > i + 1) {
                // Each occurrence is appended with its '@', in order, repeats included: "a = @a or
                // b = @b or c = @a" gives "?" three times and "@a", "@b", "@a".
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
    // An empty key would match at every position; the text is returned unchanged.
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
        // The search resumes after the key even when it is not replaced, so matches never overlap.
        from = end;
    }
    out += text.midRef(from);
    return out;
}

bool SqlText::pasteFragments(QString *sql, const QHash<QString, QString> &fragments, QString *refusedKey)
{
    QStringList keys;
    for (auto it = fragments.constBegin(); it != fragments.constEnd(); ++it) {
        // Empty keys are dropped because they would stand at every position.
        if (!it.key().isEmpty())
            keys.append(it.key());
    }
    if (keys.isEmpty())
        return true;
    // Of two keys that both stand whole at one place the longer one is meant.
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    const auto refuse = [refusedKey](const QString &key) {
        if (refusedKey)
            *refusedKey = key;
        return false;
    };

    // *sql is assigned only at the end, so a refusal leaves the statement as it was.
    const QString &text = *sql;
    const int n = text.size();
    QString out;
    QVector<Token> before;
    int copied = 0;
    // out gets text only at paste points; copied marks where unpasted text begins, so blanks and
    // comments reach the result untouched.
    for (int i = 0; i < n;) {
        if (text.at(i).isSpace()) {
            ++i;
            continue;
        }
        // A parameter in a comment takes no part in the statement.
        const int comment = commentEnd(text, i);
        if (comment >= 0) {
            i = comment;
            continue;
        }
        // Keys are looked for before tokenizing, because readToken would split a key such as "@x"
        // into "@" and "x".
        const QString key = keyAt(text, i, keys);
        if (!key.isEmpty()) {
            const QString fragment = fragments.value(key);
            // A fragment that does not fit its place refuses the whole paste and names its key.
            if (!fragmentFits(placeAfter(before), fragment))
                return refuse(key);
            out += text.midRef(copied, i - copied);
            out += fragment;
            i += key.size();
            copied = i;
            // The pasted key counts as a Parameter, which placeAfter accepts as a list item, so
            // "order by @a, @b" checks both fragments.
            before.append(Token { Token::Parameter, key });
            continue;
        }
        Token token;
        const int end = readToken(text, i, &token);
        // A key inside a text literal, quoted name or malformed token is refused: for "name =
        // '@who'" with key "@who", "@who" is reported.
        if (token.kind != Token::Word && token.kind != Token::Number && token.kind != Token::Symbol) {
            const QString inside = keyWithin(text, i, end, keys);
            if (!inside.isEmpty())
                return refuse(inside);
        }
        before.append(token);
        i = end;
    }
    out += text.midRef(copied);
    *sql = out;
    return true;
}

bool SqlText::isIdentifier(const QString &name, bool qualified)
{
    if (!qualified)
        return isIdentifierPart(name);
    // At most one dot: "s.t" passes, while "a.b.c" and "a." fail, the latter because its second
    // part is empty.
    const QStringList parts = name.split(QLatin1Char('.'));
    if (parts.size() > 2)
        return false;
    for (const QString &part : parts) {
        if (!isIdentifierPart(part))
            return false;
    }
    return true;
}
