#include "devices/receipttemplate.h"

#include "core/appfiles.h"
#include "core/logutils.h"
#include "core/resourceloader.h"
#include "platform/systemcodepage.h"
#include "utils/numberutils.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegExp>
#include <QRegularExpression>
#include <QVariantMap>

namespace {

// Only a file can be a template: a folder of that name in the program folder
// is not one, and the packages are asked instead.
bool readTemplate(const QString &fileName, QByteArray &bytes)
{
    const QString path = AppFiles::appFilePath(fileName);
    QFile file(path);
    if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        return true;
    }
    if (ResourceLoader::resourceExists(fileName)) {
        bytes = ResourceLoader::loadResource(fileName);
        return true;
    }
    return false;
}

bool isNumberText(const QString &text)
{
    // Shared by the devices of every thread: a QRegExp keeps its last match
    // in itself, a QRegularExpression does not.
    static const QRegularExpression number(
        QStringLiteral("\\A-?\\d+(\\.\\d+)?\\z"), QRegularExpression::UseUnicodePropertiesOption);
    return number.match(text).hasMatch();
}

QString fieldText(const QVariant &value, bool chinese, int digits)
{
    const QString text = value.toString();
    if (!isNumberText(text))
        return text;
    const QString rounded = NumberUtils::round2(text.toDouble(), digits);
    return chinese ? NumberUtils::numberToChinese(rounded, digits) : rounded;
}

// key -> marker text of every marker that starts with `prefix`, first
// occurrence of a key. A marker runs from its prefix to the first "!" after
// it (line breaks included) and scanning goes on behind it. Once no "!"
// follows a prefix, none follows any later one either, so the scan ends
// there: every character is looked at a bounded number of times, whatever
// storm of prefixes a template holds.
QMap<QString, QString> collectMarkers(const QString &text, QChar prefix)
{
    QMap<QString, QString> found;
    int at = 0;
    while ((at = text.indexOf(prefix, at)) >= 0) {
        const int end = text.indexOf(QLatin1Char('!'), at + 1);
        if (end < 0)
            break;
        const QString key = text.mid(at + 1, end - at - 1);
        if (!found.contains(key))
            found.insert(key, text.mid(at, end - at + 1));
        at = end + 1;
    }
    return found;
}

QString withoutTilde(QString key)
{
    return key.remove(QLatin1Char('~'));
}

void fillFirstRow(QString &receipt, const QVariantList &rows, const QMap<QString, QString> &markers, int digits)
{
    if (rows.isEmpty())
        return;
    const QVariantMap row = rows.first().toMap();
    for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
        if (row.contains(it.key()))
            receipt.replace(it.value(), fieldText(row.value(it.key()), it.value().contains(QLatin1Char('~')), digits));
    }
}

} // namespace

bool ReceiptTemplate::load(const QString &fileName, Sections &sections, QString &templateText)
{
    if (fileName.isEmpty())
        return false;
    QByteArray bytes;
    // Every receipt passes here: the program's log keeps these lines, and a
    // till started from a terminal prints nothing per sale.
    if (!readTemplate(fileName, bytes)) {
        LogUtils::debug(QStringLiteral("Open file failure!"));
        return false;
    }
    LogUtils::debug(QStringLiteral("readFile success~"));
    QStringList lines = SystemCodePage::toUnicode(bytes, fileName).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    int first = -1;
    int last = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].endsWith(QLatin1Char('\r')))
            lines[i].chop(1);
        if (lines[i].contains(QLatin1Char('#'))) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    Sections loaded;
    for (int i = 0; i < lines.size(); ++i) {
        QString &section = first < 0 || i < first ? loaded.header : i <= last ? loaded.detail : loaded.footer;
        section += lines[i] + QLatin1Char('\n');
    }
    sections.header += loaded.header;
    sections.detail += loaded.detail;
    sections.footer += loaded.footer;
    templateText += loaded.header + loaded.detail + loaded.footer;
    return true;
}

void ReceiptTemplate::expand(QString &receipt, const QString &templateText, const Sections &sections, const Rows &rows,
    int digits, const QDateTime &now)
{
    // A "~" before the "!" stays in the key: #price! and #price~! are two
    // markers of the field price.
    const QMap<QString, QString> masterMarkers = collectMarkers(templateText, QLatin1Char('@'));
    const QMap<QString, QString> detailMarkers = collectMarkers(templateText, QLatin1Char('#'));
    const QMap<QString, QString> extraMarkers = collectMarkers(templateText, QLatin1Char('&'));
    const QMap<QString, QString> totalMarkers = collectMarkers(templateText, QLatin1Char('^'));

    // marker text -> running total, for the markers some row had a value for
    QMap<QString, double> totals;
    QString details;
    for (const QVariant &item : rows.detail) {
        const QVariantMap row = item.toMap();
        QString copy = sections.detail;
        for (auto it = detailMarkers.cbegin(); it != detailMarkers.cend(); ++it) {
            const QString field = withoutTilde(it.key());
            if (row.contains(field))
                copy.replace(it.value(), fieldText(row.value(field), it.value().contains(QLatin1Char('~')), digits));
        }
        for (auto it = totalMarkers.cbegin(); it != totalMarkers.cend(); ++it) {
            const QString field = withoutTilde(it.key());
            if (!row.contains(field))
                continue;
            const QString text = row.value(field).toString();
            totals[it.value()] += isNumberText(text) ? text.toDouble() : 0.0;
        }
        details += copy;
    }
    receipt += sections.header + details + sections.footer;

    fillFirstRow(receipt, rows.master, masterMarkers, digits);
    for (auto it = totals.cbegin(); it != totals.cend(); ++it) {
        const QString sum = NumberUtils::round2(it.value(), digits);
        receipt.replace(
            it.key(), it.key().contains(QLatin1Char('~')) ? NumberUtils::numberToChinese(sum, digits) : sum);
    }
    fillFirstRow(receipt, rows.extra, extraMarkers, digits);
    receipt.replace(QRegExp(QStringLiteral("[@&#]打印日期!")), now.toString(QStringLiteral("yyyy-MM-dd")));
    receipt.replace(QRegExp(QStringLiteral("[@&#]打印时间!")), now.toString(QStringLiteral("HH:mm:ss")));
}
