#pragma once

#include <QByteArray>
#include <QObject>
#include <QRect>
#include <QString>
#include <QVariantMap>

class Control;
class QWidget;
class Widget;

// Implemented by the hint balloon that UIUtils.showHint shows; UIUtils finds
// this part of the balloon control through qt_metacast.
class IHintBox
{
public:
    virtual ~IHintBox() = default;
    virtual void set_Text(const QString &text) = 0;
    virtual void setDuration(int milliseconds) = 0;
    virtual void showHint() = 0;
    virtual void closeHint() = 0;
};
#define IHintBox_iid "IHintBox"
Q_DECLARE_INTERFACE(IHintBox, IHintBox_iid)

// Screen functions for scripts (global "UIUtils"). All state is process-wide.
class UIUtils : public QObject
{
    Q_OBJECT
public:
    explicit UIUtils(QObject *parent = nullptr);

    // Screen rectangle of a widget, both corners inclusive.
    static QRect widgetGlobalRect(const QWidget *widget);
    // The primary screen, whole and without the desktop's panels, with their
    // real origin: a desktop with a top or left panel does not start at 0,0.
    static QRect screenArea();
    static QRect availableScreenArea();
    static void hideHint();
    static void forgetHint();
    static Widget *currentHint();

    // The hint subsystem installs the balloon maker; without one showHint shows nothing.
    using HintBoxFactory = Widget *(*)(Widget *target);
    static void setHintBoxFactory(HintBoxFactory factory);

public slots:
    static void showHint(const QString &text, Widget *control, double hideTimeout);
    static void showHint(const QString &text, Widget *control);
    static int cursorX();
    static int cursorY();
    static QVariantMap getScreenAvaArea();
    static QVariantMap getRect(Control *control);
    static QByteArray getScreenShot(Control *control, int x, int y, int width, int height, bool isChildrenControl);
    static QByteArray getScreenShot(Control *control, int x, int y, int width, int height);
    static QByteArray getScreenShot(Control *control, int x, int y, int width);
    static QByteArray getScreenShot(Control *control, int x, int y);
    static QByteArray getScreenShot(Control *control, int x);
    static QByteArray getScreenShot(Control *control);
    static QByteArray getScreenShot();
};
