/*
 * Tests the application's message box by acting as the user from a timer while the blocking show,
 * confirm and error calls wait for an answer. A User object polls every 10 ms for the visible
 * top-level widget that carries the MessageWidget property, and hands it to the next queued step.
 * Steps built by record copy the window's geometry, visible labels and buttons into a Snapshot
 * before clicking, so the assertions can run after the call has returned and the window is hidden.
 * The cases cover sizes on the 800 x 600 offscreen screen, wrapping of long words, answers given
 * by clicks, keys and closing, reuse of the one window, nested and worker-thread calls, and
 * dragging.
 */
#include "ui/messagewidget.h"
#include "ui/qtmessagebox.h"

#include "paintedtexts.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Returns the first visible top-level widget whose MessageWidget property is true, or null when
// none is shown; the property is what tells the message window apart from other top-level widgets.
QWidget *visibleMessageWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->property("MessageWidget").toBool() && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Matches the exact text among visible buttons only, so hidden buttons are skipped; returns null
// when nothing matches, and the callers that dereference the result rely on the button being
// there.
QPushButton *visibleButton(QWidget *window, const QString &text)
{
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->isVisible() && button->text() == text)
            return button;
    }
    return nullptr;
}

// What the window showed, copied while it was open, because the window is already hidden once the
// blocking call returns.
struct Snapshot
{
    QRect geometry;
    QStringList labels;
    QRect labelGeometry;
    bool wordWrap = false;
    Qt::Alignment alignment;
    QStringList buttons;
    QList<QRect> buttonGeometries;
    // Counts every descendant widget, hidden ones included, so widgets left over from an earlier
    // message would raise it.
    int childCount = 0;
};

Snapshot snapshot(QWidget *window)
{
    Snapshot shot;
    shot.geometry = window->geometry();
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->isVisible())
            continue;
        shot.labels << label->text();
        // These three fields are overwritten for each visible label, so they describe the last
        // one; the windows tested show a single label.
        shot.labelGeometry = label->geometry();
        shot.wordWrap = label->wordWrap();
        shot.alignment = label->alignment();
    }
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (!button->isVisible())
            continue;
        shot.buttons << button->text();
        shot.buttonGeometries << button->geometry();
    }
    // findChildren searches recursively by default, so nested and invisible widgets are counted
    // too.
    shot.childCount = window->findChildren<QWidget *>().size();
    return shot;
}

// Plays the part of the user: each step runs once on the message window as
// soon as it is visible, in order. A watchdog closes whatever is left, so a
// broken message box fails the test instead of hanging it.
class User : public QObject
{
public:
    using Step = std::function<void(QWidget *)>;
    explicit User(QList<Step> steps)
        : m_steps(std::move(steps))
    {
        // Each tick runs at most one step, and only while a message window is visible; a step that
        // leaves the window open, or opens a nested one, lets the next step act on a later tick.
        connect(&m_poll, &QTimer::timeout, this, [this] {
            QWidget *window = visibleMessageWindow();
            if (window && !m_steps.isEmpty())
                m_steps.takeFirst()(window);
        });
        // The timer keeps firing while the test is blocked inside the message call, because that
        // call runs an event loop until it is answered.
        m_poll.start(10);
        // The watchdog closes visible message windows one after another, nested ones included;
        // steps that never ran stay queued, so done() reports false and the test fails.
        QTimer::singleShot(10000, this, [] {
            while (QWidget *window = visibleMessageWindow())
                window->close();
        });
    }
    // True once every queued step has been taken.
    bool done() const { return m_steps.isEmpty(); }

private:
    QList<Step> m_steps;
    QTimer m_poll;
};

// When no visible button has this text, the step does nothing, and the window stays open until a
// later step or the watchdog closes it.
User::Step click(const QString &text)
{
    return [text](QWidget *window) {
        if (QPushButton *button = visibleButton(window, text))
            QTest::mouseClick(button, Qt::LeftButton);
    };
}

// The snapshot is taken before then runs, because then usually closes the window; shot must
// outlive the User that holds the step.
User::Step record(Snapshot *shot, const User::Step &then)
{
    return [shot, then](QWidget *window) {
        *shot = snapshot(window);
        then(window);
    };
}

} // namespace

class TestMessageBox : public QObject
{
    Q_OBJECT
private slots:
    // The window must exist yet be hidden, frameless and application modal, and the screen must be
    // the 800 x 600 area that every layout number below assumes.
    void initTestCase()
    {
        QtMessageBox box; // makes the process's window
        QVERIFY(!visibleMessageWindow());
        QWidget *window = nullptr;
        // Unlike visibleMessageWindow, this loop also accepts a hidden window; if several are
        // flagged, the last one found is kept.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->property("MessageWidget").toBool())
                window = widget;
        }
        QVERIFY(window);
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(window->windowModality(), Qt::ApplicationModal);
        QCOMPARE(QGuiApplication::primaryScreen()->virtualGeometry(), QRect(0, 0, 800, 600));
    }

    void layout_data()
    {
        // length is how many times one character is repeated; confirm picks confirm over show;
        // height and top give the window's height and y before any growth.
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("top");
        // The offscreen desktop is 800 x 600, so its middle row is 300.
        QTest::newRow("14 characters") << 14 << false << 140 << 220;
        // An empty text still gets the minimum 140 high window.
        QTest::newRow("empty text") << 0 << true << 140 << 220;
        QTest::newRow("30 characters") << 30 << true << 160 << 210;
        QTest::newRow("45 characters") << 45 << false << 170 << 210;
        // Heights rise with the length of the text, from 140 to 190, and the top moves up as the
        // height grows.
        QTest::newRow("75 characters") << 75 << true << 190 << 200;
    }
    void layout()
    {
        QFETCH(int, length);
        QFETCH(bool, confirm);
        QFETCH(int, height);
        QFETCH(int, top);
        const QString text = QString::fromUtf8("测").repeated(length);
        Snapshot shot;
        // The single step records the window, then answers 否 for a question, so confirm must
        // return false, or 确定 for a plain message.
        User user({ record(&shot, click(confirm ? QString::fromUtf8("否") : QString::fromUtf8("确定"))) });
        if (confirm)
            QCOMPARE(QtMessageBox::confirm(text), false);
        else
            QtMessageBox::show(text);
        QVERIFY(user.done());
        QVERIFY(!visibleMessageWindow());

        // A text whose lines need more room than its length gives makes the
        // window taller, about the same middle.
        const int grown = shot.geometry.height() - height;
        QVERIFY(grown >= 0);
        // An x of 280 is (800 - 240) / 2, which centres the 240 wide window.
        QCOMPARE(shot.geometry, QRect(280, top - grown / 2, 240, height + grown));
        height += grown;
        QCOMPARE(shot.labels, QStringList { text });
        // The label keeps a 15 px margin on the left, right and top: 240 - 30 gives a width of
        // 210, and the label ends at height - 45, above the buttons.
        QCOMPARE(shot.labelGeometry, QRect(15, 15, 210, height - 60));
        QVERIFY(shot.wordWrap);
        QCOMPARE(shot.alignment, Qt::AlignCenter);
        if (confirm) {
            QCOMPARE(shot.buttons, (QStringList { QString::fromUtf8("否"), QString::fromUtf8("是") }));
            // 否 is listed first but sits on the right at x 135, and 是 sits on the left at 55; both
            // are 50 wide, leaving a 30 px gap between 105 and 135.
            QCOMPARE(
                shot.buttonGeometries, (QList<QRect> { { 135, height - 40, 50, 30 }, { 55, height - 40, 50, 30 } }));
        } else {
            QCOMPARE(shot.buttons, QStringList { QString::fromUtf8("确定") });
            // The single button is centred: (240 - 70) / 2 = 85.
            QCOMPARE(shot.buttonGeometries, QList<QRect> { QRect(85, height - 40, 70, 30) });
        }
    }

    // A word too long for a line (a supplier's name, a code in brackets) is
    // broken inside the window: every character is drawn, and none past an
    // edge of the text's room.
    void longWordsStayInside_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a 40-letter Latin word")
            << QStringLiteral("Supplier NorthwindTradersWholesaleSupplyCo1 is no longer in use");
        QTest::newRow("a bar code taken")
            << QString::fromUtf8("条码已被占用：“YiliPureMilkWholeFatLongLife”（G10361）的条码 6901234567892 "
                                 "已是“矿泉水”（G10002）的条码，未保存");
        QTest::newRow("one word of 120 letters") << QStringLiteral("W").repeated(120);
        QTest::newRow("75 Chinese characters") << QString::fromUtf8("测").repeated(75);
    }
    void longWordsStayInside()
    {
        QFETCH(QString, text);
        QSize room;
        // Starts from the application font and is replaced below by the font metrics of the label
        // that was drawn.
        QFontMetrics metrics(QApplication::font());
        QVector<PaintedTexts::Text> drawn;
        QString labelText;
        User user({ [&](QWidget *window) {
            for (QLabel *label : window->findChildren<QLabel *>()) {
                if (!label->isVisible())
                    continue;
                labelText = label->text();
                room = label->size();
                metrics = label->fontMetrics();
                // The label is rendered into a PaintedTexts of its own size, which returns each
                // run of drawn text with the point where it was drawn.
                PaintedTexts texts(label->size());
                label->render(&texts);
                drawn = texts.texts();
            }
            QTest::mouseClick(visibleButton(window, QString::fromUtf8("确定")), Qt::LeftButton);
        } });
        QtMessageBox::show(text);
        QVERIFY(user.done());
        QCOMPARE(labelText, text);
        QString all;
        for (const PaintedTexts::Text &line : qAsConst(drawn)) {
            // Each run gets a box that starts at its drawing point taken as the baseline, reaches
            // ascent above it and descent below it, and is as wide as the run's advance.
            const QRectF box(line.at.x(), line.at.y() - metrics.ascent(), metrics.horizontalAdvance(line.text),
                metrics.ascent() + metrics.descent());
            // Half a pixel of slack on every side allows for fractional positions; a run starting
            // at x -0.3 still passes.
            QVERIFY2(QRectF(QPointF(0, 0), room).adjusted(-0.5, -0.5, 0.5, 0.5).contains(box),
                qPrintable(QStringLiteral("\"%1\" at %2,%3 (%4 wide) in %5 x %6")
                               .arg(line.text)
                               .arg(box.x())
                               .arg(box.y())
                               .arg(box.width())
                               .arg(room.width())
                               .arg(room.height())));
            all += line.text;
        }
        // Spaces are removed on both sides because a line break may drop them; every other
        // character must be drawn exactly once and in order.
        all.remove(QLatin1Char(' '));
        QCOMPARE(all, QString(text).remove(QLatin1Char(' ')));
    }

    void confirmAnswers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("expected");
        QTest::newRow("yes") << QString::fromUtf8("是") << true;
        QTest::newRow("no") << QString::fromUtf8("否") << false;
        // close and escape are not button texts, so click gives steps that do nothing; they are
        // replaced below.
        QTest::newRow("window closed") << "close" << false;
        QTest::newRow("escape") << "escape" << false;
    }
    void confirmAnswers()
    {
        QFETCH(QString, action);
        QFETCH(bool, expected);
        User::Step step = click(action);
        if (action == QLatin1String("close"))
            step = [](QWidget *window) { window->close(); };
        if (action == QLatin1String("escape")) {
            // The key reaches the window through the focused button.
            step = [](QWidget *window) {
                QTest::keyClick(visibleButton(window, QString::fromUtf8("是")), Qt::Key_Escape);
            };
        }
        User user({ step });
        QCOMPARE(QtMessageBox::confirm(QStringLiteral("继续吗?")), expected);
        QVERIFY(user.done());
        QVERIFY(!visibleMessageWindow());
    }

    void returnAndEnterPressTheFocusedButton_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("expected");
        // An empty focus column leaves the focus where the window put it.
        QTest::newRow("Return on 是") << true << QString::fromUtf8("是") << int(Qt::Key_Return) << true;
        QTest::newRow("Enter on 是") << true << QString::fromUtf8("是") << int(Qt::Key_Enter) << true;
        QTest::newRow("Return on 否") << true << QString::fromUtf8("否") << int(Qt::Key_Return) << false;
        // Without setting focus, the key goes to the button the window focused first, which the
        // final check expects to be 否.
        QTest::newRow("Return at first focus") << true << QString() << int(Qt::Key_Return) << false;
        QTest::newRow("Return on 确定") << false << QString() << int(Qt::Key_Return) << false;
        QTest::newRow("Escape on 确定") << false << QString() << int(Qt::Key_Escape) << false;
    }
    void returnAndEnterPressTheFocusedButton()
    {
        QFETCH(bool, confirm);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(bool, expected);
        QString focused;
        bool answeredByKey = false;
        User user({ [&](QWidget *window) {
            if (!focus.isEmpty())
                visibleButton(window, focus)->setFocus();
            QWidget *target = window->focusWidget();
            QVERIFY(target);
            // Buttons expose their caption as the text property, so no cast of the focus widget is
            // needed.
            focused = target->property("text").toString();
            // Enter is the keypad key, so it is sent together with KeypadModifier.
            QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            // Read right after the key: a window that is already hidden shows the key answered the
            // message, rather than the watchdog closing it.
            answeredByKey = !window->isVisible();
        } });
        if (confirm)
            QCOMPARE(QtMessageBox::confirm(QStringLiteral("继续吗?")), expected);
        else
            QtMessageBox::show(QStringLiteral("好了"));
        QVERIFY(user.done());
        QVERIFY(answeredByKey);
        // A plain message must start focused on 确定, and a question on 否.
        QCOMPARE(focused, focus.isEmpty() ? QString::fromUtf8(confirm ? "否" : "确定") : focus);
    }

    // A question answers to the keys it shows, Y for 是 and N for 否, alone
    // or with Alt, wherever its keyboard stands; 确定 takes neither.
    void lettersAnswerAQuestion_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // -1: the message is still waiting after the key.
        QTest::addColumn<int>("expected");
        QTest::newRow("Y on 否") << true << QString::fromUtf8("否") << int(Qt::Key_Y) << 0 << 1;
        QTest::newRow("Alt+Y on 否") << true << QString::fromUtf8("否") << int(Qt::Key_Y) << int(Qt::AltModifier) << 1;
        QTest::newRow("N on 是") << true << QString::fromUtf8("是") << int(Qt::Key_N) << 0 << 0;
        QTest::newRow("Alt+N on 是") << true << QString::fromUtf8("是") << int(Qt::Key_N) << int(Qt::AltModifier) << 0;
        QTest::newRow("Ctrl+Y answers nothing")
            << true << QString::fromUtf8("否") << int(Qt::Key_Y) << int(Qt::ControlModifier) << -1;
        QTest::newRow("Y on 确定 answers nothing") << false << QString() << int(Qt::Key_Y) << 0 << -1;
    }
    void lettersAnswerAQuestion()
    {
        QFETCH(bool, confirm);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, expected);
        bool answeredByKey = false;
        User user({ [&](QWidget *window) {
            if (!focus.isEmpty())
                visibleButton(window, focus)->setFocus();
            QWidget *target = window->focusWidget();
            QVERIFY(target);
            // The modifiers column holds a raw flag value; 0 sends the bare letter.
            QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            answeredByKey = !window->isVisible();
            // An unanswered message is closed so the blocking call returns now instead of waiting
            // for the watchdog.
            if (!answeredByKey)
                window->close();
        } });
        const bool answer = confirm ? QtMessageBox::confirm(QStringLiteral("继续吗?"))
                                    : (QtMessageBox::show(QStringLiteral("好了")), false);
        QVERIFY(user.done());
        // -1 rows must leave the window open after the key; every other row must answer it.
        QCOMPARE(answeredByKey, expected >= 0);
        if (expected >= 0)
            QCOMPARE(answer, expected == 1);
    }

    void nextMessageStartsFromAnEmptyWindow()
    {
        Snapshot second;
        // The first step answers the question with 是; the second records the error message that
        // follows, then dismisses it.
        User user({ click(QString::fromUtf8("是")), record(&second, click(QString::fromUtf8("确定"))) });
        QVERIFY(QtMessageBox::confirm(QStringLiteral("first")));
        QtMessageBox::error(QStringLiteral("second"));
        QVERIFY(user.done());
        QCOMPARE(second.labels, QStringList { "second" });
        QCOMPARE(second.buttons, QStringList { QString::fromUtf8("确定") });
        // Two widgets, the label and 确定, show that the question's two buttons were removed and not
        // merely hidden.
        QCOMPARE(second.childCount, 2);
    }

    // A message raised from a handler while another one waits gets its own
    // answer; the waiting message comes back unanswered.
    void nestedMessageWaitsForItsOwnAnswer_data()
    {
        QTest::addColumn<QString>("innerAction");
        QTest::addColumn<bool>("innerResult");
        QTest::newRow("inner yes") << QString::fromUtf8("是") << true;
        QTest::newRow("inner no") << QString::fromUtf8("否") << false;
        QTest::newRow("inner closed") << "close" << false;
    }
    void nestedMessageWaitsForItsOwnAnswer()
    {
        QFETCH(QString, innerAction);
        QFETCH(bool, innerResult);
        QStringList events;
        Snapshot inner;
        Snapshot outerAgain;
        QRect outerGeometry;
        User::Step answerInner = click(innerAction);
        if (innerAction == QLatin1String("close"))
            answerInner = [](QWidget *window) { window->close(); };
        User user({
            [&](QWidget *window) {
                // Moves the outer window 7 right and 5 down, and keeps that geometry so the outer
                // message can later be checked to come back at the same place.
                outerGeometry = window->geometry().translated(7, 5);
                window->move(outerGeometry.topLeft()); // the user dragged it
                // The zero-delay timer raises the inner question from the event loop of the
                // waiting outer confirm, after this step has returned.
                QTimer::singleShot(0, [&] {
                    events << "inner asks";
                    const bool answer = QtMessageBox::confirm(QStringLiteral("the inner question is long enough"));
                    events << (answer ? "inner yes" : "inner not yes");
                });
            },
            record(&inner, answerInner),
            record(&outerAgain, click(QString::fromUtf8("是"))),
        });
        const bool outer = QtMessageBox::confirm(QStringLiteral("outer"));
        events << (outer ? "outer yes" : "outer not yes");

        QVERIFY(user.done());
        // This order shows the inner answer was delivered before the outer confirm returned, and
        // that the outer one still got its own 是.
        QCOMPARE(events, (QStringList { "inner asks", innerResult ? "inner yes" : "inner not yes", "outer yes" }));
        QCOMPARE(inner.labels, QStringList { "the inner question is long enough" });
        QCOMPARE(inner.buttons.size(), 2);
        // The inner window is sized for its own text rather than keeping the outer window's size.
        QCOMPARE(inner.geometry.height(), 160);
        QCOMPARE(outerAgain.labels, QStringList { "outer" });
        QCOMPARE(outerAgain.buttons, (QStringList { QString::fromUtf8("否"), QString::fromUtf8("是") }));
        QCOMPARE(outerAgain.geometry, outerGeometry);
        // Three widgets (a label and two buttons) show that the inner message's widgets did not
        // stay in the outer window.
        QCOMPARE(outerAgain.childCount, 3);
        QVERIFY(!visibleMessageWindow());
    }

    void callFromAWorkerThreadWaitsOnTheGuiThread()
    {
        bool answer = false;
        // The worker only calls confirm; showing, snapshotting and clicking all happen on the GUI
        // thread.
        QThread *worker
            = QThread::create([&answer] { answer = QtMessageBox::confirm(QStringLiteral("from a worker")); });
        Snapshot shot;
        User user({ record(&shot, click(QString::fromUtf8("是"))) });
        worker->start();
        // QTRY keeps the GUI event loop running while it waits, which lets the User timer answer
        // the worker's question.
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        delete worker;
        QVERIFY(answer);
        QCOMPARE(shot.labels, QStringList { "from a worker" });
    }

    void dragMovesWithTheLeftButtonOnly_data()
    {
        QTest::addColumn<int>("buttonValue");
        QTest::addColumn<QPoint>("moved");
        QTest::newRow("left") << int(Qt::LeftButton) << QPoint(30, -20);
        QTest::newRow("right") << int(Qt::RightButton) << QPoint(0, 0);
    }
    void dragMovesWithTheLeftButtonOnly()
    {
        QFETCH(int, buttonValue);
        const auto button = static_cast<Qt::MouseButton>(buttonValue);
        QFETCH(QPoint, moved);
        MessageWidget window;
        // Drives a MessageWidget directly, so no message call is involved.
        window.setGeometry(100, 100, 240, 140);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint start = window.geometry().topLeft();
        // Events are sent straight to the window, with the global position mapped from the
        // window's position at the moment of sending.
        auto send = [&window](QEvent::Type type, QPoint local, Qt::MouseButton changed, Qt::MouseButtons held) {
            QMouseEvent event(type, local, window.mapToGlobal(local), changed, held, Qt::NoModifier);
            QApplication::sendEvent(&window, &event);
        };
        send(QEvent::MouseButtonPress, { 50, 50 }, button, button);
        // For the right button the move goes 30 px further right than the release point; since a
        // right drag must leave the window where it was, any movement at all would show up in the
        // check.
        send(QEvent::MouseMove, QPoint(50, 50) + moved + QPoint(button == Qt::RightButton ? 30 : 0, 0), Qt::NoButton,
            button);
        send(QEvent::MouseButtonRelease, QPoint(50, 50) + moved, button, Qt::NoButton);
        QCOMPARE(window.geometry().topLeft(), start + moved);
        // Released: moving the mouse no longer drags.
        send(QEvent::MouseMove, { 90, 90 }, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(window.geometry().topLeft(), start + moved);
    }
};

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
