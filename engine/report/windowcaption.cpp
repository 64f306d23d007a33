/*
 * Puts a caption strip inside dialogs while a WindowCaption object lives, on X with no window
 * manager running. The constructor installs an application-wide event filter and the destructor
 * removes it only if it was installed. When a top-level dialog with a top-to-bottom box layout
 * shows, a label named captionName is inserted as the layout's first widget. When that dialog's
 * title changes, the label's text is rewritten.
 */
#include "report/windowcaption.h"

#include "platform/windowmanager.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QLabel>

namespace {

const char captionName[] = "windowCaption";

QString captionText(const QWidget *window)
{
    return QString::fromUtf8("%1　　（Esc 关闭）").arg(window->windowTitle());
}

// Only a layout that stacks its widgets from the top takes a strip above
// them without moving anything else around.
QBoxLayout *topDownLayout(QWidget *window)
{
    auto *layout = qobject_cast<QBoxLayout *>(window->layout());
    return layout && layout->direction() == QBoxLayout::TopToBottom ? layout : nullptr;
}

void addCaption(QWidget *window)
{
    QBoxLayout *layout = topDownLayout(window);
    // Looking for the named label keeps a dialog that is hidden and shown again to one strip.
    if (!layout || window->findChild<QLabel *>(QLatin1String(captionName), Qt::FindDirectChildrenOnly))
        return;
    auto *caption = new QLabel(captionText(window), window);
    caption->setObjectName(QLatin1String(captionName));
    caption->setStyleSheet(
        QStringLiteral("QLabel { background: #4a5a6a; color: #ffffff; padding: 6px 10px; font-weight: bold; }"));
    layout->insertWidget(0, caption);
}

} // namespace

WindowCaption::WindowCaption()
{
    // Only on X: off it (offscreen) no one sees a title bar to miss.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())
        && QGuiApplication::platformName() == QLatin1String("xcb") && !WindowManager::isRunning()) {
        m_watching = true;
        qApp->installEventFilter(this);
    }
}

WindowCaption::~WindowCaption()
{
    if (m_watching)
        qApp->removeEventFilter(this);
}

bool WindowCaption::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Every path returns false, so the dialog still gets each event itself. Only dialogs are
    // touched.
    if ((type != QEvent::Show && type != QEvent::WindowTitleChange) || !qobject_cast<QDialog *>(watched))
        return false;
    auto *window = static_cast<QWidget *>(watched);
    // isWindow skips dialogs embedded in other widgets. A title change without a strip finds no
    // label and does nothing.
    if (type == QEvent::Show && window->isWindow()) {
        addCaption(window);
    } else if (type == QEvent::WindowTitleChange) {
        if (auto *caption = window->findChild<QLabel *>(QLatin1String(captionName), Qt::FindDirectChildrenOnly))
            caption->setText(captionText(window));
    }
    return false;
}
