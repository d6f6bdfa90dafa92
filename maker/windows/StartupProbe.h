#pragma once
// For the start-up benchmark: once the main window and the start-up choice
// have both painted, "painted" is printed and the maker ends as if Blank
// were chosen and the window closed.

#include <QObject>

class QWidget;

class StartupProbe : public QObject {
public:
    explicit StartupProbe(QWidget* mainWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* mainWindow_;
    QWidget* startupDialog_ = nullptr;
    bool mainPainted_ = false, done_ = false;
};
