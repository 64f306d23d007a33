#pragma once

#include "core/control.h"

#include <QVariant>

#include <memory>

class QLibrary;

// Calls into a library that the script names (dllName, Windows name; the file
// beside the program follows the vendor library naming rule) through four
// C exports:
//   const char16_t *TavikInvoke(const char16_t *method, const char16_t *json);
//   const char *TavikInvoke_Binary(void *context, const char *method,
//       const char *request, int length, int *resultLength);
//   void FreePtr(const void *result);
//   void SetCallBack(void *context,
//       int (*callback)(void *context, const char *name, const char *value));
// 8-bit texts are in the locale's code page. The library is loaded at the
// first call and stays loaded; a callback for an object that is gone, or from
// a thread other than the object's, is ignored.
class CallDll : public Control
{
    Q_OBJECT
    Q_PROPERTY(QString dllName READ get_dllName WRITE set_dllName)
public:
    CallDll();
    ~CallDll() override;

    QString get_dllName() const { return m_dllName; }
    void set_dllName(const QString &value) { m_dllName = value; }

    // The library's way into the script, by the context it was given.
    static int invokeCallback(void *context, const char *name, const char *value);

public slots:
    QString callMethod(const QString &methodName, const QVariantMap &params = QVariantMap());
    // returnType "String", "Array" (signed bytes), "Long" (a little-endian
    // 32-bit integer; a result shorter than four bytes fills the missing high
    // bytes with zeros) or anything else for the bytes themselves.
    QVariant callMethod_Binary(
        const QString &methodName, const QVariant &params, const QString &returnType = QString());
    void addListener(const QScriptValue &listener, const QScriptValue &function);
    void removeListener(const QScriptValue &listener, const QScriptValue &function);

signals:
    bool onEvent(QScriptValue sender, QString name, QVariant value);

private:
    void loadInvokeLibrary();

    using Invoke = const char16_t *(*)(const char16_t *, const char16_t *);
    using InvokeBinary = const char *(*)(void *, const char *, const char *, int, int *);
    using FreeResult = void (*)(const void *);
    using CallbackFunction = int (*)(void *, const char *, const char *);
    using SetCallback = void (*)(void *, CallbackFunction);

    QString m_dllName;
    std::unique_ptr<QLibrary> m_library;
    quintptr m_context = 0;
    Invoke m_invoke = nullptr;
    InvokeBinary m_invokeBinary = nullptr;
    FreeResult m_freePtr = nullptr;
    SetCallback m_setCallBack = nullptr;
};
