#pragma once

#include <QHeaderView>

// The footer row under a grid: a sum too wide for its column shows that it
// does not fit, and its whole value on hover, instead of losing digits.
class FooterView : public QHeaderView
{
    Q_OBJECT
public:
    explicit FooterView(QWidget *parent);

    // The text section logicalIndex shows at its present width.
    QString shownText(int logicalIndex) const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    bool viewportEvent(QEvent *event) override;

private:
    int textRoom(int logicalIndex, const QRect &rect) const;
};
