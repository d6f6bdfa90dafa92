#pragma once
// The small modal dialogs the document asks for an answer: background
// picture and layout, background music, photo delay. The main window
// provides the real ones; tests answer from a script.

#include <QString>
#include <optional>

struct BackgroundChoice {
    QString picture;
    bool tiled = false;
};

class IProjectDialogs {
public:
    virtual ~IProjectDialogs() = default;
    virtual std::optional<BackgroundChoice> chooseBackground() = 0;
    virtual std::optional<QString> chooseBgSound() = 0;
    virtual std::optional<int> choosePhotoDelay(int current) = 0;
};
