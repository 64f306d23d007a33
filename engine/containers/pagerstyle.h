/*
 * Declares PagerStyle, a widget whose page is scaled against a 230x310 reference inside its frame
 * and whose inner area is inset from the page's top and left; every setter refits at once.
 */
#pragma once

#include "ui/widget.h"

// A frame showing a page of given proportions, sized against a reference
// page, with an inner area inset from the page's top and left.
class PagerStyle : public Widget
{
    Q_OBJECT
    Q_PROPERTY(float PagerWidth READ get_PagerWidth WRITE set_PagerWidth)
    Q_PROPERTY(float PagerHeight READ get_PagerHeight WRITE set_PagerHeight)
    Q_PROPERTY(float TopSpace READ get_TopSpace WRITE set_TopSpace)
    Q_PROPERTY(float LeftSpace READ get_LeftSpace WRITE set_LeftSpace)
public:
    PagerStyle();
    ~PagerStyle() override;

    QWidget *frameWidget() const { return m_frameWidget; }
    QWidget *pagerWidget() const { return m_pagerWidget; }
    QWidget *areaWidget() const { return m_areaWidget; }

    float get_PagerWidth() const { return m_pagerWidth; }
    void set_PagerWidth(float value);
    float get_PagerHeight() const { return m_pagerHeight; }
    void set_PagerHeight(float value);
    float get_TopSpace() const { return m_topSpace; }
    void set_TopSpace(float value);
    float get_LeftSpace() const { return m_leftSpace; }
    void set_LeftSpace(float value);

private:
    void fitPager();
    void fitArea();

    // The reference page that a page's size is measured against.
    float m_baseWidth = 230.0f;
    float m_baseHeight = 310.0f;
    // -1 means not set; fitPager waits until both are positive.
    float m_pagerWidth = -1.0f;
    float m_pagerHeight = -1.0f;
    // Pixels taken off the inner area's height and width.
    float m_topSpace = 0.0f;
    float m_leftSpace = 0.0f;
    QWidget *m_frameWidget;
    QWidget *m_pagerWidget;
    QWidget *m_areaWidget;
};
