#pragma once

#include <QWidget>

class QTextBrowser;

// A plain top-level window filled by one read-only rich-text view: the host's
// trace output and its unit-test results. Closing it only hides it.
class TraceWindow : public QWidget
{
    Q_OBJECT
public:
    TraceWindow(const QString &title, const QSize &size);

    QTextBrowser *view() const { return m_view; }
    void appendHtml(const QString &html);
    void setContent(const QString &text);

private:
    QTextBrowser *m_view;
};
