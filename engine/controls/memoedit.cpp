/*
 * Builds a rich-text memo from a container that holds an optional formatting strip above a
 * QTextBrowser, and routes the browser's signals back into the control. Script writes of Text or
 * HtmlText set m_report false, so the textChanged they cause goes unreported. Every textChanged
 * then trims text beyond MaxLength and reapplies the paragraph spacing. Tool bar actions and the
 * palette and link popups all end in mergeFormat or in direct cursor edits.
 * currentCharFormatChanged and onCursorPositionChanged keep the tool bar showing the format at the
 * cursor.
 */
#include "controls/memoedit.h"

#include "controls/button.h"
#include "controls/enterpresseventargs.h"
#include "controls/label.h"
#include "ui/controlpopups.h"
#include "ui/uiutils.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The palette, four rows of four: the name is the button's Name, its lower
// case the colour.
const char *const kPaletteColours[] = { "Black", "Red", "White", "Cyan", "Silver", "Blue", "Grey", "Purple", "Orange",
    "Brown", "Yellow", "Dodgerblue", "Lime", "Green", "Fuchsia", "Olive" };

const char *const kDefaultLinkAddress = "http://";

// Draws a 20 by 20 square of one colour, used by the colour button and its updates.
QIcon filledIcon(const QColor &colour)
{
    QPixmap picture(20, 20);
    picture.fill(colour);
    return QIcon(picture);
}

// Characters of the document, paragraph separators counted as one each, as
// the document's positions count them.
int documentLength(const QTextDocument *document)
{
    // characterCount also counts the separator that ends the last block. For "ab", a new line and
    // "cd" it is 6, so the length is 5.
    return document->characterCount() - 1;
}

} // namespace

MemoEdit::MemoEdit()
    : m_container(createWidget())
    , m_view(new QTextBrowser(m_container))
    , m_layout(new QVBoxLayout)
{
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_view->setTabChangesFocus(true);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An edit control takes typing unless a script makes it read-only.
    m_view->setReadOnly(false);
    // Links open in the desktop's browser; the memo itself never follows one,
    // which would replace the text being edited by the page.
    m_view->setOpenLinks(false);
    m_container->setFocusProxy(m_view);
    setEditWidget(m_container);
    // Moves this object's filter from the container to the view, so eventFilter sees the view's
    // key presses and resizes.
    m_container->removeEventFilter(this);
    m_view->installEventFilter(this);
    connect(m_view, SIGNAL(textChanged()), this, SLOT(raiseTextChanged()));
    connect(m_view, SIGNAL(anchorClicked(const QUrl &)), this, SLOT(OnanchorClicked(const QUrl &)));
    connect(m_view, SIGNAL(cursorPositionChanged()), this, SLOT(onCursorPositionChanged()));
    connect(m_view, SIGNAL(currentCharFormatChanged(QTextCharFormat)), this,
        SLOT(currentCharFormatChanged(QTextCharFormat)));
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(1);
    m_layout->addWidget(m_view);
    m_container->setLayout(m_layout);
}

// The QPointers read null once a popup is gone, so only popups still alive are scheduled for
// deletion.
MemoEdit::~MemoEdit()
{
    // Popups are windows of their own: they would outlive the memo they edit.
    if (m_palettePopup)
        m_palettePopup->deleteLater();
    if (m_linkPopup)
        m_linkPopup->deleteLater();
}

void MemoEdit::initialize()
{
    // Style-sheet rules for the control's name reach the text view.
    m_view->setObjectName(get_Name());
}

void MemoEdit::set_Value(const QVariant &value)
{
    setValueFromText(value);
}

QVariant MemoEdit::get_Value()
{
    return valueAsText();
}

QVariant MemoEdit::committedValue()
{
    return committedText();
}

QString MemoEdit::get_Text()
{
    // While the watermark is shown the text reads as empty, and the view's content is not
    // returned.
    if (isWatermarkShown())
        return QString();
    return m_view->toPlainText();
}

void MemoEdit::set_Text(const QString &text)
{
    // A text the script writes replaces a hint on show; left as shown, the
    // memo would read "" and a form would save that instead of the text.
    if (isWatermarkEnabled() && textEventsEnabled() && isWatermarkShown()) {
        setTextShade(0);
        setWatermarkShown(false);
    }
    // Turns off reporting for the textChanged that setPlainText raises, and raiseTextChanged turns
    // it back on. For example, a script writes "hi": the change runs through raiseTextChanged
    // without OnTextChanged, and the next keystroke is reported.
    m_report = false;
    setCommittedText(text);
    m_view->setPlainText(text);
}

void MemoEdit::set_IsReadOnly(bool value)
{
    TextEditBase::set_IsReadOnly(value);
    m_view->setReadOnly(value);
}

void MemoEdit::set_TextWidth(int value)
{
    m_textWidth = value;
    m_view->document()->setTextWidth(value);
}

int MemoEdit::get_FontSize() const
{
    return m_view->font().pointSize();
}

void MemoEdit::set_FontSize(int value)
{
    // Zero and negative sizes are ignored, and the current size is kept.
    if (value <= 0)
        return;
    QFont font = m_view->font();
    font.setPointSize(value);
    m_view->setFont(font);
}

void MemoEdit::set_LineSpacing(int value)
{
    m_lineSpacing = value;
    // Before initialization the value is only stored. It takes effect at the next text change.
    if (isInitialized())
        applyLineSpacing();
}

bool MemoEdit::get_AllowRichText() const
{
    return m_view->acceptRichText();
}

void MemoEdit::set_AllowRichText(bool value)
{
    m_view->setAcceptRichText(value);
}

QVariant MemoEdit::get_Font() const
{
    return m_view->font();
}

void MemoEdit::set_Font(const QVariant &value)
{
    m_view->setFont(qvariant_cast<QFont>(value));
}

QString MemoEdit::get_HtmlText()
{
    if (isWatermarkShown())
        return QString();
    return m_view->toHtml();
}

void MemoEdit::set_HtmlText(const QString &value)
{
    if (isWatermarkEnabled() && textEventsEnabled() && isWatermarkShown()) {
        setTextShade(0);
        setWatermarkShown(false);
    }
    m_report = false;
    setCommittedText(value);
    m_view->setHtml(value);
    QScrollBar *bar = m_view->verticalScrollBar();
    // Scrolls the view to the end, so the last lines of the new text show.
    bar->setValue(bar->maximum());
}

void MemoEdit::set_Tools(bool value)
{
    m_tools = value;
    // The strip is built once, on the first true. Later calls only show or hide it, and false
    // before any build creates nothing.
    if (m_strip) {
        m_strip->setVisible(value);
        return;
    }
    if (!value)
        return;
    buildToolBar();
}

void MemoEdit::buildToolBar()
{
    m_strip = new QWidget(m_container);
    m_strip->setFixedHeight(34);
    m_toolBar = new QToolBar(m_strip);

    m_fontBox = new QFontComboBox;
    m_fontBox->setFixedSize(84, 24);
    connect(m_fontBox, SIGNAL(textActivated(QString)), this, SLOT(ontextFontChanged(QString)));
    m_toolBar->addWidget(m_fontBox);

    m_sizeBox = new QComboBox;
    m_sizeBox->setFixedSize(40, 24);
    const QList<int> sizes = QFontDatabase::standardSizes();
    for (int size : sizes)
        m_sizeBox->addItem(QString::number(size));
    connect(m_sizeBox, SIGNAL(textActivated(QString)), this, SLOT(ontextSizeChanged(QString)));
    // With a transparent background the size box starts at the application font's size, otherwise
    // at 48. findText gives -1 for a size outside the standard list, and index -1 leaves the box
    // showing none.
    const QString current = m_transparentBg ? QString::number(QApplication::font().pointSize()) : QStringLiteral("48");
    m_sizeBox->setCurrentIndex(m_sizeBox->findText(current));
    // Made editable so that a size outside the list can be typed.
    m_sizeBox->setEditable(true);
    m_toolBar->addWidget(m_sizeBox);

    // Each style action is checkable and starts unchecked. Triggering one toggles its check before
    // the slot runs, and styleWanted reads that check.
    auto addStyleAction = [this](const char *icon, const char *slot) {
        auto *action = new QAction(QIcon(QLatin1String(icon)), QString(), m_toolBar);
        action->setCheckable(true);
        m_toolBar->addAction(action);
        connect(action, SIGNAL(triggered()), this, slot);
        return action;
    };
    m_bold = addStyleAction(":/boldn.png", SLOT(onTextBold()));
    m_italic = addStyleAction(":/italicn.png", SLOT(onTextItalic()));
    m_underline = addStyleAction(":/underlinen.png", SLOT(onTextUnderline()));

    auto *group = new QActionGroup(m_toolBar);
    // Exclusive, so checking one alignment unchecks the others, whether by a click or by
    // onCursorPositionChanged.
    group->setExclusive(true);
    connect(group, SIGNAL(triggered(QAction *)), this, SLOT(textAlign(QAction *)));
    auto addAlignAction = [group](const char *icon, const QString &text) {
        auto *action = new QAction(QIcon(QLatin1String(icon)), text, group);
        action->setCheckable(true);
        return action;
    };
    // Right-to-left layouts create the actions in reverse order. group->actions() keeps creation
    // order, and the tool bar adds them in that order.
    if (QApplication::isLeftToRight()) {
        m_left = addAlignAction(":/alignleftn.png", tr("&Left"));
        m_centre = addAlignAction(":/aligncentern.png", tr("C&enter"));
        m_right = addAlignAction(":/alignrightn.png", tr("&Right"));
    } else {
        m_right = addAlignAction(":/alignrightn.png", tr("&Right"));
        m_centre = addAlignAction(":/aligncentern.png", tr("C&enter"));
        m_left = addAlignAction(":/alignleftn.png", tr("&Left"));
    }
    m_toolBar->addActions(group->actions());

    m_colour = new QAction(filledIcon(Qt::black), QString(), m_toolBar);
    m_toolBar->addAction(m_colour);
    connect(m_colour, SIGNAL(triggered()), this, SLOT(onTextColorChanged()));

    m_layout->insertWidget(0, m_strip);
    m_strip->setVisible(m_tools);
    // The strip gets a grey background only when the memo is not transparent.
    if (!m_transparentBg)
        m_strip->setStyleSheet(QStringLiteral("background-color:#9A9A9A;"));
}

void MemoEdit::setProperty(const QString &name, const QVariant &value)
{
    // The name becomes a dynamic property of the view, converted through the local 8-bit encoding.
    m_view->setProperty(name.toLocal8Bit().constData(), value);
    if (!isInitialized())
        return;
    // Style-sheet rules that select on a dynamic property are read at polish time.
    m_view->style()->unpolish(m_view);
    m_view->style()->polish(m_view);
}

void MemoEdit::insertText(const QString &text)
{
    m_view->textCursor().insertText(text);
}

void MemoEdit::clearFocus()
{
    m_view->clearFocus();
}

void MemoEdit::checkMaxLength()
{
    QTextDocument *document = m_view->document();
    const int length = documentLength(document);
    const int max = get_MaxLength();
    // A MaxLength below 1 means no limit.
    if (max < 1 || length <= max)
        return;
    // Only the characters beyond the limit go, the ones just typed or pasted
    // before the cursor, so the rest of the text keeps its formatting. A text
    // the script assigned whole keeps its first characters.
    QTextCursor cursor = m_view->textCursor();
    // For example, with MaxLength 10 and two characters typed to make 12, the cursor sits after
    // them at 7. start is 7 - 12 + 10 = 5, so positions 5 to 7 go and the cursor returns to 5. For
    // a whole text of 15 with the cursor at 0, the result is -5, so start becomes 10 and positions
    // 10 to 15 go.
    int start = cursor.position() - length + max;
    if (start < 0)
        start = max;
    cursor.setPosition(start);
    cursor.setPosition(start + length - max, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setPosition(start);
    m_view->setTextCursor(cursor);
}

void MemoEdit::raiseTextChanged()
{
    // Decided before the cut: the cut's own change is part of this one.
    const bool report = m_report;
    checkMaxLength();
    if (report)
        emit OnTextChanged(scriptValue());
    // Turned back on after every change, so only the one change that follows a script write goes
    // unreported.
    m_report = true;
    // Paragraphs made since the last pass may carry another top margin, so all of them are checked
    // again after every change.
    applyLineSpacing();
}

void MemoEdit::applyLineSpacing()
{
    QTextDocument *document = m_view->document();
    QTextCursor cursor(document);
    bool editing = false;
    // One edit block: the text view reports the adjustments as one change.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Blocks already at the spacing are skipped. When none need changing, no edit block is
        // opened, so a second pass over an adjusted document changes nothing.
        if (block.blockFormat().topMargin() == m_lineSpacing)
            continue;
        if (!editing) {
            cursor.beginEditBlock();
            editing = true;
        }
        QTextBlockFormat format = block.blockFormat();
        format.setTopMargin(m_lineSpacing);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    if (editing)
        cursor.endEditBlock();
}

void MemoEdit::mergeFormat(const QTextCharFormat &format)
{
    QTextCursor cursor = m_view->textCursor();
    // With no selection, the format goes to the word under the cursor and, through
    // mergeCurrentCharFormat, to the text typed next.
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    m_view->mergeCurrentCharFormat(format);
}

bool MemoEdit::styleWanted(QAction *action, bool currentlyOn)
{
    // Without a tool bar each call switches the style at the cursor.
    return action ? action->isChecked() : !currentlyOn;
}

void MemoEdit::onTextBold()
{
    QTextCharFormat format;
    // Any weight above Normal counts as bold. Without a tool bar, a semi-bold run switches to
    // Normal.
    const bool bold = styleWanted(m_bold, m_view->currentCharFormat().fontWeight() > QFont::Normal);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    mergeFormat(format);
    m_view->setFocus();
}

void MemoEdit::onTextItalic()
{
    QTextCharFormat format;
    format.setFontItalic(styleWanted(m_italic, m_view->currentCharFormat().fontItalic()));
    mergeFormat(format);
    m_view->setFocus();
}

void MemoEdit::onTextUnderline()
{
    QTextCharFormat format;
    format.setFontUnderline(styleWanted(m_underline, m_view->currentCharFormat().fontUnderline()));
    mergeFormat(format);
    m_view->setFocus();
}

void MemoEdit::onTextStrikethrough()
{
    // The toggle follows m_strikeFormat, not the text at the cursor. That format carries only the
    // strike-out property when it becomes the current format.
    m_strikeFormat.setFontStrikeOut(!m_strikeFormat.fontStrikeOut());
    m_view->setCurrentCharFormat(m_strikeFormat);
    m_view->setFocus();
}

void MemoEdit::onTextLeft()
{
    // Changes the alignment on the document's default text option, which reaches paragraphs that
    // set no alignment of their own.
    QTextOption option = m_view->document()->defaultTextOption();
    option.setAlignment(Qt::AlignLeft);
    m_view->document()->setDefaultTextOption(option);
    m_view->setFocus();
}

void MemoEdit::onTextRight()
{
    QTextOption option = m_view->document()->defaultTextOption();
    option.setAlignment(Qt::AlignRight);
    m_view->document()->setDefaultTextOption(option);
    m_view->setFocus();
}

void MemoEdit::onTextMiddle()
{
    // Selects from the start of the document to the end of its first line, then merges a fixed
    // format into that selection.
    QTextCursor cursor = m_view->textCursor();
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    m_view->setTextCursor(cursor);
    QTextCharFormat format;
    format.setFontFamily(QStringLiteral("宋体"));
    format.setFontPointSize(32);
    format.setFontWeight(10);
    format.setFontItalic(true);
    mergeFormat(format);
}

void MemoEdit::ontextFontChanged(const QString &family)
{
    QTextCharFormat format;
    format.setFontFamily(family);
    mergeFormat(format);
    m_view->setFocus();
}

void MemoEdit::ontextSizeChanged(const QString &size)
{
    const double points = size.toDouble();
    if (points > 0) {
        QTextCharFormat format;
        format.setFontPointSize(points);
        mergeFormat(format);
    }
    m_view->setFocus();
}

void MemoEdit::onTextLink()
{
    IControlPopups *popups = IControlPopups::installed();
    if (!popups)
        return;
    // Each call builds a new popup and points m_linkPopup at it.
    Widget *popup = popups->createPopup(true);
    popup->setEngine(engine());
    m_linkPopup = popup;

    Widget *column = popups->createPanel(IControlPopups::Column);
    Widget *row = popups->createPanel(IControlPopups::Row);
    auto *caption = new Label;
    caption->set_Text(QStringLiteral("插入超链接"));
    caption->set_HAlign(10);
    // The address field is itself a MemoEdit, preset to the default address that insertlinkok
    // treats as empty.
    auto *edit = new MemoEdit;
    edit->set_Name(QStringLiteral("LinkEdit"));
    edit->set_Height(28);
    edit->set_Text(QLatin1String(kDefaultLinkAddress));
    m_linkEdit = edit;
    auto *ok = new Button;
    auto *cancel = new Button;
    connect(ok->pushButton(), SIGNAL(clicked()), this, SLOT(insertlinkok()));
    connect(cancel->pushButton(), SIGNAL(clicked()), this, SLOT(insertlinkcancel()));
    for (Control *control : { static_cast<Control *>(caption), static_cast<Control *>(edit), static_cast<Control *>(ok),
             static_cast<Control *>(cancel) })
        control->setEngine(engine());
    popups->place(row, ok);
    popups->place(row, cancel);
    popups->place(column, caption);
    popups->place(column, edit);
    popups->place(column, row);
    row->setEngine(engine());
    column->setEngine(engine());
    popups->setContent(popup, column);
    // Nothing else anchors the popup: it opens beside the memo itself.
    popups->popupBeside(popup, this);
}

void MemoEdit::onTextPic()
{
}

void MemoEdit::insertlinkok()
{
    if (!m_linkEdit)
        return;
    const QString address = m_linkEdit->get_Text().trimmed();
    // An empty address, or the preset one left unchanged, inserts nothing but still closes the
    // popup.
    if (!address.isEmpty() && address != QLatin1String(kDefaultLinkAddress)) {
        QTextCursor cursor = m_view->textCursor();
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorHref(address);
        format.setFontUnderline(true);
        format.setForeground(QColor(Qt::blue));
        // A selection becomes the link in place. Otherwise the address is inserted at the cursor
        // as its own link text.
        if (cursor.hasSelection())
            cursor.mergeCharFormat(format);
        else
            cursor.insertText(address, format);
    }
    insertlinkcancel();
}

void MemoEdit::insertlinkcancel()
{
    if (m_linkPopup && IControlPopups::installed())
        IControlPopups::installed()->hide(m_linkPopup);
}

void MemoEdit::OnanchorClicked(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void MemoEdit::onTextColor()
{
}

void MemoEdit::onTextColorChanged()
{
    IControlPopups *popups = IControlPopups::installed();
    if (!popups)
        return;
    Widget *popup = popups->createPopup(false);
    popup->setEngine(engine());
    m_palettePopup = popup;

    Widget *grid = popups->createPanel(IControlPopups::Grid);
    grid->setEngine(engine());
    int index = 0;
    // Sixteen names fill a four-column grid. For example, index 5, "Blue", goes to row 5 / 4 = 1
    // and column 5 % 4 = 1.
    for (const char *colour : kPaletteColours) {
        const QString name = QLatin1String(colour);
        const QString lower = name.toLower();
        auto *button = new Button;
        button->setEngine(engine());
        button->set_Name(name);
        button->set_Width(24);
        button->set_Height(24);
        QPushButton *push = button->pushButton();
        // Keeps the lower-case name on the button, where changeTextColor reads it back through
        // sender().
        push->setProperty("color", lower);
        push->setStyleSheet(QStringLiteral("QPushButton#%1:!hover{background-color:%2;border:0px solid #fffaff; } "
                                           "QPushButton#%1:hover{background-color:%2;border:2px solid #89eaff; }")
                                .arg(name, lower));
        connect(push, SIGNAL(clicked()), this, SLOT(changeTextColor()));
        popups->place(grid, button, index / 4, index % 4);
        ++index;
    }
    popups->setContent(popup, grid);
    // Without a tool bar (a script opened the palette) it stands at the memo.
    QWidget *anchor = m_toolBar ? static_cast<QWidget *>(m_toolBar) : m_container;
    const QRect rect = UIUtils::widgetGlobalRect(anchor);
    // The popup opens at the bottom-right corner of that anchor, in screen coordinates.
    popups->popupAt(popup, QPoint(rect.right(), rect.bottom()));
}

void MemoEdit::changeTextColor()
{
    // With no sender, as in a direct call, the name is empty. QColor is then invalid and nothing
    // is applied, though the palette still closes.
    const QString name = sender() ? sender()->property("color").toString() : QString();
    if (m_palettePopup && IControlPopups::installed())
        IControlPopups::installed()->hide(m_palettePopup);
    const QColor colour(name);
    if (!colour.isValid())
        return;
    QTextCharFormat format;
    format.setForeground(colour);
    mergeFormat(format);
    // The colour button updates here too. colorChanged does nothing without a tool bar.
    colorChanged(colour);
}

void MemoEdit::onCursorPositionChanged()
{
    if (!m_toolBar)
        return;
    const Qt::Alignment alignment = m_view->alignment();
    // Left is tested first, then centre, then right. An alignment with none of these flags, such
    // as justified, leaves the checks as they were.
    if (alignment & Qt::AlignLeft)
        m_left->setChecked(true);
    else if (alignment & Qt::AlignHCenter)
        m_centre->setChecked(true);
    else if (alignment & Qt::AlignRight)
        m_right->setChecked(true);
}

void MemoEdit::textAlign(QAction *action)
{
    if (!action)
        return;
    // Left and right carry AlignAbsolute, so they keep their side in right-to-left text instead of
    // swapping.
    if (action == m_left)
        m_view->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    else if (action == m_centre)
        m_view->setAlignment(Qt::AlignHCenter);
    else if (action == m_right)
        m_view->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
}

void MemoEdit::currentCharFormatChanged(const QTextCharFormat &format)
{
    // fontChanged uses the tool bar's boxes and actions, which exist only after buildToolBar.
    if (!m_toolBar)
        return;
    fontChanged(format.font());
    colorChanged(format.foreground().color());
}

void MemoEdit::fontChanged(const QFont &font)
{
    // findText gives -1 for a family or size that is not listed, which leaves that box blank.
    m_fontBox->setCurrentIndex(m_fontBox->findText(font.family()));
    m_sizeBox->setCurrentIndex(m_sizeBox->findText(QString::number(font.pointSize())));
    m_bold->setChecked(font.weight() > QFont::Normal);
    m_italic->setChecked(font.italic());
    m_underline->setChecked(font.underline());
}

void MemoEdit::colorChanged(const QColor &color)
{
    if (m_colour)
        m_colour->setIcon(filledIcon(color));
}

bool MemoEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Only the view's events are handled. Those of any other watched object pass through
    // untouched.
    if (watched != m_view)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The arguments object is deleted once FocusNext has been read back from it.
            auto *args = new EnterPressEventArgs(this);
            args->setEngine(engine());
            raiseEnterPress(args);
            const bool focusNext = args->get_FocusNext();
            delete args;
            // Enter is consumed only when FocusNext is set and the memo is read-only. In every
            // other case it goes on to the view without passing through the base filter.
            if (focusNext && get_IsReadOnly()) {
                focusNextControl();
                return true;
            }
            // An editable memo starts a new paragraph.
            return false;
        }
    } else if (event->type() == QEvent::Resize) {
        // Keeps the wrap width 4 pixels narrower than the view at every resize.
        set_TextWidth(m_view->width() - 4);
    }
    return TextEditBase::eventFilter(watched, event);
}
