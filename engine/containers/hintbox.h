#pragma once

#include "containers/toolpanelbase.h"
#include "ui/uiutils.h"

#include <QPainterPath>

class QBitmap;
class QLabel;
class QTimer;

// The balloon that points at a control with a short text: it stays for a
// while, then fades out; hovering keeps it, any press or key closes it.
class HintBox : public ToolPanelBase, public IHintBox
{
    Q_OBJECT
    Q_INTERFACES(IHintBox)
    Q_PROPERTY(QString Text READ get_Text WRITE set_Text)
public:
    explicit HintBox(Widget *target);
    ~HintBox() override;

    QString get_Text() const;
    void set_Text(const QString &text) override;
    void setDuration(int milliseconds) override { m_duration = milliseconds; }
    void showHint() override;
    void closeHint() override;
    void initialize() override;

    double opacity() const { return m_opacity; }
    int kind() const { return m_kind; }
    // 0 below, pointer left; 1 below, pointer right; 2 above, pointer left; 3 above, pointer right.
    // The target is the rectangle pointed at, in screen coordinates; bodyBottom
    // is the bottom of the balloon's body in its window, lower for a wrapped text.
    static int chooseHintKind(const QRect &target, int labelWidth, const QRect &area, int bodyBottom = 60);
    static QPainterPath outlinePath(int kind, int labelWidth, int bodyBottom = 60);

signals:
    void signalClose();

public slots:
    bool decorateWindow() override { return true; }

private slots:
    void onAnimateTimerTimeout();
    void onHideTimerTimout();
    void initqApp();
    // The pointer coming over the balloon keeps it; leaving, it fades again.
    void followPointer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the balloon points at on the screen: the target's current cell,
    // node or item where it has one, else its whole widget. Only its left,
    // top and bottom count.
    QRect referenceRect() const;
    void setOpacity(double value);
    void watchApplication();
    // Whether the point of the screen lies on the balloon's visible shape.
    bool isOnBalloon(const QPoint &global) const;

    int m_kind = 0;
    QPainterPath m_path;
    QBitmap *m_mask = nullptr;
    QLabel *m_label;
    double m_opacity = 1.0;
    int m_duration = 1000;
    QTimer *m_fadeTimer;
    QTimer *m_waitTimer;
    QTimer *m_stayTimer;
    QTimer *m_installTimer;
    QTimer *m_hoverTimer;
    bool m_pointerOver = false;
    // Keys close it once the key that asked for it has passed.
    bool m_filterInstalled = false;
    // The application's events are watched: from the moment it shows.
    bool m_watching = false;
    // A button was down as it showed: the press that asked for it, whose
    // release may come on the balloon; and that press's time once seen.
    bool m_pressOpen = false;
    ulong m_openingPress = 0;
    // A press on the balloon was taken: its release is taken too.
    bool m_pressTaken = false;
};

// Makes the balloon for UIUtils.showHint.
Widget *createHintBox(Widget *target);
