#pragma once
// The maker's command line, for scripts and for people who prefer it:
//   orvbuild [PROJECT.orv]          the window, with that project open
//   orvbuild --compile PROJECT.orv  writes its album folder, as Build > Compile does
//   orvbuild --help | --version
// Work on the command line needs no window and no display; it prints its
// progress on stderr and ends with status 0 only when the work succeeded.

#include <QString>
#include <QStringList>

class CommandLine {
public:
    enum class Action { OpenWindow, Compile, Help, Version, Invalid };

    // arguments without the program's own name.
    static CommandLine parse(const QStringList& arguments);

    Action action() const { return action_; }
    // The project file named, if any (absolute).
    const QString& project() const { return project_; }
    // Why the arguments were refused, for Invalid.
    const QString& error() const { return error_; }
    // True when the work needs no window.
    bool runsWithoutWindow() const { return action_ != Action::OpenWindow; }

    static QString helpText();
    static QString version();

    // Runs a command that needs no window; returns the exit status.
    // programFolder holds the album's program files.
    int run(const QString& programFolder) const;

private:
    int compile(const QString& programFolder) const;

    Action action_ = Action::OpenWindow;
    QString project_;
    QString error_;
};
