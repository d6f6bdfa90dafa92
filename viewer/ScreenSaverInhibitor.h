#pragma once
// Keeps the desktop's screen saver from starting while the album plays.

#include <QString>

class ScreenSaverInhibitor {
public:
    explicit ScreenSaverInhibitor(const QString& reason);
    ~ScreenSaverInhibitor();
    bool active() const { return cookie_ != 0; }

private:
    unsigned cookie_ = 0;
};
