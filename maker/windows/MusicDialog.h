#pragma once
// "Set Background Music": the user picks the album's music file and may
// listen to it first on a chosen device. It only gathers the answer; the
// document takes the file. Previews belong to the sound preview.

#include <QDialog>
#include <functional>
#include <optional>

#include "platform/Prompts.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class SoundPreview;

class MusicDialog : public QDialog {
    Q_OBJECT
public:
    // musicDialog: the document's music dialog.
    MusicDialog(SoundPreview& sound, IPrompts& prompts, FileDialogSetup& musicDialog, QWidget* parent = nullptr);

    // The Help button shows only when there is help to show.
    void setHelp(std::function<void(const QString& topic, QWidget* owner)> showTopic);

    // The music file, there when OK closed the dialog; nothing when it was
    // left any other way.
    std::optional<QString> answer() const { return answer_; }

    // Every way of closing ends here: the preview stops.
    void done(int result) override;

private:
    void browse();
    void togglePreview();
    void chooseDevice(int index);
    void confirm();
    void showHelp();

    SoundPreview& sound_;
    IPrompts& prompts_;
    FileDialogSetup& musicDialog_;
    std::function<void(const QString&, QWidget*)> showTopic_;
    QString musicFile_;
    std::optional<QString> answer_;

    QLineEdit* musicEdit_;
    QPushButton* playButton_;
    QPushButton* helpButton_;
};
