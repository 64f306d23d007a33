#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

// Reading of SQL case files: named procedures, each a header written as SQL
// comments that parses as XML (its test cases) followed by one statement whose
// conditional lines depend on defined symbols.
class SqlCaseFile
{
public:
    SqlCaseFile() = delete;

    static QStringList procedureNames(const QString &text);
    // The header from the start tag through the end tag, comment markers
    // removed so that it reads as XML; empty when the procedure is missing.
    static QString procedureHeader(const QString &text, const QString &procedure);
    // The statement after the header up to the next procedure or the end.
    static QString procedureBody(const QString &text, const QString &procedure);
    // The header's cases: element maps with attributes by name, an entry
    // under the tag name for an element without content, child elements
    // under "Children" and text under "#text".
    static QVariantList procedureCases(const QString &text, const QString &procedure);

    // Drops the "--#ifdef" regions whose symbol is not defined and the
    // directive lines, then pastes the parameters whose value starts with "#"
    // (SqlText::pasteFragments). False, with the offending key in refusedKey,
    // when such a value does not fit where its parameter stands; lines are
    // then left as they were.
    static bool applyConditionals(QStringList *lines, const QStringList &defines,
        const QHash<QString, QVariant> &parameters, QString *refusedKey = nullptr);

    // The Param and Define elements of the last case named caseName.
    static void caseSettings(
        const QVariantList &cases, const QString &caseName, QVariantMap *params, QStringList *defines);
};
