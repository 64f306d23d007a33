/*
 * Lays controls out in a horizontal bar: addControl files each in a right group when its HAlign
 * equals kRight, else in a left one, and initialize adds the left widgets, a stretch unless a left
 * control stretches, then the right widgets. Each button gets an opacity effect at Opcity and a
 * style sheet from its back colour; the event filter fades it to 1 on enter or focus and back on
 * leave or focus out. The constructor also installs, once, a filter that drops one Qt style-sheet
 * warning.
 */
#include "containers/toolbar.h"

#include "containers/panelbase.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QPushButton>

#include <algorithm>

namespace {

const int kStretch = 40;
const int kRight = 30;
const int kVStretch = 4;

// The bar's style texts give rgb() a fourth, alpha value. Qt paints it with
// that alpha but warns on every polish; only that notice is dropped, every
// other message goes on to the handler installed before.
QtMessageHandler s_previousHandler = nullptr;

void dropRgbAlphaNotice(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg
        && message.startsWith(
            QLatin1String("QCssParser::parseColorValue: Specified color without alpha value but alpha given: 'rgb ")))
        return;
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

void installRgbAlphaFilter()
{
    // Installing twice would store this filter as its own previous handler, and it would call
    // itself forever on each message it passes on.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    s_previousHandler = qInstallMessageHandler(dropRgbAlphaNotice);
}

int hAlignOf(const Control *control)
{
    auto *widget = qobject_cast<const Widget *>(control);
    // A control that is not a Widget reads alignment 0 and so joins the left group.
    return widget ? widget->get_HAlign() : 0;
}

} // namespace

ToolBar::ToolBar()
    : m_bar(new QWidget)
    , m_layout(new QHBoxLayout)
    , m_left(createControlCollection())
    , m_right(createControlCollection())
    , m_all(createControlCollection())
{
    installRgbAlphaFilter();
    m_bar->setObjectName(QStringLiteral("toolBarWidget"));
    m_bar->setAutoFillBackground(true);
    m_bar->setLayout(m_layout);
    setWidget(m_bar);
    m_bar->installEventFilter(this);
}

ToolBar::~ToolBar()
{
    // Members are freed before the groups because each deletion runs the destroyed handler, which
    // erases from all three groups; a member freed earlier reads null through its QPointer.
    const QList<QPointer<Control>> members = m_members;
    for (const QPointer<Control> &member : members)
        delete member.data();
    delete m_left;
    delete m_right;
    delete m_all;
}

ControlCollection *ToolBar::controls()
{
    // Rebuilt on every call, left group first, so it includes controls added since the last call.
    m_all->clear();
    m_all->appendAllUnique(*m_left);
    m_all->appendAllUnique(*m_right);
    return m_all;
}

void ToolBar::addControl(Control *control)
{
    if (!control || refuseNestingInItself(this, control))
        return;
    ControlCollection *group = hAlignOf(control) == kRight ? m_right : m_left;
    if (group->contains(control))
        return;
    group->append(control);
    // A control re-added after its alignment changed can sit in both groups, yet it is connected
    // only once; the handler erases it from every group.
    if (!m_members.contains(control)) {
        m_members.append(control);
        // The object is only a QObject by now: it is compared, never cast back.
        connect(control, &QObject::destroyed, this, [this](QObject *object) {
            const auto isGone = [object](Control *listed) { return static_cast<QObject *>(listed) == object; };
            for (ControlCollection *group : { m_left, m_right, m_all })
                group->erase(std::remove_if(group->begin(), group->end(), isGone), group->end());
        });
    }
}

void ToolBar::initialize()
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setMargin(0);
    m_layout->setSpacing(10);
    m_bar->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // Only a vertically stretched bar keeps a free height.
    if (get_VAlign() != kVStretch)
        m_bar->setFixedHeight(30);
    m_bar->setStyleSheet(QStringLiteral(".QWidget#toolBarWidget{border-style:outset;border-width:0px;border-radius:"
                                        "5px;background-color: rgb(0,0,0,0);}"));
    bool stretched = false;
    for (Control *control : *m_left) {
        stretched = stretched || hAlignOf(control) == kStretch;
        addToBar(control);
    }
    // Without a stretching left control, this stretch pushes the right group to the far end.
    if (!stretched)
        m_layout->addStretch(100);
    for (Control *control : *m_right)
        addToBar(control);
}

QString ToolBar::buttonStyleSheet(Widget *control, QWidget *button) const
{
    // With more than one child the selector drops the object name, so the rule also reaches every
    // QPushButton inside the button.
    const QString selector = button->children().size() > 1 ? QString() : QLatin1Char('#') + button->objectName();
    const QString head = QLatin1String(".QPushButton") + selector;
    const QString backColor = control->get_BackColor();
    if (backColor.isEmpty()) {
        // Faded (Opcity not 1): hover or focus shows a 1-pixel border and 2-pixel bottom padding;
        // at full opacity both stay 0.
        const bool faded = m_opcity != 1.0;
        const QString border = faded ? QStringLiteral("1") : QStringLiteral("0");
        const QString padding = faded ? QStringLiteral("2") : QStringLiteral("0");
        return head + QLatin1String("{border:") + border
            + QLatin1String("px outset beige;border-radius:5px;padding-bottom:") + padding
            + QLatin1String("px;background-color: rgb(255,255,255,60)}") + head
            + QLatin1String(":!focus:!hover{border-width:0px;padding-bottom:0px;;background-color: "
                            "rgb(0,0,0,0)}:pressed{padding-bottom:0px}");
    }
    // Scripts and shared style sheets read this exact text, so rgb() keeps
    // its alpha value rather than becoming rgba().
    const QString colour = QStringLiteral("%1,%2,%3")
                               .arg(control->backColorRed())
                               .arg(control->backColorGreen())
                               .arg(control->backColorBlue())
        + QStringLiteral(",%1").arg(m_backgroundOpcity);
    // Example: back colour 200,10,10 and BackgroundOpcity 50 give rgb(200,10,10,50) in both rules.
    return head
        + QLatin1String("{border-style:outset;border-radius:5px;border-width:1px;border-color:beige;padding-bottom:"
                        "2px;background-color: rgb(")
        + colour + QLatin1String(")}") + head
        + QLatin1String(":!focus:!hover{border-width:1px;padding-bottom:0px;;background-color: rgb(") + colour
        + QLatin1String(")}:pressed{padding-bottom:0px}");
}

void ToolBar::addToBar(Control *control)
{
    auto *widget = qobject_cast<Widget *>(control);
    QWidget *button = widget ? widget->widget() : nullptr;
    if (!button)
        return;
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    button->installEventFilter(this);
    if (button->objectName().isEmpty())
        button->setObjectName(QStringLiteral("toolbarBtn"));
    // A button whose width can vary is fixed at 80 pixels unless it stretches.
    if (button->minimumWidth() != button->maximumWidth() && widget->get_HAlign() != kStretch)
        button->setFixedWidth(80);
    // Each button owns its own effect, which fade later animates.
    auto *effect = new QGraphicsOpacityEffect;
    effect->setOpacity(m_opcity);
    button->setGraphicsEffect(effect);
    button->setAttribute(Qt::WA_TranslucentBackground);
    button->setAttribute(Qt::WA_NoSystemBackground);
    button->setStyleSheet(buttonStyleSheet(widget, button));
    m_layout->addWidget(button, 0);
}

bool ToolBar::eventFilter(QObject *watched, QEvent *event)
{
    // Only push buttons fade; events of the bar itself pass straight on.
    if (qobject_cast<QPushButton *>(watched)) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::FocusIn:
            colorizeOn(watched);
            break;
        case QEvent::Leave:
        case QEvent::FocusOut:
            colorizeOff(watched);
            break;
        default:
            break;
        }
    }
    return Widget::eventFilter(watched, event);
}

void ToolBar::colorizeOn(QObject *obj)
{
    fade(obj, m_opcity, 1.0);
}

void ToolBar::colorizeOff(QObject *obj)
{
    fade(obj, 1.0, m_opcity);
}

void ToolBar::fade(QObject *obj, qreal from, qreal to)
{
    auto *button = qobject_cast<QWidget *>(obj);
    // No fade at full Opcity, for a disabled button, or without the effect addToBar sets.
    if (!button || m_opcity == 1.0 || !button->isEnabled() || !button->graphicsEffect())
        return;
    auto *animation = new QPropertyAnimation(button->graphicsEffect(), "opacity");
    animation->setEasingCurve(QEasingCurve::InOutSine);
    animation->setStartValue(from);
    animation->setEndValue(to);
    // The start value is fixed, so a fade begins at Opcity or 1, not at the current opacity; the
    // animation frees itself when done.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
