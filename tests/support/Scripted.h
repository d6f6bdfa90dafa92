#pragma once
// Test doubles for the prompts, the shell and the project dialogs: they
// answer from a queue and record what the program showed.

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "ProjectDialogs.h"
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
    QQueue<MsgAnswer> answers;      // for message boxes; Ok when empty
    QQueue<QStringList> files;      // for file dialogs; cancel when empty
    QList<ShownMessage> messages;
    QList<ShownDialog> dialogs;

    MsgAnswer message(QWidget*, const QString& caption, const QString& text, MsgIcon icon,
                      MsgButtons buttons) override
    {
        messages.append({caption, text, icon, buttons});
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

class ScriptedShell : public IShell {
public:
    QStringList opened, explored;
    QList<QStringList> started; // program followed by its arguments
    bool startResult = true;
    bool openResult = true; // false: no browser or file manager took it

    bool open(const QString& target) override
    {
        opened << target;
        return openResult;
    }
    bool explore(const QString& folder) override
    {
        explored << folder;
        return openResult;
    }
    bool startDetached(const QString& program, const QStringList& args, const QString&) override
    {
        started.append(QStringList{program} + args);
        return startResult;
    }
};

class ScriptedDialogs : public IProjectDialogs {
public:
    QQueue<std::optional<BackgroundChoice>> backgrounds;
    QQueue<std::optional<QString>> sounds;
    QQueue<std::optional<int>> delays;
    QList<int> delayShownWith;

    std::optional<BackgroundChoice> chooseBackground() override
    {
        return backgrounds.isEmpty() ? std::nullopt : backgrounds.dequeue();
    }
    std::optional<QString> chooseBgSound() override
    {
        return sounds.isEmpty() ? std::nullopt : sounds.dequeue();
    }
    std::optional<int> choosePhotoDelay(int current) override
    {
        delayShownWith << current;
        return delays.isEmpty() ? std::nullopt : delays.dequeue();
    }
};
