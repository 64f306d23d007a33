#include "net/headercheck.h"

bool HeaderCheck::isSafe(const QByteArray &text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

QString HeaderCheck::refusal(const QByteArray &name, const QByteArray &value)
{
    if (isSafe(name) && isSafe(value))
        return QString();
    QByteArray shown = name.left(80);
    shown.replace('\r', "\\r").replace('\n', "\\n").replace('\0', "\\0");
    return QString::fromUtf8("请求头 %0 含有回车、换行或空字符，请求没有发出").arg(QString::fromUtf8(shown));
}
