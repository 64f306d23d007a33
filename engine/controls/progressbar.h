#pragma once

#include "ui/widget.h"

#include <QPointer>

class QProgressBar;
class QTimer;

// A progress bar in a form, or a small window of its own while the engine
// copies files. The loop steps the bar once a second for work of unknown length.
class ProgressBar : public Widget
{
    Q_OBJECT
    Q_PROPERTY(bool IsLoop READ get_IsLoop WRITE set_IsLoop)
    Q_PROPERTY(bool IsTextVisible READ get_IsTextVisible WRITE set_IsTextVisible)
    Q_PROPERTY(int MaxValue READ get_MaxValue WRITE set_MaxValue)
    Q_PROPERTY(int StepValue READ get_StepValue WRITE set_StepValue)
    Q_PROPERTY(QString Text READ get_Text WRITE set_Text)
public:
    ProgressBar();
    ~ProgressBar() override;

    void initialize() override;
    void set_Value(const QVariant &value) override;
    QVariant get_Value() override;

    bool get_IsLoop() const { return m_loop; }
    void set_IsLoop(bool value);
    bool get_IsTextVisible() const;
    void set_IsTextVisible(bool value);
    int get_MaxValue() const;
    void set_MaxValue(int value);
    int get_StepValue() const { return m_step; }
    void set_StepValue(int value) { m_step = value; }
    QString get_Text() const;
    void set_Text(const QString &value);

    void setRange(int minimum, int maximum);
    void showBar();
    void closeBar();
    void placeAtScreenCorner(int height, int width);
    QProgressBar *bar() const;
    bool isLooping() const;

signals:
    void finish();

public slots:
    void changeValueStep();
    void valueChanged(const QString &value);

private:
    void applyLoop();

    QPointer<QProgressBar> m_bar;
    bool m_loop = false;
    int m_step = 10;
    QTimer *m_loopTimer = nullptr;
};
