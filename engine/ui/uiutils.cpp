/*
 * Gives scripts process-wide screen helpers: the pointer position, the primary screen's geometry,
 * the global rectangles and PNG screenshots of controls, and one hint balloon at a time.
 * measuredWidget turns a control into the Qt widget to measure. getRect and getScreenShot then
 * work in global coordinates through widgetGlobalRect. showHint closes the tracked balloon before
 * asking the installed factory for another. Calls that touch widgets first ask GuiThread::refuse
 * and return an empty result when it answers true.
 */
#include "ui/uiutils.h"

#include "core/control.h"
#include "core/guithread.h"
#include "ui/form.h"
#include "ui/widget.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {

// A QPointer, so it turns null once the balloon object is destroyed, and hideHint then has nothing
// to close.
QPointer<Widget> s_currentHint;
UIUtils::HintBoxFactory s_hintBoxFactory = nullptr;

IHintBox *asHintBox(QObject *object)
{
    // qt_metacast with the interface id yields the IHintBox part only for classes that declare it,
    // so a factory result without it is ignored.
    return object ? static_cast<IHintBox *>(object->qt_metacast(IHintBox_iid)) : nullptr;
}

// The widget that stands for a control on the screen: a form's window, else
// a visual control's own widget.
QWidget *measuredWidget(Control *control, bool widgetFirst)
{
    if (!control)
        return nullptr;
    Widget *widget = qobject_cast<Widget *>(control);
    Form *form = qobject_cast<Form *>(control);
    // With widgetFirst, a control that is both Widget and Form is measured by its own widget;
    // without it, a Form is measured by its window.
    if (widgetFirst && widget)
        return widget->widget();
    if (form)
        return form->window();
    return widget ? widget->widget() : nullptr;
}

QByteArray pngBytes(const QPixmap &pixmap)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return bytes;
}

} // namespace

UIUtils::UIUtils(QObject *parent)
    : QObject(parent)
{
}

QRect UIUtils::widgetGlobalRect(const QWidget *widget)
{
    if (!widget)
        return QRect();
    // Corners are inclusive: a 100x40 widget at global 10,20 maps 0,0 and 99,39 to 10,20 and
    // 109,59, which is a QRect of width 100.
    const QRect own(0, 0, widget->width(), widget->height());
    return QRect(widget->mapToGlobal(own.topLeft()), widget->mapToGlobal(own.bottomRight()));
}

void UIUtils::hideHint()
{
    if (IHintBox *hint = asHintBox(s_currentHint))
        hint->closeHint();
    s_currentHint.clear();
}

void UIUtils::forgetHint()
{
    // Drops the tracked balloon without calling closeHint, so the balloon itself is left as it is.
    s_currentHint.clear();
}

Widget *UIUtils::currentHint()
{
    return s_currentHint;
}

void UIUtils::setHintBoxFactory(HintBoxFactory factory)
{
    s_hintBoxFactory = factory;
}

void UIUtils::showHint(const QString &text, Widget *control, double hideTimeout)
{
    if (GuiThread::refuse(QStringLiteral("UIUtils.showHint")))
        return;
    // Done before the factory check, so showHint without a factory still closes the tracked
    // balloon.
    hideHint();
    if (!s_hintBoxFactory)
        return;
    Widget *created = s_hintBoxFactory(control);
    IHintBox *hint = asHintBox(created);
    if (!hint)
        return;
    hint->set_Text(text);
    hint->setDuration(static_cast<int>(hideTimeout));
    hint->showHint();
    // Tracked only once shown; on any earlier return the pointer stays cleared by hideHint.
    s_currentHint = created;
}

void UIUtils::showHint(const QString &text, Widget *control)
{
    showHint(text, control, 300);
}

int UIUtils::cursorX()
{
    return QCursor::pos().x();
}

int UIUtils::cursorY()
{
    return QCursor::pos().y();
}

QRect UIUtils::screenArea()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, both area functions give an empty QRect.
    return screen ? screen->geometry() : QRect();
}

QRect UIUtils::availableScreenArea()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QVariantMap UIUtils::getScreenAvaArea()
{
    const QRect area = availableScreenArea();
    QVariantMap result;
    result.insert(QStringLiteral("DESKWIDTH"), area.width());
    result.insert(QStringLiteral("DESKHEIGHT"), area.height());
    return result;
}

QVariantMap UIUtils::getRect(Control *control)
{
    QVariantMap result;
    if (GuiThread::refuse(QStringLiteral("UIUtils.getRect")))
        return result;
    QWidget *widget = measuredWidget(control, false);
    if (!widget)
        return result;
    const QRect r = widgetGlobalRect(widget);
    // Sizes follow the inclusive corners: right 109 minus left 10 plus 1 gives 100, and the right
    // and bottom entries are the last pixel inside.
    result.insert(QStringLiteral("Width"), r.right() - r.left() + 1);
    result.insert(QStringLiteral("Height"), r.bottom() - r.top() + 1);
    result.insert(QStringLiteral("TopleftX"), r.left());
    result.insert(QStringLiteral("TopleftY"), r.top());
    result.insert(QStringLiteral("ToprightX"), r.right());
    result.insert(QStringLiteral("ToprightY"), r.top());
    result.insert(QStringLiteral("BottomleftX"), r.left());
    result.insert(QStringLiteral("BottomleftY"), r.bottom());
    result.insert(QStringLiteral("BottomrightX"), r.right());
    result.insert(QStringLiteral("BottomrightY"), r.bottom());
    return result;
}

QByteArray UIUtils::getScreenShot(Control *control, int x, int y, int width, int height, bool isChildrenControl)
{
    if (GuiThread::refuse(QStringLiteral("UIUtils.getScreenShot")))
        return QByteArray();
    // A null control yields no widget, and the call returns an empty array.
    QWidget *widget = measuredWidget(control, true);
    if (!widget)
        return QByteArray();
    QPixmap pixmap;
    if (isChildrenControl) {
        // Grabs from the desktop in global coordinates, offset by x,y from the control's top-left;
        // a negative width or height makes grabWindow take the rest up to the screen's edge.
        const QPoint origin = widgetGlobalRect(widget).topLeft() + QPoint(x, y);
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return QByteArray();
        pixmap = screen->grabWindow(QApplication::desktop()->winId(), origin.x(), origin.y(), width, height);
    } else {
        // grab() would widen both sides as soon as one of them is negative.
        const int w = width < 0 ? qMax(widget->width() - x, 0) : width;
        const int h = height < 0 ? qMax(widget->height() - y, 0) : height;
        // Example: a 100-wide widget with x 30 and width -1 grabs 70 pixels; with x 120 it grabs
        // 0.
        pixmap = widget->grab(QRect(x, y, w, h));
    }
    return pngBytes(pixmap);
}

// The shorter overloads fill in x and y as 0 and width and height as -1, which the widget branch
// turns into the rest of the widget.
QByteArray UIUtils::getScreenShot(Control *control, int x, int y, int width, int height)
{
    return getScreenShot(control, x, y, width, height, false);
}

QByteArray UIUtils::getScreenShot(Control *control, int x, int y, int width)
{
    return getScreenShot(control, x, y, width, -1, false);
}

QByteArray UIUtils::getScreenShot(Control *control, int x, int y)
{
    return getScreenShot(control, x, y, -1, -1, false);
}

QByteArray UIUtils::getScreenShot(Control *control, int x)
{
    return getScreenShot(control, x, 0, -1, -1, false);
}

QByteArray UIUtils::getScreenShot(Control *control)
{
    return getScreenShot(control, 0, 0, -1, -1, false);
}

QByteArray UIUtils::getScreenShot()
{
    return getScreenShot(nullptr, 0, 0, -1, -1, false);
}
