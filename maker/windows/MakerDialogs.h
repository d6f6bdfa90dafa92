#pragma once
// The dialogs and wizards the commands ask, as the user sees them: each is
// made for one question, shown modally over the main window, and its answer
// handed back.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "commands/ProjectDialogs.h"

class FileDialogs;
class IPrompts;
class MakerSettings;
class SoundPreview;
class WorkingFolders;

class MakerDialogs : public QObject, public IProjectDialogs {
    Q_OBJECT
public:
    // sound: the sound preview, made at its first use (opening the output
    // takes a while).
    MakerDialogs(IPrompts& prompts, FileDialogs& fileDialogs, const WorkingFolders& folders,
                 const MakerSettings& settings, std::function<SoundPreview&()> sound, QObject* parent = nullptr);

    // The window the dialogs belong to.
    void setOwner(QWidget* owner) { owner_ = owner; }
    // Help buttons show only when there is help to show.
    void setHelp(std::function<void(const QString& topic, QWidget* owner)> showTopic)
    {
        showTopic_ = std::move(showTopic);
    }

    std::optional<BackgroundChoice> chooseBackground() override;
    std::optional<QString> chooseMusic() override;
    std::optional<int> choosePhotoDelay(int current) override;
    std::optional<NewProjectAnswers> runNewProjectWizard() override;
    std::optional<QString> runCdImport() override;
    StartChoice chooseStart(bool canOpenLast) override;
    std::optional<VideoExportOptions> chooseVideoExport(const VideoShow& show) override;

private:
    IPrompts& prompts_;
    FileDialogs& fileDialogs_;
    const WorkingFolders& folders_;
    const MakerSettings& settings_;
    std::function<SoundPreview&()> sound_;
    QPointer<QWidget> owner_;
    std::function<void(const QString&, QWidget*)> showTopic_;
};
