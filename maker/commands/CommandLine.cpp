#include "commands/CommandLine.h"

#include "commands/AlbumCommands.h"
#include "commands/CompileProgress.h"
#include "commands/FileDialogs.h"
#include "commands/ProjectCommands.h"
#include "commands/ProjectDialogs.h"
#include "platform/DiscWriter.h"
#include "platform/MakerSettings.h"
#include "platform/PrintedPrompts.h"
#include "platform/Shell.h"
#include "platform/WorkingFolders.h"
#include "project/Project.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

#ifndef ORV_VERSION
#error "ORV_VERSION must be set by the build"
#endif

namespace {

// Nobody is there to answer: every question is left unanswered, the
// desktop opens nothing, and there is no disc to write.
class NoDialogs : public IProjectDialogs {
public:
    std::optional<BackgroundChoice> chooseBackground() override { return std::nullopt; }
    std::optional<QString> chooseMusic() override { return std::nullopt; }
    std::optional<int> choosePhotoDelay(int) override { return std::nullopt; }
    std::optional<NewProjectAnswers> runNewProjectWizard() override { return std::nullopt; }
    std::optional<QString> runCdImport() override { return std::nullopt; }
    StartChoice chooseStart(bool) override { return StartChoice::Blank; }
};

class NoDesktop : public IShell {
public:
    bool open(const QString&) override { return false; }
    bool explore(const QString&) override { return false; }
    bool startDetached(const QString&, const QStringList&, const QString&) override { return false; }
};

class NoDiscWriter : public IDiscWriter {
public:
    bool hasRecordableDrive() override { return false; }
    QString stagingFolder() override { return QString(); }
    bool burn(const QString&, QWidget*) override { return false; }
};

// Progress as lines on stderr, a few a second at most.
class PrintedProgress : public ICompileProgress {
public:
    void beginCompile() override { clock_.start(); }
    void showProject(const QString& projectFile) override { print("compiling %s\n", projectFile); }
    void showCopy(const QString&, const QString& target) override
    {
        if (clock_.elapsed() >= 250) {
            clock_.start();
            print("  %s\n", target);
        }
    }
    void showProgress(qint64 total, qint64 done) override
    {
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        if (percent >= shown_ + 10) {
            shown_ = percent - percent % 10;
            std::fprintf(stderr, "  %d%%\n", shown_);
        }
    }
    void endCompile() override {}
    bool cancelRequested() const override { return false; }

private:
    static void print(const char* format, const QString& text)
    {
        std::fprintf(stderr, format, QFile::encodeName(text).constData());
    }
    QElapsedTimer clock_;
    int shown_ = 0;
};

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine c;
    QStringList rest;
    for (const QString& a : arguments) {
        if (a == QLatin1String("--compile"))
            c.action_ = Action::Compile;
        else if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            c.action_ = Action::Help;
        else if (a == QLatin1String("--version"))
            c.action_ = Action::Version;
        else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            c.action_ = Action::Invalid;
            c.error_ = QStringLiteral("unknown option %1").arg(a);
            return c;
        } else
            rest << a;
    }
    if (c.action_ == Action::Help || c.action_ == Action::Version)
        return c;
    if (rest.size() > 1) {
        c.action_ = Action::Invalid;
        c.error_ = QStringLiteral("one project file at a time, not %1").arg(rest.size());
        return c;
    }
    if (!rest.isEmpty())
        c.project_ = QFileInfo(rest.first()).absoluteFilePath();
    if (c.action_ == Action::Compile && c.project_.isEmpty()) {
        c.action_ = Action::Invalid;
        c.error_ = QStringLiteral("--compile needs a project file");
    }
    return c;
}

QString CommandLine::version()
{
    return QStringLiteral(ORV_VERSION);
}

QString CommandLine::helpText()
{
    return QStringLiteral(
        "Usage: orvbuild [PROJECT.orv]\n"
        "       orvbuild --compile PROJECT.orv\n"
        "       orvbuild --export-video PROJECT.orv [OUT.mp4] [--format 1080p|720p|4k|phone|square]\n"
        "                [--fade SECONDS] [--music loop|fit|none]\n"
        "\n"
        "Orvella makes photo albums that play by themselves.\n"
        "\n"
        "  PROJECT.orv            open the maker's window with this project (in the maker\n"
        "                         that runs already, if one does)\n"
        "  --compile PROJECT.orv  write the project's album folder beside it, as\n"
        "                         Build > Compile Project to Folder does\n"
        "  --export-video PROJECT.orv [OUT.mp4]\n"
        "                         write the album as an MP4 video (H.264 and AAC), by\n"
        "                         default PROJECT.mp4 beside the project file\n"
        "    --format F           1080p (1920x1080, the default), 720p, 4k, phone\n"
        "                         (upright 1080x1920) or square (1080x1080)\n"
        "    --fade SECONDS       cross-fade between photos (0.5, 1 or 2) instead of cuts\n"
        "    --music M            loop the music to the end (loop, the default), fit the\n"
        "                         show to the music (fit), or no music (none)\n"
        "  --help                 show this text\n"
        "  --version              show the version\n"
        "\n"
        "Work on the command line needs no display. It prints its progress on stderr\n"
        "and ends with status 0 only when it succeeded, 1 when it failed and 2 when\n"
        "the command line is wrong. See also: man orvbuild\n");
}

int CommandLine::run(const QString& programFolder) const
{
    switch (action_) {
    case Action::Help: std::fputs(qPrintable(helpText()), stdout); return 0;
    case Action::Version: std::printf("orvbuild %s\n", qPrintable(version())); return 0;
    case Action::Invalid:
        std::fprintf(stderr, "orvbuild: %s\n%s", qPrintable(error_), qPrintable(helpText()));
        return 2;
    case Action::Compile: return compile(programFolder);
    case Action::OpenWindow: break;
    }
    return 2;
}

int CommandLine::compile(const QString& programFolder) const
{
    if (!QFileInfo(project_).isFile()) {
        std::fprintf(stderr, "orvbuild: %s: no such project file\n", QFile::encodeName(project_).constData());
        return 1;
    }
    PrintedPrompts prompts;
    NoDesktop shell;
    NoDialogs dialogs;
    NoDiscWriter discWriter;
    PrintedProgress progress;
    MakerSettings settings;
    WorkingFolders folders(programFolder);
    FileDialogs fileDialogs;
    Project project;
    ProjectCommands projectCommands(project, folders, settings, prompts, dialogs, fileDialogs);
    AlbumCommands albumCommands(project, projectCommands, folders, prompts, shell, discWriter);
    albumCommands.setProgress(&progress);
    projectCommands.openProject(project_);
    if (project.file() != project_)
        return 1; // why was printed
    albumCommands.compile();
    return albumCommands.lastResult().completed ? 0 : 1;
}
