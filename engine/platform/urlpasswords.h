#pragma once

#include <QRegularExpression>
#include <QString>
#include <QUrl>

// Error texts and log lines name the URL that failed, and a URL may carry a
// password ("http://user:secret@host/"). Everything that puts a URL into
// words passes the words through here, the HTTP library included, so a
// password never reaches a script, a message box or a log file. Header
// only: the HTTP library is a library apart and links nothing of the engine.
namespace UrlPasswords {

// text without the password of any URL written in it ("scheme://user:pw@"
// becomes "scheme://user@"), and without url's password wherever else a
// library put it ("****" in its place). url may be empty or invalid.
inline QString removedFrom(const QString &text, const QUrl &url = QUrl())
{
    // The user part ends at the last "@" before the path: a password may
    // hold "@" itself when a script did not escape it.
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^/?#@:\\s]*):[^/?#\\s]*@"));
    QString clean = text;
    clean.replace(userInfo, QStringLiteral("\\1@"));
    for (const QString &secret : { url.password(QUrl::FullyDecoded), url.password(QUrl::FullyEncoded) }) {
        if (!secret.isEmpty())
            clean.replace(secret, QLatin1String("****"));
    }
    return clean;
}

// A URL as a text may show it: without its password.
inline QString shown(const QString &url)
{
    return removedFrom(url, QUrl(url));
}

} // namespace UrlPasswords
