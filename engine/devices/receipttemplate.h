#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantList>

// The receipt template language: a plain text file whose lines containing
// "#" form the detail section, repeated once per detail row, between a header
// and a footer. Markers end at the next "!":
//   @field!  first master row     #field!  each detail row
//   &field!  first extra row      ^field!  sum over the detail rows
//   @打印日期! / @打印时间! (also with & or #)  the moment of expansion
// A "~" before the "!" asks for the Chinese upper-case amount (#price~!).
// Numbers are written with the configured number of decimals.
class ReceiptTemplate
{
public:
    ReceiptTemplate() = delete;

    struct Sections
    {
        QString header;
        QString detail;
        QString footer;
    };

    // Appends the template's sections to `sections` and all three to
    // `templateText`. The file is looked for in the program folder first and
    // then among the resources of the packages, so an application can ship
    // its templates in its package. False (nothing appended) when neither
    // has it.
    static bool load(const QString &fileName, Sections &sections, QString &templateText);

    struct Rows
    {
        QVariantList master;
        QVariantList detail;
        QVariantList extra;
    };

    // Appends the expansion of `sections` to `receipt` and fills the markers
    // of every template in `templateText` into the whole of `receipt`.
    static void expand(QString &receipt, const QString &templateText, const Sections &sections, const Rows &rows,
        int digits, const QDateTime &now);
};
