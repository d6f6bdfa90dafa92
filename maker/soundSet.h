#pragma once
// "Set Background Music": the user picks the album's music file and may
// listen to it first on a chosen device. It only gathers the answer; the
// document takes the file. Previews belong to the sound manager.

#include <QDialog>
#include <functional>

#include "Prompts.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class TSndMgr;

class TfrmSoundSet : public QDialog {
    Q_OBJECT
public:
    // owd: the document's music dialog.
    TfrmSoundSet(TSndMgr& sndMgr, IPrompts& prompts, FileDialogSetup& owd, QWidget* parent = nullptr);

    // The Help button shows only when there is help to show.
    void setHelp(std::function<void(const QString& topic, QWidget* owner)> showTopic);

    // The answer: SoundFile names an existing file when Cancelled is false.
    QString SoundFile;
    bool Cancelled = true;

    QLineEdit* EditWav;
    QPushButton* Button1; // browse
    QComboBox* ComboDevices;
    QPushButton* ButPreview;
    QPushButton* Button2; // OK
    QPushButton* Button3; // Cancel
    QPushButton* Button4; // Help

public slots:
    void Button1Click();
    void ButPreviewClick();
    void ComboDevicesChange(int index);
    void Button2Click();
    void Button3Click();
    void Button4Click();

    // Every way of closing ends here: the preview stops.
    void done(int result) override;

private:
    TSndMgr& snd_;
    IPrompts& prompts_;
    FileDialogSetup& owd_;
    std::function<void(const QString&, QWidget*)> showTopic_;
};
