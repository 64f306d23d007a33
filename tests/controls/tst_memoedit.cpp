/*
 * Tests the MemoEdit script control: max length, line spacing, Return handling, watermark, tool
 * bar, palette and link popups, and scrolling. buildForm puts a MemoEdit published as memo and a
 * TextEdit published as after on a fresh form, shows it, and gives memo a TextChanged handler that
 * logs 'changed'. Most tests call buildForm first; the others publish their own memo and own its
 * widget. The helpers read character styles and paragraph margins from the memo's text view
 * document or move its cursor. UrlCatcher collects the addresses QDesktopServices is asked to
 * open. cleanup destroys the form and nulls the raw pointers so no test reuses them.
 */
#include "containers/popup.h"
#include "controls/memoedit.h"
#include "controls/textedit.h"

#include "shownform.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolBar>

// Receives the addresses the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Addresses in the order they were received.
    QList<QUrl> urls;
public slots:
    // Must stay a slot named open, because setUrlHandler is given the method by name.
    void open(const QUrl &url) { urls << url; }
};

namespace {

// One letter per character: 'b' bold, 'i' italic, '-' neither.
QString styleOf(QTextDocument *document)
{
    QString styles;
    QTextCursor cursor(document);
    // characterCount includes the final paragraph separator, hence − 1.
    const int length = document->characterCount() - 1;
    // A cursor at position i reports the format of the character before it, so positions 1 to
    // length cover characters 0 to length − 1, e.g. "abcde" reads positions 1–5.
    for (int i = 1; i <= length; ++i) {
        cursor.setPosition(i);
        const QTextCharFormat format = cursor.charFormat();
        // Bold takes precedence, so bold italic text reads as 'b'.
        styles += format.fontWeight() > QFont::Normal ? QLatin1Char('b')
            : format.fontItalic()                     ? QLatin1Char('i')
                                                      : QLatin1Char('-');
    }
    return styles;
}

QList<qreal> topMargins(QTextDocument *document)
{
    // One entry per paragraph, in document order.
    QList<qreal> margins;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        margins << block.blockFormat().topMargin();
    return margins;
}

void putCursor(MemoEdit *memo, int position)
{
    // textCursor returns a copy, so the moved cursor must be set back on the view to take effect.
    QTextCursor cursor = memo->textView()->textCursor();
    cursor.setPosition(position);
    memo->textView()->setTextCursor(cursor);
}

} // namespace

class TestMemoEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void maxLengthCutsOnlyTheExcess_data();
    void maxLengthCutsOnlyTheExcess();
    void lineSpacingOnEveryParagraph();
    void lineSpacingZeroReportsOnlyTheUsersChanges();
    void returnKey_data();
    void returnKey();
    void textAndWatermark();
    void toolBarBuiltOnce();
    void styleSlotsWithoutToolBar();
    void paletteColoursWordAndCloses();
    void cursorInCentredParagraphChecksCentre();
    void linkInsertedAndOpenedByDesktop();
    void htmlTextShowsItsEnd();

private:
    void buildForm();

    ScriptFixture m_fx;
    QScopedPointer<Form> m_form;
    // Both point to controls added to m_form and are valid only while it lives.
    MemoEdit *m_memo = nullptr;
    TextEdit *m_after = nullptr;
};

void TestMemoEdit::init()
{
    m_fx.clearLog();
}

void TestMemoEdit::cleanup()
{
    m_form.reset();
    m_memo = nullptr;
    m_after = nullptr;
}

void TestMemoEdit::buildForm()
{
    m_form.reset(m_fx.newForm());
    m_memo = m_fx.publish(new MemoEdit, QStringLiteral("memo"));
    m_after = m_fx.publish(new TextEdit, QStringLiteral("after"));
    m_form->addControl(m_memo);
    m_form->addControl(m_after);
    QVERIFY(ScriptFixture::showActive(m_form.data()));
    // Attached after the form is shown; tests compare the log against 'changed' entries from this
    // handler.
    m_fx.eval(QStringLiteral("memo.add_TextChanged(memo, function(s) { log.push('changed'); });"));
}

void TestMemoEdit::maxLengthCutsOnlyTheExcess_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("styles");
    QTest::addColumn<int>("cursorAfter");

    // abc bold and de italic: already at the MaxLength of 5, so anything typed or pasted into it
    // must be dropped whole, leaving styles and cursor unchanged.
    const QString five = QStringLiteral("<b>abc</b><i>de</i>");
    QTest::newRow("typed at the end") << five << 5 << "f"
                                      << "abcde"
                                      << "bbbii" << 5;
    QTest::newRow("typed in the middle") << five << 2 << "X"
                                         << "abcde"
                                         << "bbbii" << 2;
    QTest::newRow("pasted in the middle") << five << 1 << "XYZ"
                                          << "abcde"
                                          << "bbbii" << 1;
    // Three characters leave room for two of the paste, giving abcXY with the cursor at 5, and the
    // new characters take the italic of the c before them.
    QTest::newRow("some of a paste fits") << QStringLiteral("<b>ab</b><i>c</i>") << 3 << "XYZ"
                                          << "abcXY"
                                          << "bbiii" << 5;
    // A cursor of −1 means nothing is typed; the eight assigned characters are cut to the first
    // five, keeping their styles.
    QTest::newRow("assigned longer") << QStringLiteral("<b>abc</b><i>defgh</i>") << -1 << ""
                                     << "abcde"
                                     << "bbbii" << 5;
}

void TestMemoEdit::maxLengthCutsOnlyTheExcess()
{
    QFETCH(QString, html);
    QFETCH(int, cursor);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, styles);
    QFETCH(int, cursorAfter);

    buildForm();
    m_memo->set_MaxLength(5);
    m_memo->set_HtmlText(html);
    if (cursor >= 0) {
        m_memo->textView()->setFocus();
        putCursor(m_memo, cursor);
        // A single character is typed as a key press, while longer strings go through insertText,
        // as a paste would.
        if (typed.size() == 1)
            QTest::keyClicks(m_memo->textView(), typed);
        else
            m_memo->insertText(typed);
    }
    QCOMPARE(m_memo->get_Text(), text);
    QCOMPARE(styleOf(m_memo->textView()->document()), styles);
    QCOMPARE(m_memo->textView()->textCursor().position(), cursorAfter);
}

void TestMemoEdit::lineSpacingOnEveryParagraph()
{
    buildForm();
    // Before the memo is shown the value waits for the next change of the text.
    auto *early = m_fx.publish(new MemoEdit, QStringLiteral("early"));
    const QScopedPointer<QWidget> earlyWidget(early->widget());
    early->set_Text(QStringLiteral("a\nb"));
    early->set_LineSpacing(4);
    // Until the text changes, both paragraphs keep a top margin of 1; the insertText below then
    // applies 4 to each.
    QCOMPARE(topMargins(early->textView()->document()), (QList<qreal> { 1, 1 }));
    early->insertText(QStringLiteral("c"));
    QCOMPARE(topMargins(early->textView()->document()), (QList<qreal> { 4, 4 }));

    m_memo->set_Text(QStringLiteral("one\ntwo\nthree"));
    QCOMPARE(topMargins(m_memo->textView()->document()), (QList<qreal> { 1, 1, 1 }));
    m_memo->set_LineSpacing(6);
    // On the shown memo the new spacing reaches every paragraph at once.
    QCOMPARE(topMargins(m_memo->textView()->document()), (QList<qreal> { 6, 6, 6 }));

    m_memo->textView()->setFocus();
    m_memo->textView()->moveCursor(QTextCursor::End);
    // A paragraph started by Return inherits the same margin.
    QTest::keyClick(m_memo->textView(), Qt::Key_Return);
    QTest::keyClicks(m_memo->textView(), QStringLiteral("four"));
    QCOMPARE(m_memo->get_Text(), QStringLiteral("one\ntwo\nthree\nfour"));
    QCOMPARE(topMargins(m_memo->textView()->document()), (QList<qreal> { 6, 6, 6, 6 }));
    QCOMPARE(m_memo->get_LineSpacing(), 6);
}

void TestMemoEdit::lineSpacingZeroReportsOnlyTheUsersChanges()
{
    buildForm();
    m_fx.eval(QStringLiteral("memo.LineSpacing = 0; memo.Text = 'plain\\ntext';"));
    // Setting LineSpacing and Text from the script logs nothing; only typing and insertText log
    // 'changed'.
    QCOMPARE(m_fx.log(), QStringList());
    QCOMPARE(m_fx.eval(QStringLiteral("memo.Text")).toString(), QStringLiteral("plain\ntext"));

    m_memo->textView()->setFocus();
    QTest::keyClick(m_memo->textView(), Qt::Key_X);
    QCOMPARE(m_fx.log(), QStringList { "changed" });
    m_fx.clearLog();
    m_fx.eval(QStringLiteral("memo.insertText('y');"));
    QCOMPARE(m_fx.log(), QStringList { "changed" });
}

void TestMemoEdit::returnKey_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("keepFocus");
    QTest::addColumn<int>("paragraphs");
    QTest::addColumn<QString>("focused");

    // In a read-only memo Return runs EnterPress, and FocusNext decides whether focus moves on to
    // after; an editable memo adds a paragraph and keeps focus even though its handler leaves
    // FocusNext true.
    QTest::newRow("read-only moves on") << true << false << 1 << "after";
    QTest::newRow("read-only kept by handler") << true << true << 1 << "memo";
    QTest::newRow("editable starts a paragraph") << false << false << 2 << "memo";
}

void TestMemoEdit::returnKey()
{
    QFETCH(bool, readOnly);
    QFETCH(bool, keepFocus);
    QFETCH(int, paragraphs);
    QFETCH(QString, focused);

    buildForm();
    m_memo->set_Text(QStringLiteral("line"));
    m_memo->set_IsReadOnly(readOnly);
    // The argument is inserted as a script literal, so FocusNext becomes false when the row keeps
    // focus.
    m_fx.eval(QStringLiteral("memo.add_EnterPress(memo, function(s, e) { log.push('enter'); e.FocusNext = !%1; });"
                             "memo.add_KeyPress(memo, function(s, e) { log.push('keypress'); });")
                  .arg(keepFocus ? "true" : "false"));
    // Clears whatever the setup logged so the first entry must come from the Return key.
    m_fx.clearLog();
    m_memo->textView()->setFocus();
    QTRY_VERIFY(m_memo->textView()->hasFocus());
    m_memo->textView()->moveCursor(QTextCursor::End);
    QTest::keyClick(m_memo->textView(), Qt::Key_Return);

    QCOMPARE(m_fx.log().first(), QStringLiteral("enter"));
    // The KeyPress handler must never see the Return.
    QVERIFY(!m_fx.log().contains(QStringLiteral("keypress")));
    QCOMPARE(m_memo->textView()->document()->blockCount(), paragraphs);
    const Widget *control = ControlUserData::controlOf(QApplication::focusWidget());
    // If the focused widget maps to no control but is the memo's text view, the memo counts as
    // focused.
    if (!control && QApplication::focusWidget() == m_memo->textView())
        control = m_memo;
    QVERIFY(control);
    QCOMPARE(control->get_Name(), focused);
}

void TestMemoEdit::textAndWatermark()
{
    buildForm();
    // Focus is moved to after first, so the memo is unfocused when its watermark is set.
    m_after->lineEdit()->setFocus();
    QTRY_VERIFY(m_after->lineEdit()->hasFocus());
    m_fx.eval(QStringLiteral("memo.Watermark = '备注';"));
    QCOMPARE(m_memo->textView()->toPlainText(), QStringLiteral("备注"));
    // While only the watermark shows, Text, HtmlText and Value all read empty, joining to "||".
    QCOMPARE(m_fx.eval(QStringLiteral("memo.Text + '|' + memo.HtmlText + '|' + memo.Value")).toString(),
        QStringLiteral("||"));
    // A text the script writes while the hint shows is the memo's text.
    m_fx.eval(QStringLiteral("memo.Text = 'note';"));
    QCOMPARE(m_fx.eval(QStringLiteral("memo.Value")).toString(), QStringLiteral("note"));
    m_fx.eval(QStringLiteral("memo.Value = 42;"));
    // A number assigned to Value is shown as its text.
    QCOMPARE(m_memo->textView()->toPlainText(), QStringLiteral("42"));
}

void TestMemoEdit::toolBarBuiltOnce()
{
    auto *memo = m_fx.publish(new MemoEdit, QStringLiteral("memo"));
    const QScopedPointer<QWidget> widget(memo->widget());
    widget->show();
    // No strip exists until Tools is first turned on.
    QVERIFY(!memo->toolStrip());
    memo->set_IsTransparentBg(false);
    memo->set_Tools(true);
    QWidget *strip = memo->toolStrip();
    QVERIFY(strip);
    QVERIFY(strip->isVisible());
    memo->set_Tools(false);
    QVERIFY(!strip->isVisible());
    memo->set_Tools(true);
    // Turning Tools off and on again reuses the same strip instead of building another, which the
    // single QToolBar below confirms.
    QCOMPARE(memo->toolStrip(), strip);
    QVERIFY(strip->isVisible());
    QCOMPARE(widget->findChildren<QToolBar *>().size(), 1);
    QCOMPARE(strip->styleSheet(), QStringLiteral("background-color:#9A9A9A;"));
    QCOMPARE(strip->height(), 34);
    auto *sizes = memo->toolBar()->findChildren<QComboBox *>().last();
    // The last combo box on the tool bar is the size list.
    QCOMPARE(sizes->currentText(), QStringLiteral("48"));
}

void TestMemoEdit::styleSlotsWithoutToolBar()
{
    buildForm();
    m_memo->set_Text(QStringLiteral("hello world"));
    putCursor(m_memo, 2);
    // With no tool bar to read, each call switches the style at the cursor.
    m_fx.eval(QStringLiteral("memo.onTextBold(); memo.onTextItalic();"));
    QCOMPARE(styleOf(m_memo->textView()->document()), QStringLiteral("bbbbb------"));
    QTextCursor cursor(m_memo->textView()->document());
    cursor.setPosition(3);
    QVERIFY(cursor.charFormat().fontItalic());
    m_fx.eval(QStringLiteral("memo.onTextBold();"));
    // A second onTextBold switches bold off, leaving the italic.
    QCOMPARE(styleOf(m_memo->textView()->document()), QStringLiteral("iiiii------"));
    // A script may open the palette without a tool bar; it stands at the memo.
    m_fx.eval(QStringLiteral("memo.onTextColorChanged();"));
    QVERIFY(qobject_cast<Popup *>(m_memo->palettePopup()));
    qobject_cast<Popup *>(m_memo->palettePopup())->hide();
    // QTRY because the popup is cleared only after its hide is processed.
    QTRY_VERIFY(!m_memo->palettePopup());
}

void TestMemoEdit::paletteColoursWordAndCloses()
{
    buildForm();
    m_memo->set_Tools(true);
    m_memo->set_Text(QStringLiteral("hello world"));
    putCursor(m_memo, 1);
    // The colour action is the last one on the tool bar.
    QAction *colourAction = m_memo->toolBar()->actions().last();
    colourAction->trigger();
    auto *palette = qobject_cast<Popup *>(m_memo->palettePopup());
    QVERIFY(palette);
    QVERIFY(palette->frame());
    // The palette offers 16 colour buttons, each named after its colour with a capital letter and
    // carrying it in lower case as the color property.
    QCOMPARE(palette->frame()->findChildren<QPushButton *>().size(), 16);
    auto *button = palette->frame()->findChild<QPushButton *>(QStringLiteral("Dodgerblue"));
    QVERIFY(button);
    QCOMPARE(button->property("color").toString(), QStringLiteral("dodgerblue"));
    QVERIFY(button->styleSheet().startsWith(
        QStringLiteral("QPushButton#Dodgerblue:!hover{background-color:dodgerblue;border:0px solid #fffaff; }")));
    button->click();

    QTextCursor cursor(m_memo->textView()->document());
    // The cursor was at 1 in "hello", so the whole word is coloured: position 3 is inside it,
    // while position 9 in "world" keeps its colour.
    cursor.setPosition(3);
    QCOMPARE(cursor.charFormat().foreground().color(), QColor("dodgerblue"));
    cursor.setPosition(9);
    QVERIFY(cursor.charFormat().foreground().color() != QColor("dodgerblue"));
    QTRY_VERIFY(!m_memo->palettePopup());
    // The action's icon is repainted in the chosen colour.
    QCOMPARE(colourAction->icon().pixmap(20, 20).toImage().pixelColor(10, 10), QColor("dodgerblue"));
}

void TestMemoEdit::cursorInCentredParagraphChecksCentre()
{
    buildForm();
    m_memo->set_Tools(true);
    // With each paragraph separator taking one position, "left" spans 0–4, "middle" 5–11 and
    // "right" 12–17, so positions 7, 14 and 1 land in the centred, right and left paragraphs.
    m_memo->set_HtmlText(QStringLiteral("<p>left</p><p align=\"center\">middle</p><p align=\"right\">right</p>"));
    const QList<QAction *> actions = m_memo->toolBar()->actions();
    // The three alignment actions sit just before the colour action, fourth, third and second from
    // the end.
    QAction *left = actions.at(actions.size() - 4);
    QAction *centre = actions.at(actions.size() - 3);
    QAction *right = actions.at(actions.size() - 2);
    putCursor(m_memo, 7);
    QVERIFY(centre->isChecked());
    putCursor(m_memo, 14);
    QVERIFY(right->isChecked());
    putCursor(m_memo, 1);
    QVERIFY(left->isChecked());
    // The group's action aligns the paragraph at the cursor.
    right->trigger();
    QCOMPARE(m_memo->textView()->alignment(), Qt::AlignRight | Qt::AlignAbsolute);
}

void TestMemoEdit::linkInsertedAndOpenedByDesktop()
{
    UrlCatcher catcher;
    // http links now go to catcher.open instead of the system browser, until the handler is unset
    // at the end.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    buildForm();
    m_memo->set_Text(QStringLiteral("see "));
    m_memo->textView()->moveCursor(QTextCursor::End);
    // Nothing anchors the popup but the memo itself; it must still open.
    m_fx.eval(QStringLiteral("memo.onTextLink();"));
    auto *popup = qobject_cast<Popup *>(m_memo->linkPopup());
    QVERIFY(popup);
    QVERIFY(popup->frame());
    auto *linkEdit = qobject_cast<MemoEdit *>(
        ControlUserData::controlOf(popup->frame()->findChild<QWidget *>(QStringLiteral("LinkEdit"))));
    QVERIFY(linkEdit);
    // The popup's LinkEdit field is itself a MemoEdit, prefilled with the scheme.
    QCOMPARE(linkEdit->get_Text(), QStringLiteral("http://"));
    linkEdit->set_Text(QStringLiteral("http://example.com/shop"));
    // Confirming inserts the address as linked text at the cursor and closes the popup.
    m_fx.eval(QStringLiteral("memo.insertlinkok();"));
    QTRY_VERIFY(!m_memo->linkPopup());
    QCOMPARE(m_memo->get_Text(), QStringLiteral("see http://example.com/shop"));
    QVERIFY(m_memo->get_HtmlText().contains(QStringLiteral("href=\"http://example.com/shop\"")));

    // Clicked in a read-only memo, the link goes to the desktop.
    m_memo->set_IsReadOnly(true);
    QTextCursor cursor(m_memo->textView()->document());
    // The link begins at 4, after "see ", so position 10 lies inside it.
    cursor.setPosition(10);
    const QPoint at = m_memo->textView()->cursorRect(cursor).center();
    QTest::mouseClick(m_memo->textView()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTRY_COMPARE(catcher.urls, QList<QUrl> { QUrl(QStringLiteral("http://example.com/shop")) });
    // Following the link leaves the memo's text unchanged.
    QCOMPARE(m_memo->get_Text(), QStringLiteral("see http://example.com/shop"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void TestMemoEdit::htmlTextShowsItsEnd()
{
    buildForm();
    m_memo->set_Height(80);
    QStringList lines;
    // Sixty paragraphs in an 80-high memo are more than fit, so the bar gets a range to scroll.
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("<p>line %1</p>").arg(i);
    m_memo->set_HtmlText(lines.join(QString()));
    QScrollBar *bar = m_memo->textView()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // After the HTML is set, the view is expected at the bottom, showing the last lines.
    QCOMPARE(bar->value(), bar->maximum());
}

QTEST_MAIN(TestMemoEdit)
#include "tst_memoedit.moc"
