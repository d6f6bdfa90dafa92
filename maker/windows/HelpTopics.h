#pragma once
// The maker's help: topic pages compiled into the help file beside the
// program, shown in a help window owned by the window that asked.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "windows/HelpWindow.h"

class IPrompts;
class QHelpEngineCore;
class QTemporaryDir;
class QTextBrowser;

class HelpTopics : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kHelpFileName = "orvbuild.qch";

    HelpTopics(const QString& programFolder, IPrompts& prompts, QObject* parent = nullptr);
    ~HelpTopics() override;

    // The program folder followed by the help file's name.
    QString helpFile;

    // Opens the topic ("root/timer.html") in the help window, owned by
    // owner. A help file or topic that can't be read is said so in a
    // message box instead of an empty window. The owner then comes back to
    // the front.
    void showTopic(const QString& topic, QWidget* owner);

    // The address of a topic inside the help file, and its page.
    QString topicAddress(const QString& topic);
    QByteArray topicData(const QString& topic, QString* whyNot);

    // The open help window, if any.
    HelpWindow* helpWindow() const { return window_; }

private:
    bool openHelpFile(QString* whyNot);

    IPrompts& prompts_;
    std::unique_ptr<QTemporaryDir> collectionDir_;
    QHelpEngineCore* engine_ = nullptr;
    QString namespace_;
    QPointer<HelpWindow> window_;
};
