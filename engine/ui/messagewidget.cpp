#include "ui/messagewidget.h"

#include "ui/windowfocus.h"

#include "core/userinput.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyleOption>
#include <QTextLayout>
#include <QtMath>

struct MessageWidget::Message
{
    QEventLoop loop;
    int result = -1;
    bool answered = false;
    QList<QWidget *> parts;
    QString text;
    // In the order of the answers: "是" or "确定" first.
    QList<QPushButton *> buttons;
    QRect geometry;
    // Where the keyboard goes back to once no message waits any more.
    WindowFocus opener;

    void setPartsVisible(bool visible)
    {
        for (QWidget *part : qAsConst(parts))
            part->setVisible(visible);
    }
};

namespace {

QRect desktopRect()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect();
}

// A button of a question that shows the key answering it in its corner,
// small and grey: its caption stays the answer alone.
class KeyedButton : public QPushButton
{
public:
    KeyedButton(const QString &text, const QString &key, QWidget *parent)
        : QPushButton(text, parent)
        , m_key(key)
    {
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPushButton::paintEvent(event);
        QPainter painter(this);
        QFont small = font();
        small.setPointSizeF(qMax(6.0, small.pointSizeF() * 0.75));
        painter.setFont(small);
        painter.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(rect().adjusted(0, 0, -4, -2), Qt::AlignRight | Qt::AlignBottom, m_key);
    }

private:
    QString m_key;
};

// The text of a message, wrapped at its spaces where it has them and
// anywhere in a word too long for a line (a long supplier name, a code in
// brackets), so that no character falls off either edge of the window.
class MessageText : public QLabel
{
public:
    MessageText(const QString &text, QWidget *parent)
        : QLabel(text, parent)
    {
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
    }

    // The height the text's lines take at the given width.
    int linesHeight(int width) const
    {
        QTextLayout layout;
        return qCeil(layOut(&layout, width));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        drawFrame(&painter);
        QTextLayout layout;
        const QRect room = contentsRect();
        const qreal height = layOut(&layout, room.width());
        painter.setPen(palette().color(foregroundRole()));
        const qreal top = room.top() + qMax<qreal>(0, (room.height() - height) / 2);
        layout.draw(&painter, QPointF(room.left(), top));
    }

private:
    qreal layOut(QTextLayout *layout, int width) const
    {
        QString lines = text();
        lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
        layout->setText(lines);
        layout->setFont(font());
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        qreal height = 0;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout->endLayout();
        return height;
    }
};

} // namespace

MessageWidget::MessageWidget()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setProperty("MessageWidget", true);
    setWindowModality(Qt::ApplicationModal);
}

MessageWidget::~MessageWidget() = default;

int MessageWidget::exec(const QString &text, Buttons buttons)
{
    Message message;
    message.text = text;
    // A message raised while another waits (from a timer or a handler running
    // in the nested loop) covers it until answered; the earlier one then comes
    // back and keeps waiting for its own answer.
    if (!m_messages.isEmpty()) {
        Message *covered = m_messages.last();
        covered->geometry = geometry();
        covered->setPartsVisible(false);
    }

    const QRect desktop = desktopRect();
    const int lines = text.length() / 15;
    const int width = 240;
    auto *label = new MessageText(text, this);
    // A text that needs more lines than its length suggests (a narrow
    // window font, long words broken) makes the window taller, so that no
    // line is cut at the top or the bottom either.
    const int height = qMax(140 + 10 * lines, label->linesHeight(width - 30) + 60);
    const int grown = height - (140 + 10 * lines);
    setGeometry(desktop.width() / 2 - 120, desktop.height() / 2 - 80 - 10 * (lines / 2) - grown / 2, width, height);
    label->setGeometry(15, 15, width - 30, height - 60);
    message.parts << label;

    const int buttonTop = height - 40;
    if (buttons == YesNoButtons) {
        auto *no = new KeyedButton(QString::fromUtf8("否"), QStringLiteral("N"), this);
        no->setGeometry(width / 2 + 15, buttonTop, 50, 30);
        connect(no, &QPushButton::clicked, this, &MessageWidget::noBtnClieked);
        auto *yes = new KeyedButton(QString::fromUtf8("是"), QStringLiteral("Y"), this);
        yes->setGeometry(width / 2 - 65, buttonTop, 50, 30);
        connect(yes, &QPushButton::clicked, this, &MessageWidget::yesBtnClieked);
        message.parts << no << yes;
        message.buttons << yes << no;
        setTabOrder(yes, no);
    } else {
        auto *ok = new QPushButton(QString::fromUtf8("确定"), this);
        ok->setGeometry(width / 2 - 35, buttonTop, 70, 30);
        connect(ok, &QPushButton::clicked, this, &MessageWidget::shownormalBtnClieked);
        message.parts << ok;
        message.buttons << ok;
    }
    message.setPartsVisible(true);
    focusFirstButton(message);

    if (m_messages.isEmpty())
        message.opener.remember(this);
    m_messages.append(&message);
    showOnTop();
    message.loop.exec();
    m_messages.removeOne(&message);
    // The user's answer makes the rest of the chain that asked the user's own.
    if (message.answered)
        UserInput::answered();

    qDeleteAll(message.parts);
    if (m_messages.isEmpty()) {
        hide();
        message.opener.giveBackFrom(this);
    } else {
        Message *covered = m_messages.last();
        setGeometry(covered->geometry);
        covered->setPartsVisible(true);
        focusFirstButton(*covered);
        showOnTop();
    }
    return message.result;
}

// The window is made once and kept; mapped again, it would keep the place in
// the stack it had when first shown, under every window opened since, where
// no window manager lifts it (a kiosk till). So it is lifted each time, and
// takes the keyboard from the window that asked.
void MessageWidget::showOnTop()
{
    show();
    WindowFocus::bringForward(this);
}

QString MessageWidget::waitingText() const
{
    return m_messages.isEmpty() ? QString() : m_messages.last()->text;
}

QList<QPushButton *> MessageWidget::waitingButtons() const
{
    return m_messages.isEmpty() ? QList<QPushButton *>() : m_messages.last()->buttons;
}

// Return and Enter press the focused button, as Space does. Focus starts on
// the button made first: "否" in a question, so a habitual Return never
// answers yes.
void MessageWidget::focusFirstButton(const Message &message)
{
    QPushButton *first = nullptr;
    for (QWidget *part : message.parts) {
        if (auto *button = qobject_cast<QPushButton *>(part)) {
            button->setAutoDefault(true);
            if (!first)
                first = button;
        }
    }
    if (first)
        first->setFocus(Qt::OtherFocusReason);
}

void MessageWidget::answer(int result)
{
    // The answer belongs to the message whose button was pressed; only the
    // message shown last has visible buttons.
    Message *target = m_messages.isEmpty() ? nullptr : m_messages.last();
    for (Message *message : qAsConst(m_messages)) {
        if (message->parts.contains(qobject_cast<QWidget *>(sender())))
            target = message;
    }
    if (!target || target->answered)
        return;
    target->answered = true;
    target->result = result;
    target->loop.exit(result);
    close();
}

void MessageWidget::shownormalBtnClieked()
{
    answer(0);
}

void MessageWidget::yesBtnClieked()
{
    answer(1);
}

void MessageWidget::noBtnClieked()
{
    answer(0);
}

void MessageWidget::mousePressEvent(QMouseEvent *event)
{
    m_dragging = true;
    m_lastX = event->globalX();
    m_lastY = event->globalY();
}

void MessageWidget::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}

void MessageWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    setGeometry(geometry().translated(event->globalX() - m_lastX, event->globalY() - m_lastY));
    m_lastX = event->globalX();
    m_lastY = event->globalY();
}

void MessageWidget::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// Closing the window without a button (the window manager, Escape) answers
// nothing: the message ends with -1, which no caller takes for "是".
void MessageWidget::closeEvent(QCloseEvent *event)
{
    if (!m_messages.isEmpty()) {
        Message *shown = m_messages.last();
        if (!shown->answered) {
            shown->answered = true;
            shown->result = -1;
            shown->loop.exit(-1);
        }
    }
    event->accept();
}

// A question answers to the keys its buttons show, Y and N, alone or with
// Alt, wherever the keyboard stands in it.
void MessageWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier || modifiers == Qt::AltModifier || modifiers == Qt::ShiftModifier;
    const QList<QPushButton *> buttons = waitingButtons();
    if (plain && buttons.size() == 2 && (event->key() == Qt::Key_Y || event->key() == Qt::Key_N)) {
        QPushButton *button = buttons.at(event->key() == Qt::Key_Y ? 0 : 1);
        if (button->isVisible() && button->isEnabled())
            button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
