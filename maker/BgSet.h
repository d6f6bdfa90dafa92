#pragma once
// The background dialog: a picture file and whether it is stretched or
// tiled. It only gathers the answer; the document applies it.

#include <QDialog>
#include <functional>

#include "Prompts.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

class TfrmBgSet : public QDialog {
    Q_OBJECT
public:
    // opd: the document's picture dialog; it opens in backgroundsFolder.
    TfrmBgSet(IPrompts& prompts, FileDialogSetup& opd, const QString& backgroundsFolder,
              QWidget* parent = nullptr);

    // The Help button shows only when there is help to show.
    void setHelp(std::function<void(const QString& topic, QWidget* owner)> showTopic);

    // The answer.
    QString ImageFile;
    bool Tiled = false;
    bool Cancelled = true;

    QLineEdit* EditBg;
    QPushButton* Button1; // browse
    QRadioButton* RadioStretch;
    QRadioButton* RadioTiled;
    QPushButton* Button2; // OK
    QPushButton* Button3; // Cancel
    QPushButton* Button4; // Help

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

private:
    IPrompts& prompts_;
    FileDialogSetup& opd_;
    QString backgroundsFolder_;
    std::function<void(const QString&, QWidget*)> showTopic_;
};
