/*
 * Lists one folder's entries whose names match a wildcard: find splits the pattern at its last
 * slash, namePattern turns the name part into an anchored case-insensitive expression, and
 * attributesOf sets each match's bits.
 */
#include "platform/directorysearch.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QRegularExpression namePattern(QString wildcard)
{
    // A trailing ".*" also matches a name that ends before the dot.
    QString tail;
    if (wildcard.endsWith(QLatin1String(".*"))) {
        wildcard.chop(2);
        // So "x.*" becomes x(\..*)? and matches both "x" and "x.txt"; "*.*" becomes .*(\..*)? and
        // matches every name.
        tail = QStringLiteral("(\\..*)?");
    }
    QString expression;
    for (const QChar c : wildcard) {
        if (c == QLatin1Char('*'))
            expression += QLatin1String(".*");
        else if (c == QLatin1Char('?'))
            expression += QLatin1Char('.');
        else
            expression += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(expression + tail),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

quint32 attributesOf(const QFileInfo &info, bool dotEntry)
{
    quint32 attributes = info.isDir() ? DirectorySearch::Directory : DirectorySearch::Archive;
    // "." and ".." start with a dot but are never marked hidden.
    if (!dotEntry && info.fileName().startsWith(QLatin1Char('.')))
        attributes |= DirectorySearch::Hidden;
    if (info.exists() && !(info.permissions() & QFileDevice::WriteOwner))
        attributes |= DirectorySearch::ReadOnly;
    return attributes;
}

} // namespace

bool DirectorySearch::find(const QString &pattern, QList<Entry> *entries)
{
    entries->clear();
    const int slash = pattern.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : pattern.left(slash + 1);
    const QRegularExpression match = namePattern(pattern.mid(slash + 1));
    QDir dir(folder);
    // The list was cleared first, so a failure leaves it empty.
    if (!dir.exists() || !dir.isReadable())
        return false;
    const QFileInfoList infos
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &info : infos) {
        const QString name = info.fileName();
        if (!match.match(name).hasMatch())
            continue;
        const bool dotEntry = name == QLatin1String(".") || name == QLatin1String("..");
        entries->append({ name, attributesOf(info, dotEntry) });
    }
    return true;
}
