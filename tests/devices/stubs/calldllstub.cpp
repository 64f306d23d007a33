// A stand-in for a library called through CallDll.
#include "stubrecord.h"

#include <cstring>

namespace {

using Callback = int (*)(void *, const char *, const char *);
void *callbackContext = nullptr;
Callback callback = nullptr;
char16_t answer[256];

QString hex(const char *bytes, int length)
{
    return QString::fromLatin1(QByteArray(bytes, length).toHex(' '));
}

} // namespace

STUB_EXPORT const char16_t *TavikInvoke(const char16_t *method, const char16_t *params)
{
    const QString name = QString::fromUtf16(method);
    stubRecord(QStringLiteral("TavikInvoke %1 %2").arg(name, QString::fromUtf16(params)));
    // "fire" raises an event in the caller while the call runs.
    if (name == QLatin1String("fire") && callback) {
        const int handled = callback(callbackContext, "扫码", "6901234567892");
        stubRecord(QStringLiteral("callback answered %1").arg(handled));
    }
    const QString text = QStringLiteral("已收到 ") + name;
    std::memcpy(answer, text.utf16(), size_t(text.size() + 1) * sizeof(char16_t));
    return answer;
}

STUB_EXPORT const char *TavikInvoke_Binary(
    void *context, const char *method, const char *request, int length, int *resultLength)
{
    stubRecord(QStringLiteral("TavikInvoke_Binary context=%1 %2 [%3] %4")
                   .arg(context == callbackContext ? "same" : "other", QString::fromUtf8(method), hex(request, length))
                   .arg(length));
    if (std::strcmp(method, "none") == 0)
        return nullptr;
    // "short" answers two bytes, anything else four.
    static const unsigned char four[] = { 0x01, 0xFF, 0x7F, 0x80 };
    static const unsigned char two[] = { 0x34, 0x12 };
    const bool isShort = std::strcmp(method, "short") == 0;
    *resultLength = isShort ? 2 : 4;
    // Bytes past the reported length are not zero, as in a real library.
    char *result = new char[4];
    std::memset(result, 0xAA, 4);
    std::memcpy(result, isShort ? two : four, size_t(*resultLength));
    return result;
}

STUB_EXPORT void FreePtr(const void *result)
{
    stubRecord(QStringLiteral("FreePtr"));
    delete[] static_cast<const char *>(result);
}

STUB_EXPORT void SetCallBack(void *context, Callback function)
{
    stubRecord(QStringLiteral("SetCallBack"));
    callbackContext = context;
    callback = function;
}

// Not part of the interface: lets a test call back whenever it likes, as a
// library's own thread or timer would. -1 when no callback was given.
STUB_EXPORT int StubFire(const char *name, const char *value)
{
    return callback ? callback(callbackContext, name, value) : -1;
}
