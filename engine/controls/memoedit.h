/*
 * Declares MemoEdit. Its Q_PROPERTY list is what scripts read and write. The public slots serve as
 * signal targets for the text view, tool bar and popups, and as calls a script can make. The popup
 * and strip pointers are QPointers, which read null once the widget they track is destroyed.
 */
#pragma once

#include "controls/texteditbase.h"

#include <QPointer>
#include <QTextCharFormat>

class QAction;
class QActionGroup;
class QComboBox;
class QFontComboBox;
class QTextBrowser;
class QToolBar;
class QUrl;
class QVBoxLayout;

// The multi-line rich-text editor, with an optional formatting tool bar. It
// gives every paragraph its own top margin (LineSpacing) after each change.
class MemoEdit : public TextEditBase
{
    Q_OBJECT
    Q_PROPERTY(int TextWidth READ get_TextWidth WRITE set_TextWidth)
    Q_PROPERTY(int FontSize READ get_FontSize WRITE set_FontSize)
    Q_PROPERTY(int LineSpacing READ get_LineSpacing WRITE set_LineSpacing)
    Q_PROPERTY(bool AllowRichText READ get_AllowRichText WRITE set_AllowRichText)
    Q_PROPERTY(QVariant Font READ get_Font WRITE set_Font)
    Q_PROPERTY(QString HtmlText READ get_HtmlText WRITE set_HtmlText)
    Q_PROPERTY(bool Tools READ get_Tools WRITE set_Tools)
    Q_PROPERTY(bool IsTransparentBg READ get_IsTransparentBg WRITE set_IsTransparentBg)
public:
    MemoEdit();
    ~MemoEdit() override;

    void initialize() override;
    void set_Value(const QVariant &value) override;
    QVariant get_Value() override;
    QVariant committedValue() override;
    QString get_Text() override;
    void set_Text(const QString &text) override;
    void set_IsReadOnly(bool value) override;

    int get_TextWidth() const { return m_textWidth; }
    void set_TextWidth(int value);
    int get_FontSize() const;
    void set_FontSize(int value);
    int get_LineSpacing() const { return m_lineSpacing; }
    void set_LineSpacing(int value);
    bool get_AllowRichText() const;
    void set_AllowRichText(bool value);
    QVariant get_Font() const;
    void set_Font(const QVariant &value);
    QString get_HtmlText();
    void set_HtmlText(const QString &value);
    bool get_Tools() const { return m_tools; }
    void set_Tools(bool value);
    bool get_IsTransparentBg() const { return m_transparentBg; }
    void set_IsTransparentBg(bool value) { m_transparentBg = value; }

    QTextBrowser *textView() const { return m_view; }
    QWidget *toolStrip() const { return m_strip; }
    QToolBar *toolBar() const { return m_toolBar; }
    Widget *palettePopup() const { return m_palettePopup; }
    Widget *linkPopup() const { return m_linkPopup; }

    using QObject::setProperty;

public slots:
    // The using declaration keeps QObject's setProperty(const char *, ...) callable beside this
    // slot, which would otherwise hide it. This slot sets the property on the text view.
    void setProperty(const QString &name, const QVariant &value);
    void insertText(const QString &text);
    void clearFocus();
    void checkMaxLength();
    void raiseTextChanged();
    void onTextBold();
    void onTextItalic();
    void onTextUnderline();
    void onTextStrikethrough();
    void onTextLeft();
    void onTextRight();
    void onTextMiddle();
    void ontextFontChanged(const QString &family);
    void ontextSizeChanged(const QString &size);
    void onTextLink();
    void onTextPic();
    void insertlinkok();
    void insertlinkcancel();
    void OnanchorClicked(const QUrl &url);
    void onTextColor();
    void onTextColorChanged();
    void changeTextColor();
    void onCursorPositionChanged();
    void textAlign(QAction *action);
    void currentCharFormatChanged(const QTextCharFormat &format);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyLineSpacing();
    void mergeFormat(const QTextCharFormat &format);
    void buildToolBar();
    void fontChanged(const QFont &font);
    void colorChanged(const QColor &color);
    // Whether the tool bar's action (or, without a tool bar, the text at the
    // cursor) asks for the style to be switched on.
    bool styleWanted(QAction *action, bool currentlyOn);

    QWidget *m_container;
    QTextBrowser *m_view;
    // Because this is a QPointer, set_Tools sees null if the strip is destroyed and builds a new
    // one.
    QPointer<QWidget> m_strip;
    // False only between a script's text write and the textChanged it causes.
    bool m_report = true;
    // Stays -1 until set. The constructor does not pass it to the document.
    int m_textWidth = -1;
    // The top margin that applyLineSpacing gives every paragraph.
    int m_lineSpacing = 1;
    bool m_tools = false;
    // Decides the size box's starting value and whether the strip gets a grey background. It is
    // read only when the tool bar is built.
    bool m_transparentBg = true;
    // Persists between strikethrough toggles. Only its strike-out state is ever set.
    QTextCharFormat m_strikeFormat;
    QPointer<Widget> m_linkPopup;
    // The link popup's address field. insertlinkok does nothing once it is gone.
    QPointer<MemoEdit> m_linkEdit;
    QVBoxLayout *m_layout;
    QPointer<Widget> m_palettePopup;
    // Null until buildToolBar runs. Several slots test it before touching the tool bar's controls.
    QToolBar *m_toolBar = nullptr;
    QFontComboBox *m_fontBox = nullptr;
    QComboBox *m_sizeBox = nullptr;
    QAction *m_bold = nullptr;
    QAction *m_italic = nullptr;
    QAction *m_underline = nullptr;
    QAction *m_left = nullptr;
    QAction *m_centre = nullptr;
    QAction *m_right = nullptr;
    QAction *m_colour = nullptr;
};
