/*
 * Sizes a page widget inside a frame in proportion to a reference page, then sizes an inner area
 * inside the page. Both page dimensions must be positive before anything is fitted; changing
 * either one refits the page and then the area, while changing an inset refits the area only.
 * Sizes are worked out from the frame's current size at the moment of the call.
 */
#include "containers/pagerstyle.h"

#include <QBoxLayout>

PagerStyle::PagerStyle()
    : m_frameWidget(new QWidget)
    , m_pagerWidget(new QWidget)
    , m_areaWidget(new QWidget)
{
    m_pagerWidget->setObjectName(QStringLiteral("pagerWidget"));
    m_areaWidget->setObjectName(QStringLiteral("areaWidget"));

    auto *frameColumn = new QVBoxLayout(m_frameWidget);
    frameColumn->setMargin(1);
    auto *frameRow = new QHBoxLayout;
    frameRow->setMargin(1);
    frameColumn->addLayout(frameRow);
    frameRow->addWidget(m_pagerWidget, 0);

    // The area sits in the page's bottom-right corner, so shrinking it opens
    // space at the top and the left.
    auto *pageRow = new QHBoxLayout(m_pagerWidget);
    pageRow->setMargin(1);
    pageRow->addStretch(0);
    auto *pageColumn = new QVBoxLayout;
    pageColumn->setMargin(1);
    pageRow->addLayout(pageColumn);
    pageColumn->addStretch(0);
    pageColumn->addWidget(m_areaWidget, 0);

    setWidget(m_frameWidget);
}

PagerStyle::~PagerStyle() = default;

void PagerStyle::set_PagerWidth(float value)
{
    m_pagerWidth = value;
    fitPager();
}

void PagerStyle::set_PagerHeight(float value)
{
    m_pagerHeight = value;
    fitPager();
}

void PagerStyle::set_TopSpace(float value)
{
    m_topSpace = value;
    fitArea();
}

void PagerStyle::set_LeftSpace(float value)
{
    m_leftSpace = value;
    fitArea();
}

void PagerStyle::fitPager()
{
    // Both dimensions start at -1, so nothing is fitted until each has been set to a positive
    // value.
    if (!(m_pagerWidth > 0) || !(m_pagerHeight > 0))
        return;
    const double frameWidth = m_frameWidget->width();
    const double frameHeight = m_frameWidget->height();
    const double baseWidth = m_baseWidth;
    const double baseHeight = m_baseHeight;
    const double pageWidth = m_pagerWidth;
    const double pageHeight = m_pagerHeight;
    int w;
    int h;
    // A page no larger than the reference scales linearly: frame 460x620, page 115x155 gives
    // 230x310. A larger page fills the frame along its longer side and keeps its proportions: a
    // 460x310 page fills the width and gets height 620 * 230 * 310 / (310 * 460) = 310.
    if (pageWidth <= baseWidth && pageHeight <= baseHeight) {
        w = int(frameWidth / baseWidth * pageWidth);
        h = int(frameHeight / baseHeight * pageHeight);
    } else if (baseWidth / baseHeight < pageWidth / pageHeight) {
        w = int(frameWidth);
        h = int(frameHeight * baseWidth * pageHeight / (baseHeight * pageWidth));
    } else {
        w = int(frameWidth * baseHeight * pageWidth / (baseWidth * pageHeight));
        h = int(frameHeight);
    }
    // Four pixels come off each side to leave room for the layout margins around the page.
    m_pagerWidget->resize(w - 4, h - 4);
    fitArea();
}

void PagerStyle::fitArea()
{
    // The area is the page less the same four pixels, less the left and top insets, so a 226x306
    // page with insets 20 and 10 leaves a 202x292 area.
    m_areaWidget->resize(
        int(m_pagerWidget->width() - 4 - double(m_leftSpace)), int(m_pagerWidget->height() - 4 - double(m_topSpace)));
}
