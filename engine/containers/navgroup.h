#pragma once

#include "ui/widget.h"

#include <QList>
#include <QPointer>

class NavItem;
class QGridLayout;
class QScrollArea;
class ScrollBarEx;

// Navigation items in a scrolling grid of one or more columns. Items that
// share a GroupName form an accordion; a group that does not scroll keeps its
// height equal to its items' as they open and close.
class NavGroup : public Widget
{
    Q_OBJECT
    Q_PROPERTY(int Col READ get_Col WRITE set_Col)
    Q_PROPERTY(bool IsScroll READ get_IsScroll WRITE set_IsScroll)
public:
    NavGroup();
    ~NavGroup() override;

    void initialize() override;

    QWidget *groupWidget() const { return m_groupWidget; }
    QGridLayout *groupGrid() const { return m_groupGrid; }
    QScrollArea *groupScrollArea() const { return m_groupScrollArea; }

    int get_Col() const { return m_col; }
    void set_Col(int value) { m_col = value; }
    bool get_IsScroll() const { return m_scroll; }
    void set_IsScroll(bool value);

public slots:
    void addNavItem(NavItem *value);
    QScriptValue getItem(const QString &value);
    QScriptValue getItems();
    void clear();

private slots:
    void hideSameGroupCustom();
    void raiseExpandChangeHeight(const int height);
    void raiseItemShowHeight(const int height);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeNavItem(NavItem *item);
    void applyScrollBar();
    QList<NavItem *> liveItems() const;

    int m_col = 1;
    QScrollArea *m_groupScrollArea;
    QWidget *m_groupWidget;
    QPointer<QGridLayout> m_groupGrid;
    QPointer<ScrollBarEx> m_groupScrollBar;
    QList<QPointer<NavItem>> m_items;
    bool m_scroll = true;
    bool m_groupShown = false;
    int m_placedCount = 0;
    int m_summedHeight = 0;
};
