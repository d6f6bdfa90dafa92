#pragma once
// The help viewer window: a page of the help file with Contents, Back and
// Forward; links that leave the help file open on the desktop.

#include <QString>
#include <QWidget>

class QHelpEngineCore;
class QTextBrowser;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Orvella Help";

    HelpWindow(QHelpEngineCore& engine, QWidget* owner);
    void showAddress(const QString& address);
    QString currentAddress() const;
    QString pageTitle() const;
    QTextBrowser* browser() const { return browser_; }

private:
    QHelpEngineCore& engine_;
    QTextBrowser* browser_;
    QString home_;
};
