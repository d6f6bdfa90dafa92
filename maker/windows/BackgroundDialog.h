#pragma once
// The background dialog: a picture file and whether it is stretched or
// tiled. It only gathers the answer; the document applies it.

#include <QDialog>
#include <functional>
#include <optional>

#include "commands/ProjectDialogs.h"

#include "platform/Prompts.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

class BackgroundDialog : public QDialog {
    Q_OBJECT
public:
    // pictures: the document's picture dialog; it opens in backgroundsFolder.
    BackgroundDialog(IPrompts& prompts, FileDialogSetup& pictures, const QString& backgroundsFolder,
                     QWidget* parent = nullptr);

    // The Help button shows only when there is help to show.
    void setHelp(std::function<void(const QString& topic, QWidget* owner)> showTopic);

    // The picture and its layout when OK closed the dialog; nothing when it
    // was left any other way.
    std::optional<BackgroundChoice> answer() const { return answer_; }

private:
    void browse();
    void confirm();
    void showHelp();

    IPrompts& prompts_;
    FileDialogSetup& pictures_;
    QString backgroundsFolder_;
    std::function<void(const QString&, QWidget*)> showTopic_;
    QString pictureFile_;
    std::optional<BackgroundChoice> answer_;

    QLineEdit* pictureEdit_;
    QRadioButton* tiledRadio_;
    QPushButton* helpButton_;
};
