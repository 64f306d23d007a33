#include "script/tracewindow.h"

#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The trace is a diagnostic aid fed by scripts: laying out megabytes of it
// would hold the GUI thread for minutes, so entries are cut and the oldest
// lines dropped.
const int MaxEntryChars = 16 * 1024;
const int MaxLines = 2000;

} // namespace

TraceWindow::TraceWindow(const QString &title, const QSize &size)
    : m_view(new QTextBrowser(this))
{
    setWindowTitle(title);
    resize(size);
    m_view->setGeometry(0, 0, size.width(), size.height());
}

void TraceWindow::appendHtml(const QString &html)
{
    // Each entry is a block of its own, so that the block limit drops whole entries.
    m_view->document()->setMaximumBlockCount(MaxLines);
    QTextCursor cursor(m_view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertHtml(html.size() > MaxEntryChars ? html.left(MaxEntryChars) + QChar(0x2026) : html);
    cursor.insertBlock();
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
