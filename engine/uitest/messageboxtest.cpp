/*
 * Gives the test script a handle on a message box found on the GUI thread. The box is kept in a
 * table under a numeric id, and the test-thread object carries that id instead of a widget
 * pointer. Reading the text and checking the buttons run on the GUI thread through GuiCall::run. A
 * click is only queued through the owner's clickLater, and the owner then polls until no message
 * box is shown. The destructor posts the removal of the id, so the table is only touched on the
 * GUI thread.
 */
#include "uitest/messageboxtest.h"

#include "ui/messagewidget.h"
#include "uitest/guicall.h"
#include "uitest/uitestthread.h"

#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScriptContext>

namespace {

// The boxes that handles stand for; only the GUI thread reads or writes it.
struct HeldBoxes
{
    // QPointer entries turn null once their box is deleted, so a stale id reads as a null widget
    // rather than a dangling one.
    QHash<quint64, QPointer<QWidget>> boxes;
    quint64 next = 0;
};

HeldBoxes &heldBoxes()
{
    static HeldBoxes instance;
    return instance;
}

QWidget *heldBox(quint64 box)
{
    return heldBoxes().boxes.value(box);
}

} // namespace

MessageBoxTest::MessageBoxTest(UITestThread *owner, quint64 box)
    : m_owner(owner)
    , m_box(box)
{
}

MessageBoxTest::~MessageBoxTest()
{
    const quint64 box = m_box;
    GuiCall::post([box] { heldBoxes().boxes.remove(box); });
}

quint64 MessageBoxTest::hold(QWidget *box)
{
    if (!box)
        return 0;
    // Ids are incremented before use, so the first is 1, 0 stays free to mean no box, and a
    // removed id is never handed out again.
    const quint64 id = ++heldBoxes().next;
    heldBoxes().boxes.insert(id, box);
    return id;
}

QList<QPushButton *> MessageBoxTest::buttonsOf(QWidget *box)
{
    if (auto *message = qobject_cast<MessageWidget *>(box))
        return message->waitingButtons();
    return box ? box->findChildren<QPushButton *>() : QList<QPushButton *>();
}

QString MessageBoxTest::get_Text() const
{
    QString text;
    GuiCall::run([&] {
        QWidget *box = heldBox(m_box);
        if (auto *message = qobject_cast<MessageWidget *>(box)) {
            text = message->waitingText();
        } else if (box) {
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
                text = label->text();
        }
    });
    return text;
}

void MessageBoxTest::clickOk()
{
    clickButton(0);
}

void MessageBoxTest::clickYes()
{
    clickButton(0);
}

void MessageBoxTest::clickNo()
{
    clickButton(1);
}

void MessageBoxTest::clickButton(int index)
{
    // The index is checked on the GUI thread first, so a wrong one throws in the script at once
    // instead of queuing a click that would find nothing.
    bool exists = false;
    GuiCall::run([&] {
        const int count = buttonsOf(heldBox(m_box)).size();
        exists = index >= 0 && index < count;
    });
    if (!exists) {
        if (context())
            context()->throwError(
                QString::fromUtf8("找不到 MessageBox 按钮 %0").replace(QLatin1String("%0"), QString::number(index)));
        return;
    }
    const quint64 box = m_box;
    m_owner->clickLater([box, index]() -> QWidget * {
        const QList<QPushButton *> buttons = buttonsOf(heldBox(box));
        return index < buttons.size() ? buttons.at(index) : nullptr;
    });
    if (!m_owner->waitMessageBoxClosed() && context())
        context()->throwError(QString::fromUtf8("等待对话框关闭失败"));
}
