#pragma once

// The report library's side of a test: a copy of the library in the suite's
// program folder, the trace file it writes every call to, and a watcher that
// answers the windows it opens (the preview, the file dialog).

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPair>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <functional>

// Places the build's report library beside the running suite, where the
// engine looks for it.
inline bool placeReportLibrary(const QString &folder = QCoreApplication::applicationDirPath())
{
    const QString target = QDir(folder).filePath(QStringLiteral("libkprint.so"));
    QFile::remove(target);
    return QFile::copy(QStringLiteral(VESK_BIN_DIR "/libkprint.so"), target);
}

// One call that crossed to the library: its command and the parameters.
using TraceEntry = QPair<QString, QString>;

inline QVector<TraceEntry> readTrace(const QString &path)
{
    QVector<TraceEntry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const int tab = line.indexOf(QLatin1Char('\t'));
        entries.append({ line.left(tab), tab < 0 ? QString() : line.mid(tab + 1) });
    }
    return entries;
}

// Calls `answer` with the first modal window that the test's next action
// opens, from the event loop that window runs. A modal form the action
// starts from is `besides`: it is no answer of its own.
class ModalAnswerer : public QObject
{
public:
    explicit ModalAnswerer(std::function<void(QWidget *)> answer, const QWidget *besides = nullptr)
        : m_answer(std::move(answer))
    {
        connect(&m_timer, &QTimer::timeout, this, [this, besides] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == besides || !modal->isVisible() || m_answered)
                return;
            m_answered = true;
            m_timer.stop();
            m_answer(modal);
        });
        m_timer.start(30);
    }
    bool answered() const { return m_answered; }

private:
    std::function<void(QWidget *)> m_answer;
    QTimer m_timer;
    bool m_answered = false;
};
