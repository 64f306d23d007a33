#pragma once

#include "controls/editbase.h"

class QLabel;
class QMovie;

// Plays an animated picture file (GIF, MNG and the other movie formats).
class GifPlayer : public EditBase
{
    Q_OBJECT
public:
    GifPlayer();
    ~GifPlayer() override;

    QLabel *label() const { return m_label; }
    QMovie *movie() const { return m_movie; }

public slots:
    void play(const QString &value);

private:
    QLabel *m_label;
    QMovie *m_movie;
};
