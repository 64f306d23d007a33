// JSON.serialize of script objects built from the input, one byte an
// operation: "{" and "[" open an object or array member, "}" and "]" close
// it, "c" links back to an open one (a cycle), other bytes add values.
#include "utils/json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QScriptEngine>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

QScriptEngine &engine()
{
    static int argc = 1;
    static char name[] = "fuzz_json";
    static char *argv[] = { name, nullptr };
    static QCoreApplication application(argc, argv);
    static QScriptEngine *instance = [] {
        auto *e = new QScriptEngine;
        JSON::publish(e);
        return e;
    }();
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QScriptEngine &e = engine();
    QScriptValue root = e.newObject();
    std::vector<QScriptValue> open { root };
    int members = 0;
    for (size_t i = 0; i < size; ++i) {
        QScriptValue &top = open.back();
        const QString key = top.isArray() ? QString::number(top.property(QStringLiteral("length")).toInt32())
                                          : QStringLiteral("k%1").arg(members++ % 8);
        const uint8_t next = i + 1 < size ? data[i + 1] : 0;
        QScriptValue value;
        switch (data[i]) {
        case '{':
        case '[': {
            const QScriptValue child = data[i] == '{' ? e.newObject() : e.newArray();
            top.setProperty(key, child);
            open.push_back(child);
            continue;
        }
        case '}':
        case ']':
            if (open.size() > 1)
                open.pop_back();
            continue;
        case 'c':
            value = open.at(next % open.size());
            ++i;
            break;
        case 'n': {
            double number = 0;
            if (i + sizeof number < size)
                memcpy(&number, data + i + 1, sizeof number);
            i += sizeof number;
            // The script engine keeps numbers NaN-boxed: a NaN with another
            // bit pattern than its own would pass for a pointer.
            if (std::isnan(number))
                number = std::numeric_limits<double>::quiet_NaN();
            value = QScriptValue(number);
            break;
        }
        case 's': {
            const size_t length = qMin<size_t>(next, size - qMin(size, i + 2));
            value = QScriptValue(QString::fromUtf8(reinterpret_cast<const char *>(data + i + 2), int(length)));
            i += 1 + length;
            break;
        }
        case 't':
        case 'f':
            value = QScriptValue(data[i] == 't');
            break;
        case 'z':
            value = QScriptValue(QScriptValue::NullValue);
            break;
        case 'u':
            value = QScriptValue(QScriptValue::UndefinedValue);
            break;
        case 'd':
            value = e.newDate(QDateTime::fromMSecsSinceEpoch(qint64(next) * 86400000));
            ++i;
            break;
        default:
            value = QScriptValue(int(data[i]));
            break;
        }
        top.setProperty(key, value);
    }

    const QScriptValue json = e.globalObject().property(QStringLiteral("JSON"));
    const QString text = json.property(QStringLiteral("serialize")).call(json, QScriptValueList { root }).toString();
    if (e.hasUncaughtException())
        abort();
    // What is written is one JSON object, as the native call writes it.
    if (!text.isEmpty()) {
        if (!QJsonDocument::fromJson(text.toUtf8()).isObject())
            abort();
        if (JSON::serialize(qscriptvalue_cast<QVariantMap>(root)) != text)
            abort();
    }
    return 0;
}
