/*
 * Bridges a script and a library with C exports, in both directions. Each CallDll takes a number
 * from a process-wide registry when it is built and drops it when it is destroyed; the library
 * receives that number as its context, never the object's address. The first call loads the
 * library by dllName, resolves its exports and hands SetCallBack the number and invokeCallback,
 * which maps the number back to a live object on its own thread and raises onEvent. Binary calls
 * encode the script's values into one byte string and decode the reply by returnType.
 */
#include "devices/calldll.h"

#include "platform/vendorlibrary.h"
#include "utils/json.h"

#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTextCodec>
#include <QThread>

namespace {

// The library keeps the context it was given for as long as it likes: it
// gets a number, and only a live object is found under it.
struct Contexts
{
    QMutex mutex;
    // Starts at 1 and only grows, so 0 never names an object.
    quintptr next = 1;
    // A QPointer reads null once its object is destroyed, even before its entry is removed.
    QHash<quintptr, QPointer<CallDll>> objects;
};

Contexts &contexts()
{
    // A function-local static is built on first use, even when that use comes from the library's
    // own thread.
    static Contexts shared;
    return shared;
}

QByteArray toLocal(const QString &text)
{
    return QTextCodec::codecForLocale()->fromUnicode(text);
}

QString fromLocal(const char *bytes, int size = -1)
{
    if (!bytes)
        return QString();
    // Without a size, the text runs to the first zero byte.
    return QTextCodec::codecForLocale()->toUnicode(bytes, size < 0 ? int(qstrlen(bytes)) : size);
}

QByteArray int32Bytes(qint32 value)
{
    // Little-endian: 258 becomes the bytes 02 01 00 00.
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((quint32(value) >> (8 * i)) & 0xFF);
    return bytes;
}

// A map becomes one JSON text in the locale's code page, and a list is concatenated element by
// element with no separators or lengths between them; any other type gives its own byte-array
// conversion.
QByteArray requestBytes(const QVariant &params)
{
    if (params.type() == QVariant::Map)
        return toLocal(JSON::serialize(params.toMap()));
    if (params.type() != QVariant::List)
        return params.toByteArray();
    QByteArray bytes;
    for (const QVariant &element : params.toList()) {
        switch (int(element.type())) {
        case QVariant::Int:
        case QVariant::Double:
            // A double goes through toInt and then takes four bytes, like an integer.
            bytes += int32Bytes(element.toInt());
            break;
        case QVariant::Char:
            bytes += toLocal(QString(element.toChar()));
            break;
        case QVariant::Map:
            bytes += toLocal(JSON::serialize(element.toMap()));
            break;
        case QVariant::String:
            bytes += toLocal(element.toString());
            break;
        default:
            bytes += element.toByteArray();
            break;
        }
    }
    return bytes;
}

QVariant resultValue(const char *result, int length, const QString &returnType)
{
    // A negative length from the library reads as empty.
    length = qMax(length, 0);
    if (returnType == QLatin1String("String"))
        return fromLocal(result, length);
    if (returnType == QLatin1String("Array")) {
        QVariantList list;
        for (int i = 0; i < length; ++i)
            list << int(qint8(result[i]));
        return list;
    }
    if (returnType == QLatin1String("Long")) {
        quint32 value = 0;
        for (int i = 0; i < qMin(length, 4); ++i)
            value |= quint32(quint8(result[i])) << (8 * i);
        return int(qint32(value));
    }
    // The bytes are copied, so the value outlives the buffer handed to FreePtr.
    return QByteArray(result, length);
}

} // namespace

CallDll::CallDll()
{
    Contexts &shared = contexts();
    QMutexLocker lock(&shared.mutex);
    // The number is taken under the mutex, so no two objects share one.
    m_context = shared.next++;
    shared.objects.insert(m_context, this);
}

// The library stays in the process (it may still call back); the context
// stops naming this object.
CallDll::~CallDll()
{
    {
        Contexts &shared = contexts();
        QMutexLocker lock(&shared.mutex);
        shared.objects.remove(m_context);
    }
    // Deleting a QLibrary never unloads it.
}

void CallDll::loadInvokeLibrary()
{
    if (m_library)
        return;
    // The QLibrary is created once and never reset, and resolve loads the file itself. A library
    // that fails to load is therefore not tried again, and a later dllName change has no effect.
    m_library = std::make_unique<QLibrary>(VendorLibrary::filePath(m_dllName));
    m_invoke = reinterpret_cast<Invoke>(m_library->resolve("TavikInvoke"));
    m_invokeBinary = reinterpret_cast<InvokeBinary>(m_library->resolve("TavikInvoke_Binary"));
    m_freePtr = reinterpret_cast<FreeResult>(m_library->resolve("FreePtr"));
    m_setCallBack = reinterpret_cast<SetCallback>(m_library->resolve("SetCallBack"));
    if (m_setCallBack)
        m_setCallBack(reinterpret_cast<void *>(m_context), &CallDll::invokeCallback);
}

QString CallDll::callMethod(const QString &methodName, const QVariantMap &params)
{
    const QString json = JSON::serialize(params);
    loadInvokeLibrary();
    // Empty when the export is missing or the library did not load.
    if (!m_invoke)
        return QString();
    const char16_t *result = m_invoke(
        reinterpret_cast<const char16_t *>(methodName.utf16()), reinterpret_cast<const char16_t *>(json.utf16()));
    return result ? QString::fromUtf16(result) : QString();
}

QVariant CallDll::callMethod_Binary(const QString &methodName, const QVariant &params, const QString &returnType)
{
    loadInvokeLibrary();
    // The integer 0, not an empty value, when the export or its result is missing.
    if (!m_invokeBinary)
        return 0;
    const QByteArray request = requestBytes(params);
    const QByteArray method = toLocal(methodName);
    int length = 0;
    const char *result = m_invokeBinary(
        reinterpret_cast<void *>(m_context), method.constData(), request.constData(), request.size(), &length);
    if (!result)
        return 0;
    // Converted before the buffer goes back to FreePtr.
    const QVariant value = resultValue(result, length, returnType);
    if (m_freePtr)
        m_freePtr(result);
    return value;
}

int CallDll::invokeCallback(void *context, const char *name, const char *value)
{
    QPointer<CallDll> object;
    {
        Contexts &shared = contexts();
        QMutexLocker lock(&shared.mutex);
        // The pointer is copied out and the lock released before the event is raised. A handler
        // that creates or destroys a CallDll, which takes the same mutex, therefore cannot
        // deadlock.
        object = shared.objects.value(quintptr(context));
    }
    // Script objects belong to their host's thread; a call from elsewhere has
    // no script to raise the event in.
    if (!object || object->thread() != QThread::currentThread() || !object->engine())
        return 0;
    const QString eventName = fromLocal(name);
    const QString eventValue = value ? fromLocal(value) : QString();
    // The signal's bool result reaches the library as 1 or 0.
    return emit object->onEvent(object->scriptValue(), eventName, eventValue) ? 1 : 0;
}

void CallDll::addListener(const QScriptValue &listener, const QScriptValue &function)
{
    // Connects the script function to onEvent, the signal that invokeCallback raises.
    connectScriptEvent(SIGNAL(onEvent(QScriptValue, QString, QVariant)), listener, function);
}

void CallDll::removeListener(const QScriptValue &listener, const QScriptValue &function)
{
    disconnectScriptEvent(SIGNAL(onEvent(QScriptValue, QString, QVariant)), listener, function);
}
