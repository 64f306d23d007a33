#pragma once

#include <QLayout>
#include <QList>
#include <QStyle>

// Places its items left to right and wraps them into rows, like words in a
// paragraph. A negative spacing follows the parent's style.
class FlowLayout : public QLayout
{
public:
    FlowLayout(int margin, int hSpacing, int vSpacing);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return m_items.size(); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    void setSpacing(int spacing);
    int horizontalSpacing() const;
    int verticalSpacing() const;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Returns the height the items need in rect; moves them only when place is set.
    int doLayout(const QRect &rect, bool place) const;
    int smartSpacing(QStyle::PixelMetric metric) const;
    static int itemSpacing(QLayoutItem *item, QStyle::PixelMetric metric, int derived);

    QList<QLayoutItem *> m_items;
    int m_hSpacing;
    int m_vSpacing;
};
