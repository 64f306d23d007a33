// A SQL case file as the resource loader hands it over: the procedures'
// names, headers, cases and bodies, each case's settings applied to its body.
#include "data/sqlcasefile.h"
#include "data/sqltext.h"

#include <cstddef>
#include <cstdint>

// Fuzz target that decodes the input as UTF-8 text and lists its procedures. For each procedure it
// reads the header, cases and body, applies each case's settings to that body, and turns the
// result into positional SQL; results are discarded, so only faults count.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QStringList procedures = SqlCaseFile::procedureNames(text);
    // The mid(0, 4) limits here and below cap one input at four procedures with four cases each,
    // at most 16 passes.
    for (const QString &procedure : procedures.mid(0, 4)) {
        SqlCaseFile::procedureHeader(text, procedure);
        const QVariantList cases = SqlCaseFile::procedureCases(text, procedure);
        const QStringList body = SqlCaseFile::procedureBody(text, procedure).split(QLatin1Char('\n'));
        for (const QVariant &item : cases.mid(0, 4)) {
            QVariantMap params;
            QStringList defines;
            SqlCaseFile::caseSettings(cases, item.toMap().value(QStringLiteral("Name")).toString(), &params, &defines);
            QHash<QString, QVariant> parameters;
            for (auto it = params.constBegin(); it != params.constEnd(); ++it)
                parameters.insert(QLatin1Char('@') + it.key(), it.value());
            // A fresh copy per case, because applyConditionals edits the lines through the
            // pointer; without it one case's edits would reach the next.
            QStringList lines = body;
            SqlCaseFile::applyConditionals(&lines, defines, parameters);
            QStringList names;
            SqlText::toPositional(lines.join(QLatin1Char('\n')), &names);
        }
    }
    return 0;
}
