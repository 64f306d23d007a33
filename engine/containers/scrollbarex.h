#pragma once

#include <QScrollBar>

class ControlBar;

// The scrolling containers' scroll bar: Qt's own, plus an arrow bar that
// follows the mouse along the slider's region.
class ScrollBarEx : public QScrollBar
{
    Q_OBJECT
public:
    ScrollBarEx(Qt::Orientation orientation, QWidget *parent);

    ControlBar *controlBar() const { return m_controlBar; }

    // The slider's region along the bar; never shorter than 100 pixels.
    int sliderLength(Qt::Orientation orientation) const;
    // Start and end of that region, in the bar's own coordinates.
    QPair<int, int> sliderSpan() const;
    bool isCursorOnSlider(const QPoint &globalPos) const;
    void placeControlBar(const QPoint &globalPos);
    // Where the arrow bar starts relative to the slider region, globally.
    int sliderOffset(const QWidget *bar) const;
    // The value that puts the slider region at the arrow bar's position.
    int valueForBar(int barGlobalStart, int sliderOffsetAtPress) const;
    // The arrow bar dragged to a mouse position: moved along the whole bar.
    void dragControlBar(const QPoint &globalPos, int grabOffset, int sliderOffsetAtPress);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private slots:
    void test();
    void scrollUp();
    void scrollDown();

private:
    int length() const;
    int roomBeside() const;

    ControlBar *m_controlBar;
};
