#pragma once

// The shop as a cashier or the owner works it, written as data: a run is a
// list of steps, keys typed on the real keyboard in, and what the screens,
// the messages and the database then show out. One player plays every run,
// logged in as the owner on the screen the scenario was given, and says
// which step found what instead when a run fails. Each expectation waits for
// what it expects (a few seconds), as a user looks until the screen shows it.

#include "grid/qdatagrid.h"
#include "script/host.h"
#include "ui/form.h"
#include "ui/pagemanager.h"
#include "ui/uiutils.h"
#include "ui/widget.h"

#include "messageboxanswerer.h"
#include "nimbodemo.h"
#include "xwindows.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScriptEngine>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidgetItem>
#include <QtTest>

#include <functional>
#include <initializer_list>
#include <iterator>
#include <vector>

struct ShopStep
{
    enum Kind {
        Keys, // key names for xdotool, space separated
        Type, // a text typed as it reads
        Page, // the page of that title is shown
        Keyboard, // the control of that name has the keyboard
        Column, // grid "name", current column captioned "text"
        Cell, // grid "name", current cell in `row`, column captioned "text"
        Editing, // the keyboard is in an editor of grid "name"
        NotEditing, // grid "name" itself has the keyboard, no editor open
        NoLineEditor, // no line editor of grid "name" has the keyboard
        Editor, // the line editor of grid "name" that has the keyboard shows "text"
        CellText, // grid "name" shows "text" in `row`, the column captioned `caption`
        Status, // label "name" reads "text" ("…" at its end: starts so; at both ends: holds it)
        Field, // line edit "name" shows "text"
        Hint, // the balloon beside the work reads "text" (empty: none)
        Message, // the next message answered 确定 reads "text" ("…" as for Status)
        BeforeStart, // the statement "name" changes nimbo.db before the demo starts
        Stored, // the query "name" answers "text" from nimbo.db
        Grown, // the count the query "name" answers grew by `row` since before the first step
        Settle, // a moment for what a key started to end
        WatchTimers, // from here on, note every timer the demo asks for and does not get
        TimersKept, // no timer the demo asked for was refused
    };
    Kind kind;
    const char *name;
    const char *text;
    int row = -1;
    const char *caption = "";
};

inline ShopStep keys(const char *names)
{
    return { ShopStep::Keys, "", names };
}
inline ShopStep type(const char *text)
{
    return { ShopStep::Type, "", text };
}
inline ShopStep onPage(const char *title)
{
    return { ShopStep::Page, "", title };
}
inline ShopStep keyboardAt(const char *control)
{
    return { ShopStep::Keyboard, control, "" };
}
inline ShopStep currentColumn(const char *grid, const char *caption)
{
    return { ShopStep::Column, grid, caption };
}
inline ShopStep currentCell(const char *grid, int row, const char *caption)
{
    return { ShopStep::Cell, grid, caption, row };
}
inline ShopStep editing(const char *grid)
{
    return { ShopStep::Editing, grid, "" };
}
inline ShopStep notEditing(const char *grid)
{
    return { ShopStep::NotEditing, grid, "" };
}
inline ShopStep noLineEditor(const char *grid)
{
    return { ShopStep::NoLineEditor, grid, "" };
}
inline ShopStep editorShows(const char *grid, const char *text)
{
    return { ShopStep::Editor, grid, text };
}
inline ShopStep cellShows(const char *grid, int row, const char *caption, const char *text)
{
    return { ShopStep::CellText, grid, text, row, caption };
}
inline ShopStep statusSays(const char *label, const char *text)
{
    return { ShopStep::Status, label, text };
}
inline ShopStep fieldShows(const char *edit, const char *text)
{
    return { ShopStep::Field, edit, text };
}
inline ShopStep hintSays(const char *text)
{
    return { ShopStep::Hint, "", text };
}
inline ShopStep messageSays(const char *text)
{
    return { ShopStep::Message, "", text };
}
inline ShopStep beforeStart(const char *sql)
{
    return { ShopStep::BeforeStart, sql, "" };
}
inline ShopStep stored(const char *sql, const char *value)
{
    return { ShopStep::Stored, sql, value };
}
inline ShopStep grownBy(const char *sql, int count)
{
    return { ShopStep::Grown, sql, "", count };
}
inline ShopStep unchanged(const char *sql)
{
    return grownBy(sql, 0);
}
inline ShopStep pause()
{
    return { ShopStep::Settle, "", "" };
}
inline ShopStep watchTimers()
{
    return { ShopStep::WatchTimers, "", "" };
}
inline ShopStep timersKept()
{
    return { ShopStep::TimersKept, "", "" };
}

struct ShopRun
{
    const char *name;
    std::vector<ShopStep> steps;
};

class ShopDriver
{
public:
    ShopDriver()
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("driver-check"));
        m_db.setDatabaseName(QStringLiteral("nimbo.db"));
        m_db.open();
    }
    ~ShopDriver()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("driver-check"));
    }

    // Plays the run as the owner from the main screen: 0 when every step
    // saw what it expects, 1 (with the step and what it saw) when one did not.
    int play(const ShopRun &run)
    {
        m_run = run.name;
        for (const ShopStep &step : run.steps) {
            if (step.kind == ShopStep::BeforeStart && !query(QString::fromUtf8(step.name)).isEmpty())
                return failed(-1, QStringLiteral("%1 failed").arg(QString::fromUtf8(step.name)));
        }
        if (!m_host.initEngine() || !XWindows::movePointer(0, 0) || !startDemo(m_host))
            return failed(-1, "the demo did not start");
        m_main = logIn(QStringLiteral("admin"), QStringLiteral("nimbo2026"));
        if (!m_main
            || !waitFor([&] { return m_main->window()->isActiveWindow() && XWindows::hasKeyboard(m_main->window()); }))
            return failed(-1, "the owner did not log in");
        for (const ShopStep &step : run.steps) {
            if (step.kind == ShopStep::Grown)
                m_before[QString::fromUtf8(step.name)] = query(QString::fromUtf8(step.name));
        }
        MessageBoxAnswerer okay(QString::fromUtf8("确定"));
        okay.answerOnceActive();
        m_messages = &okay;
        for (int i = 0; i < int(run.steps.size()); ++i) {
            const QString seen = playStep(run.steps[i]);
            if (!seen.isNull())
                return failed(i, seen);
        }
        return 0;
    }

private:
    // Null when the step saw what it expects; else what it saw.
    QString playStep(const ShopStep &step)
    {
        const QString name = QString::fromUtf8(step.name);
        const QString text = QString::fromUtf8(step.text);
        switch (step.kind) {
        case ShopStep::Keys:
            return XWindows::keys(text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) ? QString()
                                                                                    : QStringLiteral("xdotool failed");
        case ShopStep::Type:
            return XWindows::type(text) ? QString() : QStringLiteral("xdotool failed");
        case ShopStep::Page:
            return expect(text, [&] {
                auto *pages = findIn<QTabWidget>(m_main, QStringLiteral("pagePanel"));
                return pages ? pages->tabText(pages->currentIndex()) : QString();
            });
        case ShopStep::Keyboard:
            return expect(name, [&] {
                QWidget *focus = QApplication::focusWidget();
                return focus ? focus->objectName() : QString();
            });
        case ShopStep::Column:
            return expect(text, [&] {
                auto *grid = findIn<QDataGrid>(m_main, name);
                const int column = grid ? grid->currentColumn() : -1;
                return column < 0 ? QString() : grid->model()->headerData(column, Qt::Horizontal).toString();
            });
        case ShopStep::Cell:
            return expect(QStringLiteral("%1 %2").arg(step.row).arg(text), [&] {
                auto *grid = findIn<QDataGrid>(m_main, name);
                const int column = grid ? grid->currentColumn() : -1;
                return column < 0 ? QString()
                                  : QStringLiteral("%1 %2")
                                        .arg(grid->currentRow())
                                        .arg(grid->model()->headerData(column, Qt::Horizontal).toString());
            });
        case ShopStep::Editing:
        case ShopStep::NotEditing:
            return expect(
                step.kind == ShopStep::Editing ? QStringLiteral("an editor") : QStringLiteral("the grid"), [&] {
                    auto *grid = findIn<QDataGrid>(m_main, name);
                    QWidget *focus = QApplication::focusWidget();
                    if (!grid || !focus)
                        return QStringLiteral("nothing");
                    if (focus == grid)
                        return QStringLiteral("the grid");
                    return grid->viewport()->isAncestorOf(focus) ? QStringLiteral("an editor") : focus->objectName();
                });
        case ShopStep::NoLineEditor:
            return expect(QStringLiteral("(no editor)"), [&] { return lineEditorText(name); });
        case ShopStep::Editor:
            return expect(text, [&] { return lineEditorText(name); });
        case ShopStep::CellText:
            return expect(text, [&] {
                auto *grid = findIn<QDataGrid>(m_main, name);
                const int column = grid ? captioned(grid, QString::fromUtf8(step.caption)) : -1;
                QTableWidgetItem *item = column >= 0 ? grid->item(step.row, column) : nullptr;
                return item ? item->text() : QStringLiteral("(no cell)");
            });
        case ShopStep::Status:
            return expect(text, [&] {
                auto *label = findIn<QLabel>(m_main, name);
                return label ? label->text() : QStringLiteral("(no label)");
            });
        case ShopStep::Field:
            return expect(text, [&] {
                auto *edit = findIn<QLineEdit>(m_main, name);
                return edit ? edit->text() : QStringLiteral("(no field)");
            });
        case ShopStep::Hint:
            return expect(text, [] {
                Widget *hint = UIUtils::currentHint();
                return hint ? hint->property("Text").toString() : QString();
            });
        case ShopStep::Message:
            return expect(
                text,
                [&] {
                    const QStringList said = m_messages->messages();
                    return said.size() > m_messagesRead ? said.at(m_messagesRead) : QString();
                },
                [&] { ++m_messagesRead; });
        case ShopStep::BeforeStart:
            return QString();
        case ShopStep::Stored:
            return expect(text, [&] { return query(name); });
        case ShopStep::Grown:
            return expect(QString::number(m_before.value(name).toLongLong() + step.row), [&] { return query(name); });
        case ShopStep::Settle:
            QTest::qWait(400);
            return QString();
        case ShopStep::WatchTimers:
            // The demo's scripts share the engine's one global object:
            // scripts required later call the wrapper too.
            return run(QStringLiteral("var refusedTimers = [];"
                                      "(function (once, every) {"
                                      "  function noted(start) { return function (owner, handler, ms) {"
                                      "    var timer = start(owner, handler, ms);"
                                      "    if (timer === null) refusedTimers.push(String(ms));"
                                      "    return timer; }; }"
                                      "  setTimeout = noted(once); setInterval = noted(every);"
                                      "})(setTimeout, setInterval); ''"));
        case ShopStep::TimersKept:
            return expect(QString(),
                [&] { return m_host.engine()->evaluate(QStringLiteral("refusedTimers.join(' ms, ')")).toString(); });
        }
        return QStringLiteral("a step of no kind");
    }

    // Waits until what `read` answers matches `wanted`: equal, starting with
    // it when it ends with "…", holding it when it starts and ends so. Null
    // once it does; what it answered last when it never did.
    template <typename Read>
    QString expect(const QString &wanted, Read read, std::function<void()> matched = nullptr)
    {
        const QChar ellipsis(0x2026);
        const bool prefix = wanted.size() > 1 && wanted.endsWith(ellipsis);
        const bool inside = prefix && wanted.startsWith(ellipsis);
        const QString part = inside ? wanted.mid(1).chopped(1) : prefix ? wanted.chopped(1) : wanted;
        QString last;
        const bool found = waitFor([&] {
            last = read();
            return inside ? last.contains(part) : prefix ? last.startsWith(part) : last == wanted;
        });
        if (!found)
            return QStringLiteral("\"%1\" where \"%2\" was expected").arg(last, wanted);
        if (matched)
            matched();
        return QString();
    }

    static int captioned(QTableWidget *grid, const QString &caption)
    {
        for (int column = 0; column < grid->columnCount(); ++column) {
            if (grid->model()->headerData(column, Qt::Horizontal).toString() == caption)
                return column;
        }
        return -1;
    }

    // The text of the grid's line editor that has the keyboard.
    QString lineEditorText(const QString &grid)
    {
        auto *table = findIn<QDataGrid>(m_main, grid);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        return table && editor && table->viewport()->isAncestorOf(editor) ? editor->text()
                                                                          : QStringLiteral("(no editor)");
    }

    template <typename Condition>
    static bool waitFor(Condition condition)
    {
        return QTest::qWaitFor(condition, 5000);
    }

    QString run(const QString &program)
    {
        m_host.engine()->evaluate(program, QStringLiteral("driver.js"), 1);
        if (!m_host.engine()->hasUncaughtException())
            return QString();
        const QString error = m_host.engine()->uncaughtException().toString();
        m_host.engine()->clearExceptions();
        return error;
    }

    QString query(const QString &sql)
    {
        QSqlQuery query(m_db);
        if (!query.exec(sql))
            return QStringLiteral("(error: %1)").arg(query.lastError().text());
        if (!query.isSelect())
            return QString();
        return query.next() ? query.value(0).toString() : QStringLiteral("(no row)");
    }

    int failed(int step, const QString &seen)
    {
        qCritical("%s, step %d: %s", m_run, step + 1, qPrintable(seen));
        return 1;
    }

    const char *m_run = "";
    Host m_host;
    Form *m_main = nullptr;
    QSqlDatabase m_db;
    QHash<QString, QString> m_before;
    MessageBoxAnswerer *m_messages = nullptr;
    int m_messagesRead = 0;
};
