#pragma once
// The photo timer dialog: how long each photo stays on screen, 2000 to
// 10000 milliseconds in steps of 500.

#include <QDialog>
#include <QSpinBox>
#include <functional>
#include <optional>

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

    // The delay shown when OK closed the dialog; nothing when it was left
    // any other way.
    std::optional<int> answer() const { return answer_; }

private:
    void confirm();
    void showHelp();

    std::function<void(const QString&, QWidget*)> showTopic_;
    std::optional<int> answer_;

    StepOnlySpinBox* delaySpin_;
    QPushButton* helpButton_;
};
