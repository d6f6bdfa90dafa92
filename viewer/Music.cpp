/*
 * Plays background music through the `orvsound` audio layer. `init` opens output at 44100 Hz,
 * `start` plays a file as one stream, and `pause` and `resume` act on that stream. `release` frees
 * the layer only after an `init` has succeeded or `init(0)` has been called.
 */
#include "Music.h"

#include "FileIo.h"
#include "OrvSound.h"

#include <QFile>

bool AudioLayerMusic::init(int device)
{
    const bool ok = orvsound_init(device, 44100, 0, nullptr) != 0;
    // Once true, this flag stays true until `release`, even if a later `init` fails.
    initialised_ = initialised_ || ok || device == 0;
    return ok;
}

void AudioLayerMusic::start(const QString& path)
{
    if (!orv::isRegularFile(QFile::encodeName(path).toStdString()))
        return;
    stream_ = orvsound_stream_create_file(0, QFile::encodeName(path).constData(), 0, 0, 0);
    orvsound_play(stream_, 0);
}

void AudioLayerMusic::pause()
{
    orvsound_pause(stream_);
}

void AudioLayerMusic::resume()
{
    orvsound_play(stream_, 0);
}

void AudioLayerMusic::release()
{
    if (!initialised_)
        return;
    orvsound_free();
    initialised_ = false;
    stream_ = 0;
}
