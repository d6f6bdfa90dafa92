#pragma once
// The album's music through our audio layer (liborvsound.so beside the viewer).

#include "Show.h"

namespace orv {

class AudioMusic : public Music {
public:
    ~AudioMusic() override { release(); }
    bool init(int device) override;
    void start(const std::string& path) override;
    void pause() override;
    void resume() override;
    void release() override;

private:
    unsigned stream_ = 0;
    bool initialised_ = false;
};

} // namespace orv
