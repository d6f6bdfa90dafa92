#pragma once
// The start-up choice: reopen the last project, run the new project
// wizard, or begin with the blank project.

#include <QDialog>

#include "commands/ProjectDialogs.h"

class QLabel;
class QPushButton;
class QRadioButton;

class StartupDialog : public QDialog {
    Q_OBJECT
public:
    explicit StartupDialog(QWidget* parent = nullptr);

    void setCanOpenLast(bool can);

    // The answer; any way of closing but OK leaves it at the wizard.
    StartChoice choice = StartChoice::Wizard;

    QLabel* banner;
    QRadioButton* openLastRadio;
    QRadioButton* wizardRadio;
    QRadioButton* blankRadio;
    QPushButton* okButton;

public slots:
    void confirm();

protected:
    void showEvent(QShowEvent* event) override;
};
