#pragma once

#include <QMetaType>
#include <QScriptValue>
#include <QVariant>

// A list that a script-visible slot returns. Called from a script, the slot
// may make the script's array itself, straight from its own data: for a long
// list of rows that costs a fraction of the time and memory of a list of
// variants that is converted afterwards, item by item, while both are alive.
// Called from native code, the slot gives the list of variants.
class ScriptList : public QVariantList
{
public:
    ScriptList() = default;
    ScriptList(const QVariantList &list);

    // The array made for a script, which that script's engine receives as it is.
    static ScriptList madeForScript(const QScriptValue &array);
    QScriptValue array() const { return m_array; }

private:
    QScriptValue m_array;
};

Q_DECLARE_METATYPE(ScriptList)
