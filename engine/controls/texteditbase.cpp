#include "controls/texteditbase.h"

#include "controls/keypresseventargs.h"
#include "ui/editsession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>
#include <QTimer>

TextEditBase::TextEditBase() = default;

TextEditBase::~TextEditBase() = default;

bool TextEditBase::get_IsReadOnly()
{
    return m_readOnly;
}

void TextEditBase::set_IsReadOnly(bool value)
{
    m_readOnly = value;
}

int TextEditBase::get_MaxLength()
{
    return m_maxLength;
}

void TextEditBase::set_MaxLength(int value)
{
    m_maxLength = value;
}

void TextEditBase::set_Watermark(const QString &value)
{
    // A hint still on show would otherwise stay in the edit as if it were
    // typed text, and whatever the user adds to it would read as "".
    if (m_watermarkShown && value != m_watermark)
        clearShownWatermark();
    m_watermark = value;
    m_watermarkEnabled = true;
    if (value.isEmpty())
        return;
    connect(this, SIGNAL(OnFocusIn()), this, SLOT(remove_Watermark()),
        Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    connect(this, SIGNAL(OnFocusOut()), this, SLOT(add_Watermark()),
        Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    // In a focused edit the hint would be typed over and lost; it shows when the focus leaves.
    if (m_editWidget && m_editWidget->hasFocus())
        return;
    if (get_Text().isEmpty())
        writeWatermark();
}

void TextEditBase::writeWatermark()
{
    m_textEvents = false;
    m_watermarkShown = true;
    setTextShade(120);
    set_Text(m_watermark);
    m_textEvents = true;
}

void TextEditBase::clearShownWatermark()
{
    m_textEvents = false;
    m_watermarkShown = false;
    setTextShade(0);
    set_Text(QString());
    m_textEvents = true;
}

void TextEditBase::add_Watermark()
{
    if (m_watermark.isEmpty())
        return;
    if (get_Text().isEmpty())
        writeWatermark();
    else
        m_watermarkShown = false;
}

void TextEditBase::remove_Watermark()
{
    if (m_watermark.isEmpty() || !m_watermarkShown)
        return;
    m_textEvents = false;
    m_watermarkShown = false;
    const QString shown = get_Text();
    // Editors read their text trimmed: a hint with blanks around it must not
    // stay behind as typed text, and then be saved as the field's value.
    if (shown == m_watermark || shown == m_watermark.trimmed()) {
        setTextShade(0);
        set_Text(QString());
    } else {
        set_Text(shown);
    }
    m_textEvents = true;
}

void TextEditBase::raiseChange()
{
    emit OnChange(scriptValue());
    raiseFormChange();
}

void TextEditBase::raiseTextChanged()
{
    emit OnTextChanged(scriptValue());
}

void TextEditBase::raiseGotFocus()
{
    if (m_watermarkEnabled)
        emit OnFocusIn();
    emit OnGotFocus(scriptValue());
}

void TextEditBase::raiseLostFocus()
{
    if (m_watermarkEnabled)
        emit OnFocusOut();
    emit OnLostFocus(scriptValue());
}

void TextEditBase::raiseContextMenuPopup(const QPoint &pos)
{
    QPointer<QWidget> edit = m_editWidget;
    if (!edit)
        return;
    QPointer<QMenu> menu;
    if (auto *line = qobject_cast<QLineEdit *>(edit))
        menu = line->createStandardContextMenu();
    else if (auto *text = qobject_cast<QTextEdit *>(edit))
        menu = text->createStandardContextMenu();
    if (!menu)
        return;
    QPointer<TextEditBase> self(this);
    m_contextMenuOpen = true;
    menu->exec(edit->mapToGlobal(pos));
    // The menu is a child of the edit: gone already when the edit went while it was open.
    delete menu.data();
    if (self)
        m_contextMenuOpen = false;
}

void TextEditBase::selectAll()
{
    QPointer<QWidget> edit = m_editWidget;
    if (!edit || edit->metaObject()->indexOfMethod("selectAll()") < 0)
        return;
    // After any focus handling still pending, which would otherwise undo the selection.
    QTimer::singleShot(0, edit, [edit] {
        if (edit)
            QMetaObject::invokeMethod(edit, "selectAll");
    });
}

void TextEditBase::setEditWidget(QWidget *widget)
{
    m_editWidget = widget;
    setWidget(widget);
}

void TextEditBase::setTextShade(int level)
{
    if (!m_editWidget)
        return;
    QPalette palette = m_editWidget->palette();
    palette.setColor(QPalette::All, QPalette::Text, QColor(level, level, level, 255));
    m_editWidget->setPalette(palette);
}

void TextEditBase::setValueFromText(const QVariant &value)
{
    set_Text(value.toString());
}

QVariant TextEditBase::valueAsText()
{
    return get_Text();
}

void TextEditBase::commitTyping()
{
    commitOnFocusOut();
}

void TextEditBase::commitOnFocusOut()
{
    // Compared before the watermark is written, and get_Text reads "" while
    // it shows, so the hint never counts as a change.
    if (get_Text() == m_committedText)
        return;
    raiseChange();
    m_committedText = get_Text();
}

VESK_SCRIPT_EVENT(TextEditBase, Change, OnChange(QScriptValue))

VESK_SCRIPT_EVENT(TextEditBase, TextChanged, OnTextChanged(QScriptValue))

VESK_SCRIPT_EVENT(TextEditBase, KeyPress, OnKeyPress(QScriptValue, QScriptValue))

VESK_SCRIPT_EVENT(TextEditBase, GotFocus, OnGotFocus(QScriptValue))

VESK_SCRIPT_EVENT(TextEditBase, LostFocus, OnLostFocus(QScriptValue))

void TextEditBase::holdClickWhileRefused(QWidget *editor)
{
    // Its reason was said as the keyboard left; decided at the press, in
    // case something mended the typing in between. A button pressed acts
    // as its mnemonic would, with the keyboard in the field: its save
    // refuses the typing and says so.
    const QPointer<TextEditBase> self(this);
    const QPointer<QWidget> held(editor);
    EditSession::holdClick(editor, [self, held] {
        if (!self || self->typingRefusal().isEmpty())
            return true;
        if (!qobject_cast<QAbstractButton *>(QApplication::focusWidget()) || !held)
            return false;
        held->setFocus(Qt::OtherFocusReason);
        return true;
    });
}

bool TextEditBase::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        raiseGotFocus();
        break;
    case QEvent::FocusOut:
        commitOnFocusOut();
        raiseLostFocus();
        break;
    case QEvent::KeyPress: {
        // A window that never got activated (no window manager, or focus
        // given without a focus event) still receives keys: typing must
        // replace the hint, not follow it.
        if (m_watermarkShown)
            remove_Watermark();
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->text().isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)
            break;
        auto *args = new KeyPressEventArgs(this);
        args->setEngine(engine());
        args->setChar(key->text());
        emit OnKeyPress(scriptValue(), args->scriptValue());
        const bool handled = args->get_Handled();
        delete args;
        if (handled)
            return true;
        break;
    }
    default:
        break;
    }
    return EditBase::eventFilter(watched, event);
}
