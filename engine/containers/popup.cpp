/*
 * Shows a script-supplied control inside a floating drop-down frame and takes it back out before
 * the frame is destroyed. installPopupContent puts a form's main panel, or any other control, into
 * a vertical panel, and releasePopupContent detaches that layout or widget again so the content
 * outlives the frame. Popup owns its inner panel for its whole life and builds a QDropDownPanel
 * only when none exists, on each popupAt call. The frame opens at a point, centred on the screen,
 * or beside a target through placeBeside. Hiding either just hides the frame or, with
 * IsHideDelete, schedules onDel to release the content and delete the frame; m_frame is cleared
 * when the frame is destroyed, so every method checks it first.
 */
#include "containers/popup.h"

#include "containers/vpanel.h"
#include "ui/formsurface.h"
#include "ui/qdropdownpanel.h"
#include "ui/qtmessagebox.h"
#include "ui/uiutils.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QLayout>
#include <QPropertyAnimation>
#include <QTableWidget>
#include <QTimer>
#include <QWheelEvent>

namespace {

// Takes the item that holds target out of root's tree; the target keeps its items.
bool takeNestedLayout(QLayout *root, QLayout *target)
{
    // Walks root depth-first and skips items without a layout, such as widgets and spacers; the
    // first match ends the search, so only one item is taken.
    for (int i = 0; i < root->count(); ++i) {
        QLayout *nested = root->itemAt(i)->layout();
        if (!nested)
            continue;
        if (nested == target) {
            // takeAt removes the item from root without deleting it; the caller resets the
            // target's parent afterwards.
            root->takeAt(i);
            return true;
        }
        if (takeNestedLayout(nested, target))
            return true;
    }
    return false;
}

// Detaches every widget anywhere under layout from its Qt parent, so deleting the frame that held
// them does not delete them as well.
void orphanLayoutWidgets(QLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget())
            widget->setParent(nullptr);
        else if (QLayout *nested = item->layout())
            orphanLayoutWidgets(nested);
    }
}

// Only a control whose meta-object inherits "Form" is asked for the IFormSurface interface; null
// and any other control give null.
IFormSurface *asFormSurface(Control *control)
{
    if (!control || !control->inherits("Form"))
        return nullptr;
    return static_cast<IFormSurface *>(control->qt_metacast(IFormSurface_iid));
}

// Shown in a message box, and raised as a script error, when set_Content installs nothing.
const char *const kInstallFailedMessage = "悲剧了, PopupButton的Popup初始化失败！";
const char *const kInstallFailedError = "PopupButton的Popup初始化失败！";
} // namespace

bool contentHoldsOwner(Control *content, Control *owner)
{
    if (!content || !owner)
        return false;
    // The owner's own QObject parent chain is checked first: content that is owner itself or any
    // of its ancestors answers true.
    for (QObject *ancestor = owner; ancestor; ancestor = ancestor->parent()) {
        if (ancestor == content)
            return true;
    }
    // Containers that keep no list of controls still hold their items' widgets.
    const auto *contentWidget = qobject_cast<Widget *>(content);
    const auto *ownerWidget = qobject_cast<Widget *>(owner);
    if (contentWidget && ownerWidget && contentWidget->outerWidget() && ownerWidget->outerWidget()
        && contentWidget->outerWidget()->isAncestorOf(ownerWidget->outerWidget()))
        return true;
    // A form is judged by its main panel, because that panel is what gets installed.
    if (IFormSurface *form = asFormSurface(content))
        return contentHoldsOwner(form->mainPanelControl(), owner);
    IControlContainer *container = asControlContainer(content);
    if (!container || !container->controls())
        return false;
    // Each child is searched in turn, to any depth, through the same three tests.
    for (Control *child : *container->controls()) {
        if (contentHoldsOwner(child, owner))
            return true;
    }
    return false;
}

Control *installPopupContent(const QScriptValue &content, GeneralPanel *panel, Control *initializer,
    QObject *formParent, QObject *controlParent, ControlCollection **formControls)
{
    auto *control = qobject_cast<Control *>(content.toQObject());
    // Null, invalid and non-control values, and content that would hold initializer, install
    // nothing, and the caller gets null.
    if (!panel || !content.isValid() || content.isNull() || !control || contentHoldsOwner(control, initializer))
        return nullptr;
    if (IFormSurface *form = asFormSurface(control)) {
        Control *main = form->mainPanelControl();
        // The form's Padding becomes its main panel's margin, because only that panel goes into
        // the frame.
        if (auto *mainPanel = qobject_cast<PanelBase *>(main))
            mainPanel->set_Margin(control->property("Padding").toInt());
        // The list is rebuilt before formControls is read, so the caller gets the list as it
        // stands after the rebuild.
        form->rebuildControlList();
        if (formControls)
            *formControls = form->formControls();
        panel->addControl(main);
        // The form object itself is not shown; as a child of formParent it is deleted with it
        // unless released first.
        control->setParent(formParent);
        return control;
    }
    // Non-form content has its nested panel children initialised through initializer before the
    // control itself. Its Qt parent changes only when controlParent is given; Popup passes null
    // here.
    initializer->initializeChildren(control);
    control->ensureInitialized();
    if (controlParent)
        control->setParent(controlParent);
    panel->addControl(control);
    return control;
}

void releasePopupContent(Control *content, GeneralPanel *panel)
{
    if (!content || !panel)
        return;
    IFormSurface *form = asFormSurface(content);
    // The control that actually sits in the panel: a form's main panel, or the content itself.
    Control *shown = form ? form->mainPanelControl() : content;
    if (auto *nestedPanel = qobject_cast<PanelBase *>(shown)) {
        // A nested panel is present only as its layout inside the panel's layout. That layout is
        // taken out, unparented and its widgets orphaned, so all of them survive the frame.
        if (nestedPanel->layout() && panel->layout() && takeNestedLayout(panel->layout(), nestedPanel->layout())) {
            nestedPanel->layout()->setParent(nullptr);
            orphanLayoutWidgets(nestedPanel->layout());
        }
    } else if (auto *widget = qobject_cast<Widget *>(shown)) {
        // Any other widget control is present as its outer widget, which is only unparented.
        if (QWidget *outer = widget->outerWidget())
            outer->setParent(nullptr);
    }
    panel->controls()->removeAll(shown);
    // A form returns to having no Qt parent; any other control is parented to its wrappedObject().
    content->setParent(form ? nullptr : content->wrappedObject());
}

Popup::Popup()
{
    // The panel starts with the default padding of 10 as its margin; every frame built later takes
    // this same layout.
    m_innerPanel = createVPanel();
    m_innerPanel->setParent(this);
    m_innerPanel->set_Margin(m_padding);
    m_innerPanel->ensureInitialized();
}

Popup::~Popup()
{
    // The content is released before the frame's deleteLater, so the frame cannot take it along;
    // OnClose is emitted after that.
    releasePopupContent(m_installed, m_innerPanel);
    if (m_frame) {
        m_frame->deleteLater();
        m_frame.clear();
    }
    emit OnClose(scriptValue());
    m_content = QScriptValue();
}

void Popup::set_Content(const QScriptValue &value)
{
    m_content = value;
    // Popup serves as both initializer and formParent, and m_contentControls is filled only for a
    // form. On failure the box is shown, Content reads null, and a script error is raised.
    m_installed = installPopupContent(value, m_innerPanel, this, this, nullptr, &m_contentControls);
    if (m_installed)
        return;
    QtMessageBox::show(QString::fromUtf8(kInstallFailedMessage));
    m_content = QScriptValue(QScriptValue::NullValue);
    throwScriptError(QString::fromUtf8(kInstallFailedError));
}

void Popup::set_Padding(int value)
{
    m_padding = value;
    // The padding also lifts popupAt(x, y) by twice its value.
    m_innerPanel->set_Margin(value);
}

// Runs only while m_frame is null. Flags, attributes and connections follow the properties as they
// stand at that moment, so changing IsModal or IsTopLevel later affects only the next frame.
void Popup::buildFrame(QWidget *parent)
{
    Qt::WindowFlags flags = Qt::Drawer | Qt::FramelessWindowHint;
    if (m_topLevel)
        flags |= Qt::WindowStaysOnTopHint;
    m_frame = new QDropDownPanel(parent, flags);
    setWindow(m_frame);
    if (m_transparent)
        m_frame->setAttribute(Qt::WA_TranslucentBackground);
    m_frame->setDraggable(m_acceptDrag);
    m_frame->setObjectName(get_Name());
    if (m_modal)
        m_frame->setWindowModality(Qt::ApplicationModal);
    if (m_allowHide) {
        // With AllowHide, a click outside the frame or Esc hides the popup.
        connect(m_frame, SIGNAL(notPressedPanel(QObject *)), this, SLOT(onNotPressedPopup(QObject *)));
        connect(m_frame, SIGNAL(keyPressedEsc()), this, SLOT(hide()));
    }
    // A popup standing on a control goes when the control's page is left.
    connect(m_frame, &QDropDownPanel::ownerHidden, this, &Popup::hide);
    setWidget(m_frame);
    // The popup is a child of its frame: the frame's own destructor would send
    // it events, and destroy it, when the frame is only a QWidget any more.
    connect(m_frame, &QDropDownPanel::destroying, this, [this]() {
        m_frame->removeEventFilter(this);
        m_frame.clear();
    });
    // With Transparentgradient the window stays fully opaque; otherwise Opacity applies to the
    // whole window.
    m_frame->setWindowOpacity(m_transparentGradient ? 1.0 : get_Opacity());
    // The inner panel's layout moves into the new frame, and it is the same layout every time a
    // frame is built.
    m_frame->setContentLayout(m_innerPanel->layout());
    setShownFlag(true);
}

static QWidget *parentControlWidget(const QScriptValue &parent)
{
    // A Parent holding a Widget control gives that control's widget; anything else gives null, and
    // the caller falls back.
    auto *control = qobject_cast<Widget *>(parent.toQObject());
    return control ? control->widget() : nullptr;
}

bool Popup::popupAt(int x, int y, bool inScreen)
{
    // Returns false while a frame exists, so a second call never opens a second frame.
    if (m_frame)
        return false;
    QWidget *parent = parentControlWidget(get_Parent());
    if (!parent)
        parent = QApplication::widgetAt(x, y);
    buildFrame(parent);
    // y is lifted by twice the padding before fitting to the screen: with padding 10 the frame
    // moves up by 20 px. Without inScreen it finally stands at (x, y) unchanged.
    m_frame->showAt(m_frame->fitToScreen(x, y - 2 * m_padding));
    if (inScreen)
        m_frame->showAt(m_frame->fitToScreen(x, y - 2 * m_padding));
    else
        m_frame->showAt(x, y);
    return true;
}

bool Popup::popupAt(int x, int y)
{
    return popupAt(x, y, true);
}

bool Popup::popupAt()
{
    if (m_frame)
        return false;
    QWidget *parent = parentControlWidget(get_Parent());
    if (!parent)
        parent = QApplication::activePopupWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    buildFrame(parent);
    m_frame->showPanel();
    const QRect area = UIUtils::availableScreenArea();
    // Centres the frame in the available area: an area of 1920 x 1040 at the origin with a 400 x
    // 300 frame gives (760, 370).
    m_frame->move(area.x() + (area.width() - m_frame->width()) / 2, area.y() + (area.height() - m_frame->height()) / 2);
    return true;
}

// The grid's current cell stands for the grid: a popup for a cell opens at it.
static QRect referenceRect(Widget *target)
{
    QWidget *widget = target->widget();
    // The corner is the current cell's top-left in table coordinates, past both headers; a fixed
    // 10 x 30 rectangle there stands for the cell.
    if (target->inherits("DataGrid")) {
        if (auto *table = widget->findChild<QTableWidget *>()) {
            const QPoint corner(
                table->verticalHeader()->width() + table->columnViewportPosition(table->currentColumn()),
                table->horizontalHeader()->height() + table->rowViewportPosition(table->currentRow()));
            return QRect(table->mapToGlobal(corner), QSize(10, 30));
        }
    }
    // For every other control, the reference is the control's widget in global coordinates.
    return UIUtils::widgetGlobalRect(widget);
}

bool Popup::popupAt(Widget *target)
{
    if (m_frame || !target || !target->widget())
        return false;
    QWidget *targetWidget = target->widget();
    const QList<QDropDownPanel *> open
        = targetWidget->findChildren<QDropDownPanel *>(QString(), Qt::FindDirectChildrenOnly);
    if (!open.isEmpty()) {
        // Another popup already stands on this target: this one and its content go.
        QWidget discard;
        // Setting the layout on a stack QWidget makes that widget its owner, so the inner panel's
        // layout goes with discard when this scope ends.
        discard.setLayout(m_innerPanel->layout());
        // Cleared so that the destructor, which runs later through deleteLater, has nothing to
        // release.
        m_installed.clear();
        deleteLater();
        return false;
    }
    buildFrame(targetWidget);
    m_frame->setOwnerWidget(targetWidget);
    setTarget(target);
    m_frame->show();
    m_frame->raise();
    m_frame->showAt(placeBeside(referenceRect(target), m_frame->size()));
    // Only form content gets focus moved into it, see focusContent.
    focusContent();
    return true;
}

QPoint Popup::placeBeside(const QRect &r, const QSize &frameSize)
{
    const QRect a = UIUtils::availableScreenArea();
    const int right = a.x() + a.width();
    const int bottom = a.y() + a.height();
    const int fw = frameSize.width();
    const int fh = frameSize.height();
    // Shift to the left that keeps the frame's right edge 10 px inside the screen. Example: screen
    // 1920 x 1080 at the origin, r left 1800 and bottom 129, frame 300 x 200: 2100 is not below
    // 1910, so the offset is 190. The frame fits below (334 < 1080), so placement 0 returns (1610,
    // 128), and the frame's right edge sits at 1910.
    const int alongBottom = r.left() + fw < right - 10 ? 0 : r.left() + fw - right + 10;
    if (r.bottom() + fh + 5 < bottom) {
        m_placement = 0;
        m_offset = alongBottom;
    } else if (r.top() - fh > a.top()) {
        m_placement = 2;
        m_offset = alongBottom;
    } else if (r.right() + fw < right - 10) {
        m_placement = 3;
        // To the right of r, the frame is raised by however far it would run past the bottom, plus
        // 10.
        m_offset = r.top() + fh + 5 >= bottom ? r.top() + fh - bottom + 10 : 0;
    } else if (fw < r.left() - a.left()) {
        m_placement = 1;
        m_offset = r.top() + fh + 5 >= bottom - 10 ? r.top() + fh - bottom + 10 : 0;
    } else {
        // When no side fits, placement 4 centres the frame on the screen and leaves m_offset as it
        // was.
        m_placement = 4;
    }
    // The left and above placements use the frame's size hint, when a frame exists, to set its far
    // edge against r; the tests above used frameSize.
    const QSize hint = m_frame ? m_frame->sizeHint() : frameSize;
    switch (m_placement) {
    case 0:
        return QPoint(r.left() - m_offset, r.bottom() - 1);
    case 1:
        return QPoint(r.left() - hint.width() + 1, r.top() - m_offset);
    case 2:
        return QPoint(r.left() - m_offset, r.top() - hint.height() + 1);
    case 3:
        return QPoint(r.right() - 1, r.top() - m_offset);
    default:
        return QPoint(a.x() + (a.width() - fw) / 2, a.y() + (a.height() - fh) / 2);
    }
}

void Popup::focusContent()
{
    // Runs only for form content whose control list was handed back at install time. The first
    // control flagged as focused takes the focus, a DataGrid through its focusCurrentCell slot,
    // and the search stops there.
    if (!m_contentControls || !asFormSurface(m_installed))
        return;
    for (Control *control : qAsConst(*m_contentControls)) {
        auto *widget = qobject_cast<Widget *>(control);
        if (!widget || !widget->isFocused())
            continue;
        if (widget->inherits("DataGrid"))
            QMetaObject::invokeMethod(widget, "focusCurrentCell");
        else if (widget->widget())
            widget->widget()->setFocus(Qt::OtherFocusReason);
        return;
    }
}

void Popup::hide()
{
    setShownFlag(false);
    // Without IsHideDelete the frame is only hidden, and show() can bring it back. With it,
    // deletion waits 10 ms on a timer and is skipped when the global switch is off or no frame
    // exists.
    if (!m_hideDelete) {
        if (m_frame)
            m_frame->hide();
        return;
    }
    if (popupHideDeleteEnabled() && m_frame)
        QTimer::singleShot(10, this, SLOT(onDel()));
}

void Popup::onNotPressedPopup(QObject *)
{
    hide();
}

void Popup::onDel()
{
    // The check covers a timer that fires after the frame has already gone.
    if (!m_frame)
        return;
    // The content may still be the script's: it leaves before the frame goes.
    releasePopupContent(m_installed, m_innerPanel);
    m_installed.clear();
    // m_frame clears itself, through the destroying connection and QPointer, once the frame is
    // deleted; popupAt can then build a new one.
    m_frame->deleteLater();
}

void Popup::show()
{
    // Only a popup that keeps its frame can be shown again; a deleting popup has to go through
    // popupAt.
    if (!m_hideDelete && m_frame) {
        m_frame->show();
        setShownFlag(true);
    }
}

VESK_SCRIPT_EVENT(Popup, Close, OnClose(QScriptValue))
VESK_SCRIPT_EVENT(Popup, Activate, OnActivate(QScriptValue))
VESK_SCRIPT_EVENT(Popup, Wheel, OnWheel(QScriptValue, int))

void Popup::move(int x, int y, int timer)
{
    if (!m_frame)
        return;
    // timer is the animation length in ms, and 0 moves the frame at once; the animation deletes
    // itself when it stops.
    if (timer == 0) {
        m_frame->move(x, y);
        return;
    }
    auto *animation = new QPropertyAnimation(m_frame, "pos");
    animation->setDuration(timer);
    animation->setStartValue(m_frame->pos());
    animation->setEndValue(QPoint(x, y));
    animation->setEasingCurve(QEasingCurve::OutQuart);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Popup::move(int x, int y)
{
    // The two-argument form animates over 1000 ms.
    move(x, y, 1000);
}

void Popup::opacityMoving(float smaller, float bigger, int timer)
{
    if (!m_frame)
        return;
    // With timer 0 the window opacity jumps to bigger. Otherwise an existing
    // QGraphicsOpacityEffect is animated from smaller to bigger, and nothing happens when the
    // frame has none.
    if (timer == 0) {
        m_frame->setWindowOpacity(bigger);
        return;
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_frame->graphicsEffect());
    if (!effect)
        return;
    auto *animation = new QPropertyAnimation(effect, "opacity");
    animation->setDuration(timer);
    animation->setStartValue(smaller);
    animation->setEndValue(bigger);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Popup::opacityMoving(float smaller, float bigger)
{
    opacityMoving(smaller, bigger, 1000);
}

bool Popup::eventFilter(QObject *watched, QEvent *event)
{
    // Only the current frame's events count. Show emits OnActivate, and a wheel event emits
    // OnWheel with the vertical angle delta. Returning false lets the frame handle every event as
    // well.
    if (!m_frame || watched != m_frame)
        return false;
    if (event->type() == QEvent::Show)
        emit OnActivate(scriptValue());
    else if (event->type() == QEvent::Wheel)
        emit OnWheel(scriptValue(), static_cast<QWheelEvent *>(event)->angleDelta().y());
    return false;
}
