#include "controls/gifplayer.h"

#include "controls/label.h"

#include <QLabel>
#include <QMovie>

GifPlayer::GifPlayer()
    : m_label(newLabel())
    // Owned by the control, which the label owns: it goes with the label.
    , m_movie(new QMovie(this))
{
    m_label->setMovie(m_movie);
    setWidget(m_label);
}

GifPlayer::~GifPlayer() = default;

void GifPlayer::play(const QString &value)
{
    if (m_movie->state() == QMovie::Running)
        m_movie->stop();
    m_movie->setFileName(value);
    m_movie->start();
}
