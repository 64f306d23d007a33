// The smallest Qt 5 + QtScript program that runs a script file the way the
// engine runs its start script: application object, script engine, quit().
// bench_coldstart compares the engine's cold start with this one's, and with
// "--window" after the file, its idle memory with one window shown.

#include <QApplication>
#include <QFile>
#include <QScriptEngine>
#include <QWidget>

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
    QWidget window;
    if (argc > 2 && qstrcmp(argv[2], "--window") == 0) {
        window.setWindowTitle(QStringLiteral("idle"));
        window.resize(500, 300);
        window.show();
    }
    return QApplication::exec();
}
