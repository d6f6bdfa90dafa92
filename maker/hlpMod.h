#pragma once
// The maker's help: topic pages compiled into the help file beside the
// program, shown in a help window owned by the window that asked.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class IPrompts;
class QHelpEngineCore;
class QTemporaryDir;
class QTextBrowser;
class THelpWindow;

class THelpMod : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kHelpFileName = "orvbuild.qch";

    THelpMod(const QString& programFolder, IPrompts& prompts, QObject* parent = nullptr);
    ~THelpMod() override;

    // The program folder followed by the help file's name.
    QString HelpFile;

    // Opens the topic ("root/timer.html") in the help window, owned by
    // owner. A help file or topic that can't be read is said so in a
    // message box instead of an empty window. The owner then comes back to
    // the front.
    void ShowTopic(const QString& topic, QWidget* owner);

    // The address of a topic inside the help file, and its page.
    QString TopicAddress(const QString& topic);
    QByteArray TopicData(const QString& topic, QString* whyNot);

    // The open help window, if any.
    THelpWindow* helpWindow() const { return window_; }

private:
    bool openHelpFile(QString* whyNot);

    IPrompts& prompts_;
    std::unique_ptr<QTemporaryDir> collectionDir_;
    QHelpEngineCore* engine_ = nullptr;
    QString namespace_;
    QPointer<THelpWindow> window_;
};

// The help viewer window: a page with Contents, Back and Forward.
class THelpWindow : public QWidget {
    Q_OBJECT
public:
    THelpWindow(QHelpEngineCore& engine, QWidget* owner);
    void showAddress(const QString& address);
    QString currentAddress() const;
    QString pageTitle() const;
    QTextBrowser* browser() const { return browser_; }

private:
    QHelpEngineCore& engine_;
    QTextBrowser* browser_;
    QString home_;
};
