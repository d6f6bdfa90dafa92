#pragma once
// The About box: the program's name, its version, the web address and the
// credits.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // openAddress: how a click on the web address is opened.
    AboutDialog(const QString& webAddress, std::function<void(const QString&)> openAddress, QWidget* parent = nullptr);

    // The version compiled into the program, "major.minor.release.build".
    static QString programVersion();
    // The file version as two 32-bit halves, most significant first;
    // missing or unreadable parts count as 0.
    static void fileVersion(const QString& version, uint32_t* ms, uint32_t* ls);
    // "Version: 1.0  Release 1  Build (1)" from the two halves.
    static QString versionLine(uint32_t ms, uint32_t ls);

    void showVersion();
    // Where the maker keeps the user's things (decided at start).
    void showFolders(const QString& text);

    QLabel* banner;
    QLabel* titleLabel;
    QLabel* versionLabel;
    QLabel* webAddressLabel;
    QLabel* foldersLabel;
    QPlainTextEdit* creditsView;
    QPushButton* okButton;

    static QString creditsText();

public slots:
    void confirm();
    void openWebAddress();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString webAddress_;
    std::function<void(const QString&)> openAddress_;
};
