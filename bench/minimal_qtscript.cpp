// The smallest Qt 5 + QtScript program that runs a script file the way the
// engine runs its start script: application object, script engine, quit().
// bench_coldstart compares the engine's cold start with this one's.

#include <QApplication>
#include <QFile>
#include <QScriptEngine>

#include <unistd.h>

static QScriptValue quit(QScriptContext *, QScriptEngine *)
{
    ::_exit(0);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QScriptEngine engine;
    engine.globalObject().setProperty(QStringLiteral("quit"), engine.newFunction(quit, 0));
    QFile file(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    engine.evaluate(QString::fromUtf8(file.readAll()), file.fileName(), 1);
    return QApplication::exec();
}
