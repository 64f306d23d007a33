#include "grid/tableitem.h"

#include "containers/hpanel.h"
#include "containers/panelbase.h"

#include <QBoxLayout>
#include <QMouseEvent>

#include <algorithm>

TableItem::TableItem()
    : m_controls(createControlCollection())
    , m_content(new QWidget)
    , m_panel(new HPanel)
    , m_contentLayout(new QVBoxLayout)
{
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_content->setLayout(m_contentLayout);
    setWidget(m_content);
}

TableItem::~TableItem()
{
    delete m_controls;
    // Until the item is initialised the panel's layout hangs in no widget,
    // so nothing else would ever delete it.
    if (m_panel && !isInitialized())
        delete m_panel->layout();
}

ControlCollection *TableItem::controls()
{
    return m_panel->controls();
}

void TableItem::collect(Control *control)
{
    if (!control || m_controls->contains(control))
        return;
    m_controls->append(control);
    // A control freed by its script must not stay behind in the list.
    connect(control, &QObject::destroyed, this, [this](QObject *object) {
        m_controls->erase(std::remove_if(m_controls->begin(), m_controls->end(),
                              [object](Control *listed) { return static_cast<QObject *>(listed) == object; }),
            m_controls->end());
    });
    control->setOwner(owner());
    if (IControlContainer *container = asControlContainer(control)) {
        const ControlCollection children = *container->controls();
        for (Control *child : children)
            collect(child);
    }
}

void TableItem::initialize()
{
    m_controls->clear();
    const ControlCollection children = *m_panel->controls();
    for (Control *child : children)
        collect(child);
    m_panel->ensureInitialized();
    const ControlCollection collected = *m_controls;
    for (Control *control : collected)
        control->ensureInitialized();
    m_contentLayout->addLayout(m_panel->layout(), 0);
}

int TableItem::get_Margin() const
{
    return m_contentLayout->contentsMargins().left();
}

void TableItem::set_Margin(int value)
{
    m_contentLayout->setContentsMargins(value, value, value, value);
}

void TableItem::addControl(Control *value)
{
    if (!value || refuseNestingInItself(this, value))
        return;
    m_panel->addControl(value);
    if (!isInitialized())
        return;
    // Added after the item was placed (the panel has initialised it): it
    // joins the item's controls at once.
    collect(value);
}

QScriptValue TableItem::getControl(const QString &name, bool isNullReturn)
{
    // Searched through the panel, so controls added before the item was
    // placed in a table are found as well.
    if (Control *found = findControlByName(m_panel->controls(), name))
        return found->scriptValue();
    if (!isNullReturn)
        throwScriptError(QString::fromUtf8("找不到控件 %0").replace(QLatin1String("%0"), name));
    return QScriptValue(QScriptValue::NullValue);
}

QScriptValue TableItem::getControl(const QString &name)
{
    return getControl(name, false);
}

bool TableItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::MouseButtonRelease) {
        const QPoint pos = static_cast<QMouseEvent *>(event)->pos();
        if (m_content->rect().contains(pos) && !m_content->childAt(pos)) {
            handleMouseClick();
            return false;
        }
    }
    return Widget::eventFilter(watched, event);
}
