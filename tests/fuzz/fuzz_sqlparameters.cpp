// The rewriting of "@name" parameters and "#" values: the first line holds
// the raw values of @a, @b, ... separated by tabs, the rest is the statement.
#include "data/sqltext.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

int parameterCount(const QString &sql)
{
    QStringList names;
    SqlText::toPositional(sql, &names);
    return names.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const int lineEnd = input.indexOf(QLatin1Char('\n'));
    const QString sql = lineEnd < 0 ? input : input.mid(lineEnd + 1);
    const QStringList values = lineEnd < 0 ? QStringList() : input.left(lineEnd).split(QLatin1Char('\t'));
    QHash<QString, QString> fragments;
    for (int i = 0; i < values.size() && i < 26; ++i)
        fragments.insert(QStringLiteral("@") + QChar(QLatin1Char('a' + i)), values.at(i));

    QString pasted = sql;
    if (SqlText::pasteFragments(&pasted, fragments)) {
        // A pasted value is never a parameter of its own: the statement
        // binds at most the parameters it named before.
        if (parameterCount(pasted) > parameterCount(sql))
            abort();
    } else if (pasted != sql) {
        abort();
    }
    for (auto it = fragments.constBegin(); it != fragments.constEnd(); ++it)
        SqlText::replaceParameter(sql, it.key(), it.value());
    SqlText::isIdentifier(values.value(0), true);
    return 0;
}
