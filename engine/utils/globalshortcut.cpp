#include "utils/globalshortcut.h"

#include "platform/globalhotkey.h"
#include "ui/form.h"
#include "ui/pagemanager.h"

#include <QKeySequence>

GlobalShortcutElement::GlobalShortcutElement(
    const QString &key, const QScriptValue &receiver, const QScriptValue &function)
    : m_key(key)
{
    m_hotKey = new GlobalHotKey(QKeySequence(key), this);
    connect(m_hotKey, &GlobalHotKey::activated, this, &GlobalShortcutElement::raiseHotKeyActived);
    connectScriptEvent(SIGNAL(hotkeyActive(QScriptValue, QScriptValue)), receiver, function);
}

bool GlobalShortcutElement::isRegistered() const
{
    return m_hotKey->isRegistered();
}

void GlobalShortcutElement::raiseHotKeyActived()
{
    auto *args = new GlobalShortcutActivateEventArgs;
    args->set_Key(m_key);
    // The arguments are wrapped by the main form's engine; a hot key that
    // fires before any main form exists uses the engine of its own object.
    Form *mainForm = PageManager::mainForm();
    QScriptEngine *engine = mainForm && mainForm->engine() ? mainForm->engine() : nullptr;
    if (!engine && m_sender)
        engine = m_sender->engine();
    args->setEngine(engine);
    emit hotkeyActive(m_sender ? m_sender->scriptValue() : QScriptValue(), args->scriptValue());
    delete args;
}

GlobalShortcut::GlobalShortcut() = default;

GlobalShortcut::~GlobalShortcut()
{
    qDeleteAll(m_elements);
}

GlobalShortcutElement *GlobalShortcut::find(const QString &key) const
{
    for (GlobalShortcutElement *element : m_elements) {
        if (element->key() == key)
            return element;
    }
    return nullptr;
}

bool GlobalShortcut::addHotKey(const QString &key, const QScriptValue &receiver, const QScriptValue &function)
{
    if (find(key))
        return false;
    auto *element = new GlobalShortcutElement(key, receiver, function);
    // A combination the display refuses (another program holds it, or there
    // is no X display) would never fire: say so instead of listing it.
    if (!element->isRegistered()) {
        delete element;
        return false;
    }
    element->setSender(this);
    m_elements.append(element);
    return true;
}

void GlobalShortcut::removeHotKey(const QString &key)
{
    if (GlobalShortcutElement *element = find(key)) {
        m_elements.removeOne(element);
        delete element;
    }
}
