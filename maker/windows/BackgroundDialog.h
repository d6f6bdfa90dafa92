#pragma once
// The background dialog: a picture file and whether it is stretched or
// tiled. It only gathers the answer; the document applies it.

#include <QDialog>
#include <functional>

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

    // The answer.
    QString pictureFile;
    bool tiled = false;
    bool cancelled = true;

    QLineEdit* pictureEdit;
    QPushButton* browseButton; // browse
    QRadioButton* stretchRadio;
    QRadioButton* tiledRadio;
    QPushButton* okButton;     // OK
    QPushButton* cancelButton; // Cancel
    QPushButton* helpButton;   // Help

public slots:
    void browse();
    void confirm();
    void cancel();
    void showHelp();

private:
    IPrompts& prompts_;
    FileDialogSetup& pictures_;
    QString backgroundsFolder_;
    std::function<void(const QString&, QWidget*)> showTopic_;
};
