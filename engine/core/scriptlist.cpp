/*
 * Makes a ScriptList from variants, or one holding only a script's array with no variants.
 */
#include "core/scriptlist.h"

ScriptList::ScriptList(const QVariantList &list)
    : QVariantList(list)
{
}

ScriptList ScriptList::madeForScript(const QScriptValue &array)
{
    ScriptList list;
    list.m_array = array;
    return list;
}
