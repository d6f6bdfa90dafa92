#pragma once
// Test doubles for the prompts, the shell and the project dialogs: they
// answer from a queue and record what the program showed.

#include <QList>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

#include "commands/ProjectDialogs.h"
#include "platform/DiscWriter.h"
#include "platform/Prompts.h"
#include "platform/Shell.h"

struct ShownMessage {
    QString caption;
    QString text;
    MsgIcon icon;
    MsgButtons buttons;
};

struct ShownDialog {
    QString name;
    QString title;
    QString filter;
    QString defaultSuffix;
    QString initialDir;
    FileDialogSetup::Kind kind;
    bool confirmOverwrite;
    QString fileName; // the proposed name
};

class ScriptedPrompts : public IPrompts {
public:
    QQueue<MsgAnswer> answers; // for message boxes; Ok when empty
    QQueue<QStringList> files; // for file dialogs; cancel when empty
    QList<ShownMessage> messages;
    QList<ShownDialog> dialogs;
    // Runs while a box is up, as what the event loop handles meanwhile.
    std::function<void(const ShownMessage&)> whileShown;

    MsgAnswer message(QWidget*, const QString& caption, const QString& text, MsgIcon icon, MsgButtons buttons) override
    {
        messages.append({caption, text, icon, buttons});
        if (whileShown)
            whileShown(messages.last());
        if (answers.isEmpty())
            return buttons == MsgButtons::YesNoCancel || buttons == MsgButtons::OkCancel ? MsgAnswer::Cancel
                                                                                         : MsgAnswer::Ok;
        return answers.dequeue();
    }

    QStringList fileDialog(QWidget*, FileDialogSetup& setup) override
    {
        dialogs.append({setup.name, setup.title, setup.filter, setup.defaultSuffix, setup.initialDir, setup.kind,
                        setup.confirmOverwrite, setup.fileName});
        return files.isEmpty() ? QStringList() : files.dequeue();
    }
};

// Answers whether the desktop took a request with openResult, at once, or
// when the test says so (answerLater).
class ScriptedShell : public IShell {
public:
    QStringList opened, explored;
    QList<QStringList> started; // program followed by its arguments
    bool startResult = true;
    bool openResult = true;   // false: no browser or file manager took it
    bool answerLater = false; // hold the answers until answerHeld()

    void open(const QString& target, QObject* context, Answer answer) override
    {
        opened << target;
        reply(context, std::move(answer));
    }
    void explore(const QString& folder, QObject* context, Answer answer) override
    {
        explored << folder;
        reply(context, std::move(answer));
    }
    bool startDetached(const QString& program, const QStringList& args, const QString&) override
    {
        started.append(QStringList{program} + args);
        return startResult;
    }
    // Gives every held answer, to the askers still there.
    void answerHeld(bool taken)
    {
        const auto held = std::exchange(held_, {});
        for (const auto& [context, answer] : held)
            if (context)
                answer(taken);
    }
    int heldAnswers() const { return int(held_.size()); }

private:
    void reply(QObject* context, Answer answer)
    {
        if (answerLater)
            held_.append({QPointer<QObject>(context), std::move(answer)});
        else
            answer(openResult);
    }
    QList<std::pair<QPointer<QObject>, Answer>> held_;
};

// Answers from its queues; a question whose queue is empty goes to the
// real dialogs when there are any, else counts as cancelled.
class ScriptedDialogs : public IProjectDialogs {
public:
    QQueue<std::optional<BackgroundChoice>> backgrounds;
    QQueue<std::optional<QString>> sounds;
    QQueue<std::optional<int>> delays;
    QQueue<std::optional<NewProjectAnswers>> wizards;
    QQueue<std::optional<QString>> cdImports;
    QQueue<StartChoice> starts; // Blank when empty
    QQueue<std::optional<VideoExportOptions>> videoExports;
    QList<int> delayShownWith;
    QList<bool> startOfferedLast; // canOpenLast of every start-up question
    IProjectDialogs* fallback = nullptr;

    std::optional<BackgroundChoice> chooseBackground() override
    {
        return answer(backgrounds, &IProjectDialogs::chooseBackground);
    }
    std::optional<QString> chooseMusic() override { return answer(sounds, &IProjectDialogs::chooseMusic); }
    std::optional<int> choosePhotoDelay(int current) override
    {
        delayShownWith << current;
        if (delays.isEmpty())
            return fallback ? fallback->choosePhotoDelay(current) : std::nullopt;
        return delays.dequeue();
    }
    std::optional<NewProjectAnswers> runNewProjectWizard() override
    {
        return answer(wizards, &IProjectDialogs::runNewProjectWizard);
    }
    std::optional<QString> runCdImport() override { return answer(cdImports, &IProjectDialogs::runCdImport); }
    StartChoice chooseStart(bool canOpenLast) override
    {
        startOfferedLast << canOpenLast;
        return starts.isEmpty() ? StartChoice::Blank : starts.dequeue();
    }
    std::optional<VideoExportOptions> chooseVideoExport(const VideoShow& show) override
    {
        if (videoExports.isEmpty())
            return fallback ? fallback->chooseVideoExport(show) : std::nullopt;
        return videoExports.dequeue();
    }

private:
    template <typename T> T answer(QQueue<T>& queue, T (IProjectDialogs::*real)())
    {
        if (!queue.isEmpty())
            return queue.dequeue();
        return fallback ? (fallback->*real)() : T();
    }
};

// A disc writer with a drive or without, that records what it was given.
class ScriptedDiscWriter : public IDiscWriter {
public:
    bool drive = false;
    QString staging;
    QStringList burnt;
    bool hasRecordableDrive() override { return drive; }
    QString stagingFolder() override { return staging; }
    bool burn(const QString& folder, QWidget*) override
    {
        burnt << folder;
        return true;
    }
};
