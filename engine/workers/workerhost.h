#pragma once

#include <QString>

class QScriptEngine;

// What a worker thread needs of a script host. The script layer provides
// it, so that workers never reach up to the host itself.
class IWorkerHost
{
public:
    virtual ~IWorkerHost() = default;
    virtual bool initEngine() = 0;
    virtual QScriptEngine *engine() const = 0;
    virtual bool evaluateFile(const QString &path, const QString &parameters) = 0;
};

using WorkerHostFactory = IWorkerHost *(*)();
