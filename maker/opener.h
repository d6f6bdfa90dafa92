#pragma once
// The start-up choice: reopen the last project, run the new project
// wizard, or begin with the blank project.

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

class TfrmOpener : public QDialog {
    Q_OBJECT
public:
    enum { OpenLast = 0, Wizard = 1, Blank = 2 };

    explicit TfrmOpener(QWidget* parent = nullptr);

    void setCanOpenLast(bool can);
    // Without a wizard in this build its choice can't be picked and the
    // blank project is preselected.
    void setWizardAvailable(bool available);

    // The answer; any way of closing but OK leaves it at Wizard.
    int Choice = Wizard;

    QLabel* Image1;
    QRadioButton* RadioOpen;
    QRadioButton* RadioWiz;
    QRadioButton* RadioBlank;
    QPushButton* Button1;

public slots:
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
};
