#include "script/tracewindow.h"

#include <QTextBrowser>
#include <QTextCursor>

TraceWindow::TraceWindow(const QString &title, const QSize &size)
    : m_view(new QTextBrowser(this))
{
    setWindowTitle(title);
    resize(size);
    m_view->setGeometry(0, 0, size.width(), size.height());
}

void TraceWindow::appendHtml(const QString &html)
{
    m_view->moveCursor(QTextCursor::End);
    m_view->insertHtml(html + QLatin1String("<br>"));
    if (isHidden())
        show();
    m_view->moveCursor(QTextCursor::End);
}

void TraceWindow::setContent(const QString &text)
{
    m_view->setText(text);
    if (isHidden())
        show();
}
