#pragma once
// Stand-ins for what the show core asks of its platform, for tests that
// drive Show or Player without a window: a clock the test moves by hand,
// music that records its calls, a picture that is only a size.

#include <QString>
#include <QStringList>

#include "Show.h"

namespace ShowFakes {

class Clock : public orv::Clock {
public:
    int64_t now = 1000;
    int64_t nowMs() const override { return now; }
};

class Music : public orv::Music {
public:
    QStringList calls;
    bool initResult = true; // a sound device is there
    bool init(int device) override
    {
        calls << QString("init %1").arg(device);
        return initResult || device == 0;
    }
    void start(const std::string& path) override { calls << "start " + QString::fromStdString(path); }
    void pause() override { calls << "pause"; }
    void resume() override { calls << "resume"; }
    void release() override { calls << "release"; }
};

class SizedPicture : public orv::Picture {
public:
    explicit SizedPicture(orv::Size s) : s_(s) { }
    orv::Size size() const override { return s_; }

private:
    orv::Size s_;
};

} // namespace ShowFakes
