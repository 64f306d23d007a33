#pragma once

#include "containers/toolpanelbase.h"

#include <QPainterPath>
#include <QTimer>

class QBitmap;
class QLabel;

// The fading tooltip that shows a control's Hint below it, at the mouse.
class HintToolTip : public ToolPanelBase, public IHintToolTip
{
    Q_OBJECT
    Q_INTERFACES(IHintToolTip)
    Q_PROPERTY(QString Text READ get_Text WRITE set_Text)
public:
    HintToolTip(Widget *target, const QString &text);
    ~HintToolTip() override;

    QString get_Text() const;
    void set_Text(const QString &text);
    void fadeIn() override;
    void fadeOut() override;
    void deleteWindowLater() override { ToolPanelBase::deleteWindowLater(); }
    void initialize() override;

    double opacity() const { return m_opacity; }
    int pointerOffset() const { return m_pointerOffset; }
    // The shift that keeps a tooltip of the label width on a desktop that wide.
    static int pointerOffsetFor(int anchorX, int labelWidth, int desktopWidth);

public slots:
    bool decorateWindow() override;

private slots:
    void onFadeTimeout();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QBitmap *m_mask = nullptr;
    QLabel *m_label;
    QPainterPath m_outline;
    QPainterPath m_maskPath;
    double m_opacity = 0.0;
    double m_step = 0.05;
    QTimer m_fadeTimer;
    bool m_fadingOut = false;
    int m_pointerOffset = 0;
    int m_anchorX = 0;
};

// Makes the tooltip for a control's Hint.
Widget *createHintToolTip(Widget *target, const QString &text);
