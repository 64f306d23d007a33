/*
 * Gives a referenced control as a script value of the arguments' engine, first giving the control
 * that engine when it has none, or null when the control is gone.
 */
#include "grid/grideventargs.h"

QScriptValue eventArgsObjectValue(const Control *args, Control *object)
{
    QScriptEngine *engine = args->engine();
    if (!object)
        return engine ? engine->nullValue() : QScriptValue(QScriptValue::NullValue);
    if (!object->engine())
        object->setEngine(engine);
    return object->scriptValue();
}
