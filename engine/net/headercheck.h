#pragma once

#include <QByteArray>
#include <QString>

// A header field a script gives goes on the wire as it stands, so a line
// break or a zero byte in its name or value would add header lines of its
// own (another Cookie, a second request). Such a request is refused whole,
// as a script error, before the HTTP library would refuse it
// (isSafeHeaderText, platform/httpplugin.h).
class HeaderCheck
{
public:
    // Empty when the field may be sent; otherwise why not, naming it.
    static QString refusal(const QByteArray &name, const QByteArray &value);
};
