/*
 * Plays the album's music through the orvsound calls. start, pause and resume all use one stream
 * handle, and release frees the layer.
 */
#include "AudioMusic.h"

#include "FileIo.h"
#include "OrvSound.h"

namespace orv {

bool AudioMusic::init(int device)
{
    const bool ok = orvsound_init(device, 44100) != 0;
    // This stays set once any init has succeeded. It is also set after a failed init of device 0,
    // so release still calls orvsound_free then.
    initialised_ = initialised_ || ok || device == 0;
    return ok;
}

void AudioMusic::start(const std::string& path)
{
    if (!isRegularFile(path))
        return;
    stream_ = orvsound_stream_create_file(0, path.c_str(), 0, 0, 0);
    orvsound_play(stream_, 0);
}

void AudioMusic::pause()
{
    orvsound_pause(stream_);
}

void AudioMusic::resume()
{
    orvsound_play(stream_, 0);
}

void AudioMusic::release()
{
    if (!initialised_)
        return;
    orvsound_free();
    initialised_ = false;
    stream_ = 0;
}

} // namespace orv
