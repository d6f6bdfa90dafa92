#pragma once
// The photo timer dialog: how long each photo stays on screen, 2000 to
// 10000 milliseconds in steps of 500.

#include <QDialog>
#include <QSpinBox>
#include <functional>

class QPushButton;

// A spin box whose text cannot be typed into; the arrows and the arrow
// keys still step it.
class StepOnlySpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit StepOnlySpinBox(QWidget* parent = nullptr);
};

class PhotoDelayDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinDelay = 2000;
    static constexpr int kMaxDelay = 10000;
    static constexpr int kStep = 500;

    explicit PhotoDelayDialog(QWidget* parent = nullptr);

    // Shows the delay; one outside the range shows as the nearest end.
    void setDelay(int delay);
    void setHelp(std::function<void(const QString& topic, QWidget* owner)> showTopic);

    // The answer.
    int chosenDelay = 3000;
    bool cancelled = true;

    StepOnlySpinBox* delaySpin;
    QPushButton* okButton;     // OK
    QPushButton* cancelButton; // Cancel
    QPushButton* helpButton;   // Help

public slots:
    void confirm();
    void cancel();
    void showHelp();

private:
    std::function<void(const QString&, QWidget*)> showTopic_;
};
