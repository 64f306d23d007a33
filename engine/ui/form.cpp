#include "ui/form.h"

#include "core/appfiles.h"
#include "core/resourceloader.h"
#include "core/userinput.h"
#include "platform/desktopidletime.h"
#include "platform/lastinputclock.h"
#include "platform/windowmanager.h"
#include "ui/centralarealayout.h"
#include "ui/dialogwindow.h"
#include "ui/pagemanager.h"
#include "ui/uiutils.h"
#include "ui/widget.h"
#include "ui/windowscreenlimit.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QDialog>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScriptContext>
#include <QScriptEngine>
#include <QSystemTrayIcon>
#include <QWheelEvent>
#include <QWindow>

#include <climits>

namespace {

Widget *asWidget(Control *control)
{
    return qobject_cast<Widget *>(control);
}

// The field the user is typing into: the keyboard is in it.
bool holdsKeyboard(Widget *field)
{
    QWidget *focused = QApplication::focusWidget();
    QWidget *own = field->widget();
    return focused && own && (focused == own || own->isAncestorOf(focused));
}

// An icon whose file is missing leaves the window's icon as it was.
void setWindowIcon(QWidget *window, const QString &icon)
{
    if (icon.isEmpty())
        return;
    if (std::unique_ptr<QIcon> loaded = ResourceLoader::loadIcon(icon))
        window->setWindowIcon(*loaded);
}

// Frameless, as full screen has it. A window already shown changes its flags
// where it stands: setting them anew would hide it, and hiding a modal form's
// dialog ends its loop.
void makeFrameless(QWidget *window)
{
    const Qt::WindowFlags frameless(0x800);
    if (!window->isVisible() || !window->windowHandle()) {
        window->setWindowFlags(frameless);
        return;
    }
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return;
    const Qt::WindowFlags flags = Qt::Window | frameless;
    window->overrideWindowFlags(flags);
    window->windowHandle()->setFlags(flags);
}

// The flags a window had before full screen made it frameless, given back in
// place as makeFrameless takes them: a window manager frames it again.
void restoreFlags(QWidget *window, Qt::WindowFlags flags)
{
    if (window->windowFlags() == flags)
        return;
    if (!window->isVisible() || !window->windowHandle()) {
        window->setWindowFlags(flags);
        return;
    }
    window->overrideWindowFlags(flags);
    window->windowHandle()->setFlags(flags);
}

// Out of the maximised state a window manager keeps. The widget asks for the
// normal state only when it knows itself maximised, which it forgets when
// anything sets its size meanwhile; its window does not.
void showUnmaximized(QWidget *window)
{
    if (!(window->windowState() & Qt::WindowMaximized))
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    window->showNormal();
}

// Where a form's window first shows: its frame's corner where the window
// alone would lie centred on the available area.
void moveToCentre(QWidget *window)
{
    const QRect area = UIUtils::availableScreenArea();
    window->move(area.x() + (area.width() - window->width()) / 2, area.y() + (area.height() - window->height()) / 2);
}

Form::MainPanelMaker s_mainPanelMaker = nullptr;

} // namespace

void Form::setMainPanelMaker(MainPanelMaker maker)
{
    s_mainPanelMaker = maker;
}

Form::Form()
    : m_mainPanel(s_mainPanelMaker ? s_mainPanelMaker() : nullptr)
    , m_controls(createControlCollection())
{
    if (m_mainPanel) {
        m_mainPanel->set_Name(QStringLiteral("__Main"));
        // Controls added to the main panel after the form is built belong to the form.
        m_mainPanel->setOwner(this);
    }
    LastInputClock::ensureInstalled();
}

Form::~Form()
{
    // A destroyed form never stays in either registry list.
    while (PageManager::mdiForms().contains(this))
        PageManager::removeMdiForm(this);
    while (PageManager::dialogForms().contains(this))
        PageManager::removeDialogForm(this);
    emit OnDestroyed();
    m_trayTimer.stop();
    if (m_flowAnimation)
        m_flowAnimation->stop();
    if (m_ownsWindow && m_window)
        delete m_window.data();
    // Never shown: the main panel's layout has no window to take it along.
    if (IMainPanel *panel = mainPanelPart()) {
        QLayout *layout = panel->panelLayout();
        if (layout && !layout->parent())
            delete layout;
    }
    delete m_controls;
    m_controls = nullptr;
}

void Form::initialize()
{
    applyDataSource();
}

IMainPanel *Form::mainPanelPart() const
{
    return m_mainPanel ? qobject_cast<IMainPanel *>(m_mainPanel.data()) : nullptr;
}

QLayout *Form::mainPanelLayout() const
{
    IMainPanel *panel = mainPanelPart();
    return panel ? panel->panelLayout() : nullptr;
}

void Form::watchControl(Control *control)
{
    if (m_watched.contains(control))
        return;
    m_watched.insert(control);
    connect(control, &QObject::destroyed, this, [this](QObject *object) {
        m_watched.remove(object);
        if (!m_controls)
            return;
        for (int i = m_controls->size() - 1; i >= 0; --i) {
            if (static_cast<QObject *>(m_controls->at(i)) == object)
                m_controls->removeAt(i);
        }
    });
}

void Form::registerControls(ControlCollection *controls, bool initialize)
{
    if (!controls)
        return;
    const ControlCollection listed = *controls;
    for (Control *control : listed) {
        if (!control)
            continue;
        m_controls->appendUnique(control);
        watchControl(control);
        control->setOwner(this);
        if (initialize)
            control->ensureInitialized();
        if (IControlContainer *container = asControlContainer(control))
            registerControls(container->controls(), initialize);
    }
}

void Form::registerAddedControl(Control *control)
{
    if (!control)
        return;
    m_controls->append(control);
    watchControl(control);
    if (IControlContainer *container = asControlContainer(control))
        registerControls(container->controls(), true);
}

void Form::unregisterControl(Control *control)
{
    m_controls->removeOne(control);
}

void Form::unregisterControls(ControlCollection *controls)
{
    if (!controls)
        return;
    for (Control *control : *controls) {
        m_controls->removeOne(control);
        if (IControlContainer *container = asControlContainer(control))
            unregisterControls(container->controls());
    }
}

void Form::initializeControls()
{
    if (m_mainPanel)
        m_mainPanel->ensureInitialized();
    const ControlCollection listed = *m_controls;
    for (Control *control : listed)
        control->ensureInitialized();
}

// The list is registered before the form's own initialisation so that a data
// source assigned before showing reaches the controls.
void Form::buildControls()
{
    m_controls->clear();
    if (IMainPanel *panel = mainPanelPart())
        registerControls(panel->panelControls(), false);
    ensureInitialized();
    initializeControls();
}

Control *Form::mainPanelControl() const
{
    return m_mainPanel;
}

void Form::rebuildControlList()
{
    buildControls();
}

void Form::setKeyWidget(int key, Widget *widget)
{
    m_keyMap.insert(key, widget);
}

void Form::raiseChange()
{
    emit OnChange(scriptValue());
}

bool Form::restoreFocus()
{
    for (Control *control : *m_controls) {
        Widget *widget = asWidget(control);
        if (!widget || !widget->isFocused())
            continue;
        if (widget->qt_metacast("DataGrid") && QMetaObject::invokeMethod(widget, "focusCurrentCell"))
            return true;
        if (!widget->widget())
            return false;
        widget->widget()->setFocus();
        return true;
    }
    return false;
}

// A modal form whose handlers focused nothing starts on its first control,
// so that the keys typed land in the form and Enter moves on from there.
void Form::focusFirstControl()
{
    if (!m_dialog || m_window != m_dialog || !m_dialog->isVisible())
        return;
    QWidget *focus = m_dialog->focusWidget();
    if (focus && focus != m_dialog)
        return;
    for (QWidget *next = m_dialog->nextInFocusChain(); next && next != m_dialog; next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(m_dialog) && next->isEnabled()
            && next->window() == m_dialog) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void Form::prepareWindow(QWidget *window)
{
    if (QLayout *layout = mainPanelLayout())
        layout->setContentsMargins(m_padding, m_padding, m_padding, m_padding);
    window->setWindowTitle(m_title);
    window->installEventFilter(this);
    m_window = window;
    WindowScreenLimit::install(window);
}

void Form::createMdiWindow()
{
    QWidget *page = createWidget();
    page->setObjectName(get_Name());
    page->setProperty("tabWidget", true);
    page->setProperty("CurrentForm", scriptValue().toVariant());
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    page->setAcceptDrops(false);
    page->setContentsMargins(m_padding, m_padding, m_padding, m_padding);
    m_pageWidget = page;
    prepareWindow(page);
    if (QLayout *layout = mainPanelLayout())
        page->setLayout(layout);
    PageManager::registerMdiForm(this);
}

int Form::get_Width() const
{
    return m_window ? m_window->width() : m_width;
}

void Form::set_Width(int value)
{
    m_width = value;
    if (isInitialized() && m_mainWindow)
        m_mainWindow->setFixedWidth(value);
}

int Form::get_Height() const
{
    return m_window ? m_window->height() : m_height;
}

void Form::set_Height(int value)
{
    m_height = value;
    if (isInitialized() && m_mainWindow)
        m_mainWindow->setFixedHeight(value);
}

bool Form::get_Actived() const
{
    return m_window && !m_window->isHidden() && !m_window->isMinimized();
}

void Form::set_Title(const QString &value)
{
    m_title = value;
    if (isInitialized() && m_window)
        m_window->setWindowTitle(value);
}

void Form::set_BackImage(const QString &value)
{
    m_backImage = value;
    if (!isInitialized() || !m_mainWindow)
        return;
    std::unique_ptr<QImage> image = ResourceLoader::loadImage(value);
    if (!image || image->isNull())
        return;
    const QImage scaled = image->scaled(m_mainWindow->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPalette palette;
    palette.setBrush(QPalette::Window, QBrush(scaled));
    m_mainWindow->setPalette(palette);
}

void Form::set_DataSource(const QVariantMap &value)
{
    m_dataSource = value;
    m_hasDataSource = true;
    if (isInitialized())
        applyDataSource();
}

void Form::applyDataSource()
{
    if (!m_hasDataSource)
        return;
    const ControlCollection listed = *m_controls;
    for (Control *control : listed) {
        Widget *widget = asWidget(control);
        if (!widget || widget->get_DataField().isEmpty())
            continue;
        const QString field = widget->get_DataField();
        if (widget->qt_metacast("EditBase")) {
            widget->set_Value(m_dataSource.value(field));
        } else if (widget->qt_metacast("DataGrid")) {
            const QVariantList rows = m_dataSource.value(field).toList();
            if (rows.isEmpty())
                QMetaObject::invokeMethod(widget, "clear");
            else
                widget->setProperty("DataSource", QVariant(rows));
        }
    }
}

QScriptValue Form::get_Controls()
{
    IMainPanel *panel = mainPanelPart();
    if (m_controls->isEmpty() && panel)
        registerControls(panel->panelControls(), false);
    QScriptEngine *scriptEngine = engine();
    if (!scriptEngine)
        return QScriptValue();
    // Sized up front: elements set with flags do not extend an array's length.
    QScriptValue array = scriptEngine->newArray(static_cast<uint>(m_controls->size()));
    quint32 index = 0;
    for (Control *control : *m_controls) {
        if (!control->engine())
            control->setEngine(scriptEngine);
        array.setProperty(index++, control->scriptValue(), QScriptValue::SkipInEnumeration);
    }
    return array;
}

bool Form::requiredCheckFails(Widget *edit, const QVariant &value)
{
    if (!edit->qt_metacast("TextEditBase"))
        return false;
    if (!value.toString().isEmpty() || !edit->property("Required").toBool())
        return false;
    QString label = edit->get_Label();
    if (label.isEmpty())
        label = edit->get_ReportField();
    const QString message = QString::fromUtf8("请输入“") + label + QString::fromUtf8("”");
    QScriptEngine *scriptEngine = engine();
    // No context when the script has no stack left: the field still fails.
    QScriptContext *context = scriptEngine ? scriptEngine->pushContext() : nullptr;
    if (context) {
        context->activationObject().setProperty(QStringLiteral("message"), message);
        context->activationObject().setProperty(QStringLiteral("control"), edit->scriptValue());
        scriptEngine->evaluate(QStringLiteral("UIUtils.checkError(true, message, control)"));
        scriptEngine->popContext();
    }
    return true;
}

void Form::tellRefusal(Widget *widget, const QString &refusal)
{
    const QString text = widget->property("Text").toString();
    const quint64 presses = UserInput::presses();
    if (m_told.widget == widget && m_told.reason == refusal && m_told.text == text && m_told.presses == presses)
        return;
    m_told = { widget, refusal, text, presses };
    // Said already, at the key that made the typing what it is.
    Widget *shown = UIUtils::currentHint();
    QWidget *balloon = shown ? shown->widget() : nullptr;
    if (balloon && balloon->parentWidget() == widget->widget() && shown->property("Text").toString() == refusal)
        return;
    UIUtils::showHint(refusal, widget);
}

QVariantMap Form::saveData()
{
    // A save no key or click of the user started (a timer's tick, an HTTP
    // answer) takes nothing the user is still typing: it stores what was
    // committed before, says nothing of the typing and leaves it as it is.
    const bool unattended = UserInput::unattended();
    QList<QPointer<Widget>> fields;
    for (Control *control : *m_controls) {
        Widget *widget = asWidget(control);
        if (widget && !widget->get_DataField().isEmpty())
            fields << widget;
    }
    if (!unattended) {
        // What the user typed and the field does not take (a cell typed into
        // and not yet taken, a date that is no date) is part of the form's
        // data: it stops the save, with its reason, as an empty required field does.
        for (const QPointer<Widget> &widget : qAsConst(fields)) {
            const QString refusal = widget ? widget->typingRefusal() : QString();
            if (!refusal.isEmpty()) {
                tellRefusal(widget, refusal);
                return QVariantMap();
            }
        }
        // The rest of the typing is taken as the focus leaving takes it, with
        // its events, before anything is collected: what the application
        // derives from a value in its OnChange is saved with it.
        for (const QPointer<Widget> &widget : qAsConst(fields)) {
            if (widget && widget->qt_metacast("EditBase") && holdsKeyboard(widget))
                widget->commitTyping();
        }
    }
    QVariantMap data;
    for (const QPointer<Widget> &widget : qAsConst(fields)) {
        if (!widget)
            continue;
        const QString field = widget->get_DataField();
        if (widget->qt_metacast("EditBase")) {
            const QVariant value = unattended && holdsKeyboard(widget) ? widget->committedValue() : widget->get_Value();
            // Nothing is said of the field the user is typing into.
            if (unattended && value.toString().isEmpty() && widget->property("Required").toBool()
                && widget->get_Value() != value)
                return QVariantMap();
            if (requiredCheckFails(widget, value))
                return QVariantMap();
            data.insert(field, value);
        } else if (widget->qt_metacast("DataGrid")) {
            QVariantList rows;
            QMetaObject::invokeMethod(widget, "saveData", Q_RETURN_ARG(QVariantList, rows));
            data.insert(field, rows);
        }
    }
    return data;
}

QScriptValue Form::getControl(const QString &name, bool isNullReturn)
{
    for (Control *control : *m_controls) {
        if (control->get_Name() == name)
            return control->scriptValue();
    }
    if (!isNullReturn)
        throwScriptError(QString::fromUtf8("找不到控件 %0").replace(QLatin1String("%0"), name));
    return QScriptValue(QScriptValue::NullValue);
}

QScriptValue Form::getControl(const QString &name)
{
    return getControl(name, false);
}

void Form::showModaless()
{
    if (isInitialized())
        return;
    auto *window = new QMainWindow;
    QString name = get_Name();
    if (m_tipsForm)
        name = QStringLiteral("tipsForm");
    else if (name.isEmpty())
        name = QStringLiteral("theMainWindow");
    window->setObjectName(name);
    window->setAutoFillBackground(false);
    m_mainWindow = window;
    if (!m_stayOnTop && !m_messageForm)
        PageManager::setMainForm(this);
    auto *central = new QWidget(window);
    central->setAutoFillBackground(false);
    central->setAcceptDrops(false);
    prepareWindow(window);
    if (QLayout *layout = mainPanelLayout())
        central->setLayout(layout);
    window->setCentralWidget(central);
    if (m_hasMenus) {
        for (const QPointer<Widget> &menu : qAsConst(m_menus)) {
            if (auto *qmenu = qobject_cast<QMenu *>(menu ? menu->widget() : nullptr))
                window->menuBar()->addMenu(qmenu);
        }
    }
    buildControls();
    // Before Qt first lays the window out, or it grows to what its controls
    // ask.
    WindowScreenLimit::install(window);
    if (m_customFace)
        window->setWindowFlags(Qt::WindowFlags(m_stayOnTop ? 0x4680B : 0x6800));
    if (!m_backImage.isNull())
        window->setAttribute(Qt::WA_TranslucentBackground);
    window->resize(openingSize(window));
    moveToCentre(window);
    m_savedGeometry = window->geometry();
    if (m_fullWindow)
        enterFullWindow();
    if (m_fullScreen)
        enterFullScreen();
    // A window manager maximises a full window itself.
    if (window->windowState() & Qt::WindowMaximized)
        window->show();
    else
        window->showNormal();
    connect(QApplication::desktop(), SIGNAL(workAreaResized(int)), this, SLOT(desktopAreaResized(int)),
        Qt::UniqueConnection);
    if (m_tipsForm)
        window->setWindowOpacity(m_opacity);
    setWindowIcon(window, m_icon);
}

void Form::showModal()
{
    if (isInitialized())
        return;
    auto *dialog = new DialogWindow;
    if (get_Name().isEmpty())
        set_Name(QStringLiteral("theDialogWindow"));
    dialog->setObjectName(get_Name());
    dialog->setProperty("theDialogWindow", true);
    dialog->setAutoFillBackground(false);
    dialog->setContentsMargins(m_padding, m_padding, m_padding, m_padding);
    m_dialog = dialog;
    prepareWindow(dialog);
    // The dialog keeps the size its form's mode gives, and shows the main
    // panel's controls from its top as a main window does.
    if (QLayout *layout = mainPanelLayout())
        dialog->setLayout(new CentralAreaLayout(layout));
    PageManager::registerDialogForm(this);
    buildControls();
    WindowScreenLimit::install(dialog);
    if (m_customFace)
        dialog->setWindowFlags(Qt::WindowFlags(0x800));
    // Placed as a main window is, also when it shows in a full mode: leaving
    // that mode gives it this size and place back, its frame on the screen.
    dialog->resize(openingSize(dialog));
    moveToCentre(dialog);
    m_savedGeometry = dialog->geometry();
    if (m_fullWindow)
        enterFullWindow();
    else if (m_fullScreen)
        enterFullScreen();
    setWindowIcon(dialog, m_icon);
    dialog->setWindowOpacity(m_opacity);
    dialog->exec();
    UserInput::answered();
}

void Form::showMDI()
{
    if (isInitialized())
        return;
    createMdiWindow();
    buildControls();
    PageManager::showMdiPage(m_pageWidget);
}

QSize Form::openingSize(QWidget *window) const
{
    // No form opens larger than its screen.
    return QSize(m_width, m_height).boundedTo(WindowScreenLimit::largestSize(window));
}

bool Form::maximizedByWindowManager() const
{
    if (!m_window || !m_window->isWindow())
        return false;
    // The widget's state forgets what the manager keeps (showUnmaximized).
    const QWindow *handle = m_window->windowHandle();
    return (m_window->windowState() & Qt::WindowMaximized)
        || (handle && (handle->windowStates() & Qt::WindowMaximized));
}

void Form::setFullMode(bool active, bool wholeScreen)
{
    m_fullWindowActive = active;
    m_fullScreenActive = active && wholeScreen;
    // The screen limit lets a window in full screen cover a desktop panel's
    // strip as well.
    if (m_window && m_window->isWindow())
        WindowScreenLimit::setWholeScreen(m_window, m_fullScreenActive);
}

QRect Form::fullModeArea() const
{
    return m_fullScreenActive ? UIUtils::screenArea() : UIUtils::availableScreenArea();
}

void Form::enterFullWindow()
{
    if (!m_window)
        return;
    setFullMode(true, false);
    m_savedGeometry = m_window->geometry();
    // A window manager keeps its own frame, title bar and panels on the
    // screen: it is asked for the maximised state. With none, the window
    // takes the available area itself.
    if (m_window->isWindow() && WindowManager::isRunning())
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
    else
        m_window->setGeometry(UIUtils::availableScreenArea());
}

void Form::enterFullScreen()
{
    if (!m_window)
        return;
    if (!m_fullScreenActive)
        m_flagsBeforeFullScreen = m_window->windowFlags();
    setFullMode(true, true);
    m_savedGeometry = m_window->geometry();
    // A full window that a manager maximises would stay on the available area.
    if (m_window->windowState() & Qt::WindowMaximized)
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMaximized);
    // Frameless first: a manager places a window it still frames by its frame.
    if (m_window->isWindow())
        makeFrameless(m_window);
    m_window->setGeometry(UIUtils::screenArea());
}

void Form::leaveFullWindow()
{
    if (!m_window)
        return;
    leaveFullMode(m_savedGeometry);
}

void Form::leaveFullMode(const QRect &geometry)
{
    const bool wasFullScreen = m_fullScreenActive;
    setFullMode(false, false);
    // The normal state first: a window manager keeps a maximised window's size.
    if (maximizedByWindowManager())
        showUnmaximized(m_window);
    m_window->setGeometry(geometry);
    // The frame once the window has its size: a manager framing it first
    // would frame the whole screen, and the screen limit would keep the
    // window as large as the area.
    if (wasFullScreen && m_window->isWindow())
        restoreFlags(m_window, m_flagsBeforeFullScreen);
    m_window->showNormal();
}

void Form::showTray()
{
    UIUtils::hideHint();
    if (!m_window)
        return;
    m_window->showMinimized();
    m_window->hide();
}

void Form::showNormal()
{
    if (!m_window)
        return;
    if (!m_window->isActiveWindow())
        m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (m_fullWindowActive && !m_fullScreenActive && m_window->isWindow() && WindowManager::isRunning()) {
        m_window->showMaximized();
        return;
    }
    if (maximizedByWindowManager())
        showUnmaximized(m_window);
    m_window->setGeometry(m_fullWindowActive ? fullModeArea() : m_savedGeometry);
    m_window->showNormal();
}

void Form::changeState()
{
    if (m_fullWindowActive)
        leaveFullWindow();
    else
        enterFullWindow();
}

void Form::minimize()
{
    if (m_window)
        m_window->showMinimized();
}

void Form::receiveMessage()
{
    // One connection however often a script calls this.
    if (!m_trayTimerConnected) {
        connect(&m_trayTimer, SIGNAL(timeout()), this, SLOT(updateSystemTrayIcon()));
        m_trayTimerConnected = true;
    }
    m_trayTimer.start(400);
}

void Form::dealMessage()
{
    m_trayTimer.stop();
}

void Form::updateSystemTrayIcon()
{
    emit OnSystemTrayIconChange(scriptValue());
}

void Form::focusNextControl()
{
    if (!m_window)
        return;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QString(), false, 1);
    QCoreApplication::sendEvent(m_window, &tab);
}

void Form::initSkin(const QString &filename)
{
    QDir::setCurrent(AppFiles::getAppPath());
    qApp->setStyleSheet(AppFiles::readAllText(AppFiles::appFilePath(filename)));
}

void Form::addControl(Widget *control)
{
    if (IMainPanel *panel = mainPanelPart())
        panel->addPanelControl(control);
}

void Form::addMenu(Widget *value)
{
    if (!value || !value->qt_metacast("PopupMenu"))
        return;
    m_menus.append(value);
    m_hasMenus = true;
}

void Form::showBottom(Widget *trayIcon)
{
    if (!trayIcon || !m_mainWindow)
        return;
    auto *tray = qobject_cast<QSystemTrayIcon *>(trayIcon->wrappedObject());
    const QRect t = tray ? tray->geometry() : QRect();
    const QRect a = UIUtils::availableScreenArea();
    const QRect s = UIUtils::screenArea();
    const int w = m_mainWindow->width();
    const int h = m_mainWindow->height();
    enum Edge { Top, Bottom, Left, Right } edge;
    if (a.width() == s.width() && a.top() > s.top())
        edge = Top;
    else if (a.width() == s.width() && a.top() == s.top())
        edge = Bottom;
    else if (a.height() == s.height() && a.left() > s.left())
        edge = Left;
    else
        edge = Right;
    int x = 0;
    int y = a.bottom() - h;
    switch (edge) {
    case Left:
        x = a.left();
        break;
    case Right:
        x = a.right() - w;
        break;
    case Top:
    case Bottom: {
        const int centre = t.left() + t.width() / 2;
        x = centre + w / 2 > a.right() ? a.right() - w : centre - w / 2;
        if (edge == Top)
            y = a.top();
        break;
    }
    }
    m_mainWindow->setGeometry(x, y, w, h);
}

void Form::showhideTipsForms(bool show)
{
    if (!m_mainWindow)
        return;
    if (show)
        m_mainWindow->hide();
    else
        m_mainWindow->show();
}

void Form::moveTipsForm(int order, int tipheight, int tipLeft, int tipTop, int tipSpacing, int orientation)
{
    if (!m_mainWindow)
        return;
    // Computed in floating point, which no product of ints overflows, and kept
    // within what a widget's geometry can hold: the arguments come straight
    // from a script.
    const auto bounded = [](double value) { return int(qBound<double>(-QWIDGETSIZE_MAX, value, QWIDGETSIZE_MAX)); };
    const int y = bounded((double(tipheight) + tipSpacing) * order + tipTop);
    if (orientation == 1)
        m_mainWindow->move(bounded(tipLeft), y);
    else if (orientation == 2)
        m_mainWindow->move(bounded(double(UIUtils::screenArea().right()) + 1 - m_mainWindow->width() - tipLeft), y);
}

void Form::stayonTop(bool istop)
{
    if (!m_mainWindow)
        return;
    m_mainWindow->setWindowFlags(Qt::WindowFlags(istop ? 0x4081F : 0x200081F));
    m_mainWindow->show();
}

bool Form::raiseClosing()
{
    auto *args = new CloseEventArgs(this);
    args->setEngine(engine());
    emit OnClosing(scriptValue(), args->scriptValue());
    const bool cancel = args->get_Cancel();
    delete args;
    return cancel;
}

bool Form::close()
{
    if (raiseClosing())
        return false;
    m_closing = true;
    if (PageManager::mainForm() == this) {
        PageManager::deleteTrayIcon();
        PageManager::closeDialogForms();
        PageManager::closeMdiForms();
    } else {
        if (m_window)
            m_window->close();
        if (m_dialog)
            PageManager::removeDialogForm(this);
        if (m_pageWidget)
            PageManager::removeMdiForm(this);
    }
    deleteLater();
    return true;
}

void Form::raiseForm()
{
    if (m_mainWindow)
        m_mainWindow->raise();
}

bool Form::isFormVisible()
{
    return m_mainWindow && m_mainWindow->isVisible();
}

VESK_SCRIPT_EVENT(Form, Wheel, OnWheel(QScriptValue, int))
VESK_SCRIPT_EVENT(Form, Closing, OnClosing(QScriptValue, QScriptValue))
VESK_SCRIPT_EVENT(Form, Resized, OnResize(QScriptValue))
VESK_SCRIPT_EVENT(Form, Activate, OnActivate(QScriptValue))
VESK_SCRIPT_EVENT(Form, Deactivate, OnDeactivate(QScriptValue))
VESK_SCRIPT_EVENT(Form, Change, OnChange(QScriptValue))
VESK_SCRIPT_EVENT(Form, SystemTrayIconChange, OnSystemTrayIconChange(QScriptValue))
VESK_SCRIPT_EVENT(Form, TipsFormMoveFinish, OnTipsFormMoveFinish(QScriptValue))

void Form::flowUp(int width, int height, int time)
{
    m_showWithoutKeyboard = true;
    showModaless();
    if (!m_mainWindow)
        return;
    if (m_flowAnimation)
        m_flowAnimation->stop();
    auto *animation = new QPropertyAnimation(m_mainWindow, "geometry", this);
    const QRect area = UIUtils::availableScreenArea();
    // No window is larger than this; sizes beyond it would overflow below.
    width = qBound(0, width, QWIDGETSIZE_MAX);
    height = qBound(0, height, QWIDGETSIZE_MAX);
    animation->setDuration(time);
    animation->setEasingCurve(QEasingCurve::OutSine);
    animation->setStartValue(QRect(area.width() - width, area.bottom(), width, 0));
    animation->setEndValue(QRect(area.width() - width, area.bottom() - height, width, height));
    m_flowAnimation = animation;
    animation->start();
}

int Form::getLastInputTimeSpan()
{
    return static_cast<int>(qMin<qint64>(DesktopIdleTime::millisecondsSinceLastInput(), INT_MAX));
}

QVariantMap Form::getTipsPosition()
{
    QVariantMap position;
    if (!m_tipsForm || !m_mainWindow)
        return position;
    const QRect r = UIUtils::widgetGlobalRect(m_mainWindow);
    position.insert(QStringLiteral("X"), r.x());
    position.insert(QStringLiteral("Y"), r.y());
    position.insert(QStringLiteral("WIDTH"), r.width());
    position.insert(QStringLiteral("HEIGHT"), r.height());
    return position;
}

void Form::setTipsPosition(const QVariantMap &pos)
{
    if (!m_tipsForm || !m_mainWindow)
        return;
    m_mainWindow->setGeometry(pos.value(QStringLiteral("X")).toInt(), pos.value(QStringLiteral("Y")).toInt(),
        pos.value(QStringLiteral("WIDTH")).toInt(), pos.value(QStringLiteral("HEIGHT")).toInt());
}

void Form::desktopAreaResized(int)
{
    if (m_fullWindowActive && m_window && !maximizedByWindowManager())
        m_window->setGeometry(fullModeArea());
}

void Form::applyMask()
{
    if (m_borderRadius <= 0 || !m_window)
        return;
    if (m_fullWindowActive) {
        m_window->clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, m_window->width(), m_window->height() - 0.5), m_borderRadius, m_borderRadius + 1,
        Qt::RelativeSize);
    m_window->setMask(QRegion(path.toFillPolygon().toPolygon(), Qt::OddEvenFill));
}

bool Form::handleMouse(QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    const bool isDialog = m_window == m_dialog;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (m_tipsForm)
            m_tipsPressRect = UIUtils::widgetGlobalRect(m_window);
        if (mouse->pos().y() > m_draggableHeight)
            return true;
        if (!isDialog) {
            QWidget *child = m_window->childAt(mouse->pos());
            if (!child)
                return true;
            if (child->inherits("QLabel") && !child->property("AcceptDrag").toBool())
                return true;
        }
        m_dragOffset = mouse->globalPos() - m_window->pos();
        m_dragging = true;
        return true;
    }
    case QEvent::MouseMove:
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        if (m_window->isMaximized() || !m_dragging)
            return true;
        if (m_fullWindowActive) {
            QRect restored = m_savedGeometry;
            const QRect area = UIUtils::availableScreenArea();
            restored.moveLeft(area.x() + (area.width() - restored.width()) / 2);
            restored.moveTop(5);
            leaveFullMode(restored);
            m_dragOffset = mouse->globalPos() - m_window->pos();
        } else {
            m_savedGeometry = m_window->geometry();
            m_window->move(mouse->globalPos() - m_dragOffset);
        }
        return true;
    case QEvent::MouseButtonRelease: {
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_dragging = false;
        if (m_tipsForm && !m_tipsPressRect.isNull() && UIUtils::widgetGlobalRect(m_window) != m_tipsPressRect)
            emit OnTipsFormMoveFinish(scriptValue());
        m_tipsPressRect = QRect();
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (isDialog)
            return true;
        QWidget *child = m_window->childAt(mouse->pos());
        if (child && child->inherits("QLabel"))
            return true;
        if (m_messageForm || mouse->pos().y() > m_draggableHeight)
            return true;
        if (m_allowMaximize && !m_tipsForm)
            changeState();
        return true;
    }
    default:
        return false;
    }
}

bool Form::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
        UIUtils::hideHint();
    if (!m_window || watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show: {
        emit OnActivate(scriptValue());
        // A handler may have closed the form.
        if (!m_window)
            return false;
        // A page shown again: the keyboard goes where the handler put it,
        // else to the control last focused on the page; the control the
        // script focused first is the choice only where neither is left (a
        // cell's editor closed as the page was left).
        QPointer<QWidget> placed = m_window->focusWidget();
        m_window->setFocus();
        if (!m_window->isWindow()) {
            if (placed && placed != m_window && placed->isVisible() && placed->isEnabled())
                placed->setFocus(Qt::OtherFocusReason);
            else
                restoreFocus();
            return false;
        }
        if (!restoreFocus() && m_window == m_dialog)
            QMetaObject::invokeMethod(this, &Form::focusFirstControl, Qt::QueuedConnection);
        m_focusOnActivate = true;
        if (m_tipsForm || m_showWithoutKeyboard) {
            m_window->raise();
            return false;
        }
        // Without a window manager nothing else lifts the window or gives it
        // the keyboard: the main screen after the login would take no key
        // until a click. When it hides, the keyboard goes back to the window
        // that had it as it showed this time.
        m_opener.remember(m_window);
        WindowFocus::bringForward(m_window);
        return false;
    }
    case QEvent::Hide:
        // Nor does anything give the keyboard back to the window below; a
        // drop-down of the form's own may hold it as the form closes.
        if (m_window->isWindow() && (m_hasKeyboard || WindowFocus::holdsKeyboard(m_window)))
            m_opener.giveBackFrom(m_window);
        m_hasKeyboard = false;
        m_focusOnActivate = false;
        emit OnDeactivate(scriptValue());
        return false;
    case QEvent::WindowActivate:
        m_hasKeyboard = true;
        if (m_focusOnActivate) {
            m_focusOnActivate = false;
            QWidget *chosen = m_window->focusWidget();
            if (chosen && chosen->isVisible() && chosen->isEnabled() && !chosen->hasFocus())
                chosen->setFocus(Qt::ActiveWindowFocusReason);
        }
        return false;
    case QEvent::WindowDeactivate:
        // Qt deactivates a window that hides before it sends the hide.
        if (!m_window->isHidden())
            m_hasKeyboard = false;
        return false;
    case QEvent::Wheel: {
        const QPoint delta = static_cast<QWheelEvent *>(event)->angleDelta();
        emit OnWheel(scriptValue(), delta.y() != 0 ? delta.y() : delta.x());
        return false;
    }
    case QEvent::Close:
        if (m_closing)
            return false;
        if (raiseClosing()) {
            event->ignore();
            return true;
        }
        // A dialog closed by its window no longer counts as an open dialog form.
        if (m_dialog)
            PageManager::removeDialogForm(this);
        return false;
    case QEvent::Resize:
        applyMask();
        emit OnResize(scriptValue());
        return true;
    case QEvent::Paint:
        if (!m_backImage.isEmpty()) {
            std::unique_ptr<QImage> image = ResourceLoader::loadImage(m_backImage);
            if (image && !image->isNull()) {
                QPainter painter(m_window);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(m_window->rect(), *image);
            }
        }
        return false;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape && m_dialog && m_window == m_dialog) {
            close();
            return true;
        }
        const QPointer<Widget> target = m_keyMap.value(key);
        if (target)
            target->handleFormKey(key);
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (!m_customFace)
            return false;
        return handleMouse(event);
    default:
        return false;
    }
}
