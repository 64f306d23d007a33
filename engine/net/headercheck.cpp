/*
 * Allows a field only when isSafeHeaderText accepts both name and value; a refusal shows at most
 * 80 name bytes, with breaks and zero bytes escaped.
 */
#include "net/headercheck.h"

#include "platform/httpplugin.h"

QString HeaderCheck::refusal(const QByteArray &name, const QByteArray &value)
{
    if (isSafeHeaderText(name) && isSafeHeaderText(value))
        return QString();
    QByteArray shown = name.left(80);
    shown.replace('\r', "\\r").replace('\n', "\\n").replace('\0', "\\0");
    return QString::fromUtf8("请求头 %0 含有回车、换行或空字符，请求没有发出").arg(QString::fromUtf8(shown));
}
