#include "devices/receipttemplate.h"

#include "core/appfiles.h"
#include "core/resourceloader.h"
#include "utils/numberutils.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegExp>
#include <QTextCodec>
#include <QVariantMap>

namespace {

// Templates written here are UTF-8; those brought from a Windows till are in
// GBK. Bytes that are not valid UTF-8 are read as GBK.
QString decodeTemplate(const QByteArray &bytes)
{
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    const QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0)
        return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    return QTextCodec::codecForName("GBK")->toUnicode(bytes);
}

QByteArray readTemplate(const QString &fileName)
{
    QFile file(AppFiles::appFilePath(fileName));
    if (file.open(QIODevice::ReadOnly))
        return file.readAll();
    if (ResourceLoader::resourceExists(fileName))
        return ResourceLoader::loadResource(fileName);
    return QByteArray();
}

bool isNumberText(const QString &text)
{
    static const QRegExp number(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    return number.exactMatch(text);
}

QString fieldText(const QVariant &value, bool chinese, int digits)
{
    const QString text = value.toString();
    if (!isNumberText(text))
        return text;
    const QString rounded = NumberUtils::round2(text.toDouble(), digits);
    return chinese ? NumberUtils::numberToChinese(rounded, digits) : rounded;
}

// key -> marker text of every marker of one kind, first occurrence of a key.
QMap<QString, QString> collectMarkers(const QString &text, const QString &expression)
{
    QRegExp marker(expression);
    marker.setMinimal(true);
    QMap<QString, QString> found;
    int at = 0;
    while ((at = marker.indexIn(text, at)) >= 0) {
        const int length = marker.matchedLength();
        if (!found.contains(marker.cap(1)))
            found.insert(marker.cap(1), marker.cap(0));
        at += qMax(length, 1);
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
    const QByteArray bytes = readTemplate(fileName);
    if (bytes.isEmpty() && !QFileInfo::exists(AppFiles::appFilePath(fileName))) {
        qDebug() << "Open file failure!";
        return false;
    }
    qDebug() << "readFile success~";
    QStringList lines = decodeTemplate(bytes).split(QLatin1Char('\n'));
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
    const QMap<QString, QString> masterMarkers = collectMarkers(templateText, QStringLiteral("@(.*)!"));
    const QMap<QString, QString> detailMarkers = collectMarkers(templateText, QStringLiteral("#(.*)~{0,1}!"));
    const QMap<QString, QString> extraMarkers = collectMarkers(templateText, QStringLiteral("&(.*)!"));
    const QMap<QString, QString> totalMarkers = collectMarkers(templateText, QStringLiteral("\\^(.*)~{0,1}!"));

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
