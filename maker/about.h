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

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    // openAddress: how a click on the web address is opened.
    TfrmAbout(const QString& webAddress, std::function<void(const QString&)> openAddress, QWidget* parent = nullptr);

    // The version compiled into the program, "major.minor.release.build".
    static QString ProgramVersion();
    // The file version as two 32-bit halves, most significant first;
    // missing or unreadable parts count as 0.
    static void FileVersion(const QString& version, uint32_t* ms, uint32_t* ls);
    // "Version: 1.0  Release 1  Build (1)" from the two halves.
    static QString VersionLine(uint32_t ms, uint32_t ls);

    void ShowVersion();

    QLabel* Image1;
    QLabel* Label1;
    QLabel* LabVersion;
    QLabel* Label2;
    QPlainTextEdit* Memo1;
    QPushButton* Button1;

    static QString CreditsText();

public slots:
    void Button1Click();
    void Label2Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString webAddress_;
    std::function<void(const QString&)> openAddress_;
};
