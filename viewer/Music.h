#pragma once
// The album's background music, as the show uses it.

#include <QString>

class IMusic {
public:
    virtual ~IMusic() = default;
    // Opens output on a device (1: first real device, 0: no sound).
    virtual bool init(int device) = 0;
    // Starts the file from its beginning; nothing when it cannot be opened.
    virtual void start(const QString& path) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void release() = 0;
};

// The music through our audio layer.
class AudioLayerMusic : public IMusic {
public:
    ~AudioLayerMusic() override { release(); }
    bool init(int device) override;
    void start(const QString& path) override;
    void pause() override;
    void resume() override;
    void release() override;
    unsigned stream() const { return stream_; }

private:
    unsigned stream_ = 0;
    bool initialised_ = false;
};
