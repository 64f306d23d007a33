/*
 * Declares NavItem, a collapsible navigation entry whose title and content are panels filled by
 * script, together with the height signals NavGroup uses to size itself and the state that tracks
 * which parts exist and which controls they hold.
 */
#pragma once

#include "ui/widget.h"

#include <QPointer>

class HPanel;
class PanelBase;
class QScrollArea;
class QVBoxLayout;
class ScrollBarEx;

// A collapsible navigation entry: a title strip that the script supplies
// above a content area that opens and closes. A click on the title raises
// OnClick; opening and closing are the script's (or the group's) decision.
class NavItem : public Widget
{
    Q_OBJECT
    Q_PROPERTY(int TitleHeight READ get_TitleHeight WRITE set_TitleHeight)
    Q_PROPERTY(int TitleWidth READ get_TitleWidth WRITE set_TitleWidth)
    Q_PROPERTY(int MaxContentHeight READ get_MaxContentHeight WRITE set_MaxContentHeight)
    Q_PROPERTY(int ContentHeight READ get_ContentHeight WRITE set_ContentHeight)
    Q_PROPERTY(bool IsExpanded READ get_IsExpanded WRITE set_IsExpanded)
    Q_PROPERTY(bool IsVisibleTitle READ get_IsVisibleTitle WRITE set_IsVisibleTitle)
    Q_PROPERTY(QString GroupName READ get_GroupName WRITE set_GroupName)
public:
    NavItem();
    ~NavItem() override;

    void initialize() override;

    QWidget *rootWidget() const { return m_rootWidget; }
    QWidget *titleWidget() const { return m_titleWidget; }
    QScrollArea *contentArea() const;
    bool hasContent() const { return m_hasContent; }

    int get_TitleHeight() const { return m_titleHeight; }
    // Only stored; the title strip takes the new height in buildTitle or resizeRoot.
    void set_TitleHeight(int value) { m_titleHeight = value; }
    int get_TitleWidth() const { return m_titleWidth; }
    void set_TitleWidth(int value);
    int get_MaxContentHeight() const { return m_maxContentHeight; }
    // Only stored; initialize() copies it onto the content area.
    void set_MaxContentHeight(int value) { m_maxContentHeight = value; }
    int get_ContentHeight() const;
    void set_ContentHeight(int value);
    bool get_IsExpanded() const { return m_expanded; }
    void set_IsExpanded(bool value);
    bool get_IsVisibleTitle() const { return m_visibleTitle; }
    // Only stored; initialize() shows or hides the title through applyVisibleTitle.
    void set_IsVisibleTitle(bool value) { m_visibleTitle = value; }
    QString get_GroupName() const { return m_groupName; }
    void set_GroupName(const QString &value) { m_groupName = value; }

signals:
    void expanded();
    // The signed change in the item's height: positive on opening, negative on closing or removing
    // open content.
    void expandChangeHeight(const int height);
    // The root widget's height plus 8, sent on each Show.
    void showHeight(const int height);

public slots:
    void addTitle(PanelBase *value);
    void addContent(const QScriptValue &value);
    QScriptValue getControl(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTitle();
    void buildContent();
    bool attachContent();
    void removeContent();
    void collectControls();
    void collectFrom(ControlCollection *controls, ControlCollection *target);
    void applyTitle();
    void applyContent();
    void applyVisibleTitle();
    void applyExpanded();
    void resizeRoot();
    void contentResized();
    void forgetControl(QObject *object);

    // Its fixed height is kept at title plus open content.
    QWidget *m_rootWidget;
    // Null until the first addTitle.
    QPointer<QWidget> m_titleWidget;
    QPointer<QWidget> m_contentWidget;
    // Null until content is added, and cleared again as soon as the content is removed.
    QPointer<QScrollArea> m_contentArea;
    QPointer<ScrollBarEx> m_contentScrollBar;
    QVBoxLayout *m_rootLayout;
    QPointer<QVBoxLayout> m_titleLayout;
    QPointer<QVBoxLayout> m_contentLayout;
    QPointer<HPanel> m_titlePanel;
    QPointer<HPanel> m_contentPanel;
    // Created in the constructor and never null; getControl searches it.
    ControlCollection *m_allControls;
    // The title and content lists are null until their part is built; the content list is deleted
    // with the content.
    ControlCollection *m_titleControls = nullptr;
    ControlCollection *m_contentControls = nullptr;
    // The script value last given to addContent, kept so attachContent can read it.
    QScriptValue m_contentValue;
    QString m_groupName = QLatin1String("");
    bool m_expanded = false;
    // True while the collected lists match the panels; addTitle and addContent reset it.
    bool m_controlsCollected = false;
    bool m_visibleTitle = true;
    bool m_hasContent = false;
    bool m_hasTitle = false;
    // Upper limit on the content area's height.
    int m_maxContentHeight = 5000;
    int m_contentHeight = 50;
    int m_titleHeight = 30;
    // -1 leaves the widths free; any other value fixes the root, title and content widths.
    int m_titleWidth = -1;
};
