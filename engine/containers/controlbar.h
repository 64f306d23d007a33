#pragma once

#include <QPalette>
#include <QWidget>

class QPixmap;

// The arrow bar shown beside a ScrollBarEx's slider: a click on its first
// half pages back, on its second half pages forward, and dragging it drags
// the content.
class ControlBar : public QWidget
{
    Q_OBJECT
public:
    enum Image { VNormal, VDrag, Up, Down, HNormal, HDrag, Back, Foword };

    ControlBar(Qt::Orientation orientation, QWidget *parent);
    ~ControlBar() override;

    void setImage(int index);
    int imageIndex() const { return m_imageIndex; }
    Qt::Orientation orientation() const { return m_orientation; }
    void showRestImage() { setImage(m_orientation == Qt::Vertical ? VNormal : HNormal); }

signals:
    void stepUp();
    void stepDown();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool inFirstHalf(const QPoint &local) const;
    int startAlongAxis() const;

    QPixmap *m_image;
    QPalette m_palette;
    Qt::Orientation m_orientation;
    int m_pressLeft = 0;
    int m_pressTop = 0;
    int m_sliderOffset = 0;
    int m_grabOffset = 0;
    int m_imageIndex = -1;
};
