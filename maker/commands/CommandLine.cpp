/*
 * Runs the compile and video-export commands without a window. run parses and checks the
 * arguments, then compile or exportVideo builds a MakerCommands bundle whose album commands work
 * against classes that print instead of asking or opening anything. Each opens the project,
 * attaches a text progress reporter and an InterruptGuard, starts the work and turns its result
 * into an exit status. A signal only sets a shared atomic flag, which both text reporters return
 * from their cancel query. Paths written go to the output stream; progress, notes and failures go
 * to the error stream.
 */
#include "commands/CommandLine.h"

#include "commands/AlbumCommands.h"
#include "commands/CompileProgress.h"
#include "commands/FileDialogs.h"
#include "commands/ProjectCommands.h"
#include "commands/ProjectDialogs.h"
#include "commands/VideoExportView.h"
#include "platform/DiscWriter.h"
#include "platform/MakerSettings.h"
#include "platform/PrintedPrompts.h"
#include "platform/Shell.h"
#include "platform/WorkingFolders.h"
#include "project/Project.h"
#include "project/ProjectFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <atomic>
#include <cmath>
#include <csignal>
#include <memory>
#include <unistd.h>

#ifndef ORV_VERSION
#error "ORV_VERSION must be set by the build"
#endif

namespace {

// The exit statuses this text names are the values of CommandLine::Status, so changing one means
// changing the other.
const char* const kUsage =
    "Usage: orvbuild [PROJECT.orv]\n"
    "       orvbuild --compile PROJECT.orv [--skip-unreadable]\n"
    "       orvbuild --export-video PROJECT.orv [OUT.mp4] [--format 1080p|720p|4k|phone|square]\n"
    "                [--fade SECONDS] [--motion none|zoom] [--music loop|fit|none]\n"
    "                [--frame-rate 25|30|50|60] [--skip-unreadable]\n"
    "\n"
    "Without options orvbuild opens its window, with PROJECT.orv open.\n"
    "\n"
    "  --compile PROJECT.orv       write the album folder beside the project file, as\n"
    "                              Build > Compile does, and print its path\n"
    "  --export-video PROJECT.orv  write the show as an MP4 video (H.264 and AAC), by\n"
    "                              default PROJECT.mp4 beside the project file\n"
    "  --format F                  1080p (1920x1080, the default), 720p (1280x720),\n"
    "                              4k (3840x2160), phone (1080x1920), square (1080x1080)\n"
    "  --fade SECONDS              cross-fade between photos (0 to 10; 0, the default,\n"
    "                              cuts from photo to photo as the album does)\n"
    "  --motion M                  none: each photo stands still, as in the album (the\n"
    "                              default); zoom: a slow zoom and pan over each photo,\n"
    "                              in and out by turns\n"
    "  --music M                   loop: repeat the music to the end of the show (the\n"
    "                              default); fit: stretch the photos' time so the show\n"
    "                              ends with the music (at least 1 s a photo); none\n"
    "  --frame-rate R              write every frame, at a constant 25, 30, 50 or 60\n"
    "                              a second; only for a TV, media player or video\n"
    "                              editor that stutters on the video or refuses it\n"
    "                              (by default a photo that stands still is one frame)\n"
    "  --skip-unreadable           leave out photos (and a background) that cannot be\n"
    "                              shown, instead of failing\n"
    "  --help, --version\n"
    "\n"
    "Photos: JPEG, bitmap, HEIC/HEIF, AVIF, PNG, WebP, TIFF and GIF (its first frame),\n"
    "told apart by their content. JPEG and bitmap photos go into the album byte for\n"
    "byte; any other photo (and a JPEG in CMYK or with a wide-gamut colour profile)\n"
    "goes in as a JPEG: upright, sRGB, full size, quality 92. A photo that cannot be\n"
    "shown (an empty file, no picture, a damaged one) is named and the work fails\n"
    "(status 1) unless --skip-unreadable leaves it out.\n"
    "\n"
    "Neither --compile nor --export-video needs a display. Progress, notes and\n"
    "failures go to standard error; only the album folder or the video written goes\n"
    "to standard output. A compile that fails or is cancelled leaves the earlier\n"
    "album as it was. Exit status: 0 done, 1 failed, 2 wrong command line,\n"
    "3 cancelled (Ctrl+C).\n";

// Set by the signal handler, cleared by each InterruptGuard, and read by the cancelRequested of
// both text progress classes.
std::atomic<bool> g_interrupted{false};

void interrupted(int)
{
    // The handler does nothing but set the flag; the work sees it only when it next asks its
    // progress object whether to cancel.
    g_interrupted = true;
}

// Ctrl+C and a polite kill stop the export between two frames, so it
// leaves no file behind; a second Ctrl+C ends the program at once.
class InterruptGuard {
public:
    InterruptGuard()
    {
        // Cleared so that an interrupt left over from an earlier run in the same process does not
        // cancel this one.
        g_interrupted = false;
        struct sigaction sa { };
        sa.sa_handler = interrupted;
        // SA_RESETHAND restores the default action after the first delivery, so a second Ctrl+C or
        // SIGTERM ends the process instead of reaching this handler again.
        sa.sa_flags = SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        // The previous handlers are kept so the destructor can put them back once the compile or
        // export has returned.
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
    }
    ~InterruptGuard()
    {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }

private:
    struct sigaction oldInt_ {
    }, oldTerm_{};
};

// The export's progress on the error stream (one updating line on a
// terminal, a line every tenth in a log) and how it ended; the video's path
// on the output stream.
class TextVideoView : public IVideoExportView {
public:
    // Whether the error stream is a terminal is decided once here and chooses between the updating
    // line and the line-per-tenth log.
    TextVideoView(FILE* out, FILE* err) : out_(out), err_(err), terminal_(isatty(fileno(err))) { }

    // Resetting the tenth lets a new export print its 0% line again.
    void begin(const QString&) override { lastTenth_ = -1; }
    void progress(double done, double secondsLeft) override
    {
        // Truncates, so done 0.456 gives 45 and 100% appears only when done reaches 1.
        const int percent = int(done * 100);
        if (terminal_) {
            // A negative secondsLeft means no estimate and drops the part; 12.3 seconds is rounded
            // up and shown as ", 13 s left".
            const QString left =
                secondsLeft >= 0 ? QStringLiteral(", %1 s left").arg(std::ceil(secondsLeft)) : QString();
            // The carriage return rewrites the same line, and the trailing spaces blank the tail
            // of a longer earlier line, such as when the seconds-left part disappears.
            std::fprintf(err_, "\rExporting: %3d%%%s   ", percent, qPrintable(left));
            std::fflush(err_);
            shown_ = true;
        } else if (percent / 10 > lastTenth_) {
            lastTenth_ = percent / 10;
            std::fprintf(err_, "Exporting: %d%%\n", lastTenth_ * 10);
        }
    }
    bool cancelRequested() override { return g_interrupted; }
    void end(const VideoExportResult& result) override
    {
        // Ends the updating line so the notes and the outcome start on a fresh line.
        if (terminal_ && shown_)
            std::fputc('\n', err_);
        shown_ = false;
        // Notes are printed first, whatever the outcome.
        for (const QString& note : result.notes)
            std::fprintf(err_, "orvbuild: %s\n", qPrintable(note));
        switch (result.outcome) {
        case VideoExportResult::Outcome::Written:
            std::fprintf(err_, "orvbuild: Wrote %s (%.1f s).\n", qPrintable(result.outputPath), result.seconds);
            // Only the written video's path reaches the output stream, so a script can capture it
            // alone.
            std::fprintf(out_, "%s\n", qPrintable(result.outputPath));
            return;
        case VideoExportResult::Outcome::Cancelled:
            std::fprintf(err_, "orvbuild: The export was cancelled; no video was written.\n");
            return;
        case VideoExportResult::Outcome::Failed: break;
        }
        // Only the Failed outcome gets this far, from the break in the switch above.
        for (const QString& failure : result.failures)
            std::fprintf(err_, "orvbuild: %s\n", qPrintable(failure));
        std::fprintf(err_, "orvbuild: No video was written.\n");
    }

private:
    FILE* out_;
    FILE* err_;
    bool terminal_;
    bool shown_ = false;
    int lastTenth_ = -1;
};

// Unlike the other option parsers this match ignores case, so "4K" and "Square" are accepted; on
// no match *format is left unchanged.
bool parseFormat(const QString& text, VideoFormat* format)
{
    static const struct {
        const char* name;
        VideoFormat format;
    } names[] = {{"1080p", VideoFormat::FullHd},
                 {"720p", VideoFormat::Hd},
                 {"4k", VideoFormat::UltraHd},
                 {"phone", VideoFormat::Phone},
                 {"square", VideoFormat::Square}};
    for (const auto& n : names)
        if (text.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            *format = n.format;
            return true;
        }
    return false;
}

bool parseMotion(const QString& text, VideoMotion* motion)
{
    if (text == QLatin1String("none"))
        *motion = VideoMotion::None;
    else if (text == QLatin1String("zoom"))
        *motion = VideoMotion::Zoom;
    else
        return false;
    return true;
}

bool parseFrameRate(const QString& text, int* rate)
{
    // The text must equal a rate's decimal form exactly, so "30" matches but "30.0" or " 30" does
    // not.
    for (int r : kVideoFrameRates)
        if (text == QString::number(r)) {
            *rate = r;
            return true;
        }
    return false;
}

bool parseMusic(const QString& text, VideoMusic* music)
{
    if (text == QLatin1String("loop"))
        *music = VideoMusic::Loop;
    else if (text == QLatin1String("fit"))
        *music = VideoMusic::FitShow;
    else if (text == QLatin1String("none"))
        *music = VideoMusic::None;
    else
        return false;
    return true;
}

int usageError(FILE* err, const QString& text)
{
    // Prints the problem and a pointer to --help, and returns status 2 so every caller can return
    // it directly.
    std::fprintf(err, "orvbuild: %s\nTry 'orvbuild --help'.\n", qPrintable(text));
    return CommandLine::Usage;
}

int noProject(FILE* err, const QString& project)
{
    // encodeName prints the path in the local 8-bit file name encoding rather than as UTF-16.
    std::fprintf(err, "orvbuild: The project \"%s\" cannot be read: the file does not exist.\n",
                 QFile::encodeName(project).constData());
    return CommandLine::Failed;
}

// Nobody is there to answer: every question is left unanswered, the
// desktop opens nothing, and there is no disc to write.
class NoDialogs : public IProjectDialogs {
public:
    // Every question comes back empty, as when a user cancels the dialog, and the start choice is
    // always a blank project.
    std::optional<BackgroundChoice> chooseBackground() override { return std::nullopt; }
    std::optional<QString> chooseMusic() override { return std::nullopt; }
    std::optional<int> choosePhotoDelay(int) override { return std::nullopt; }
    std::optional<NewProjectAnswers> runNewProjectWizard() override { return std::nullopt; }
    std::optional<QString> runCdImport() override { return std::nullopt; }
    StartChoice chooseStart(bool) override { return StartChoice::Blank; }
    std::optional<VideoExportOptions> chooseVideoExport(const VideoShow&) override { return std::nullopt; }
};

class NoDesktop : public IShell {
public:
    // The answer is given at once and is false, so a command that opens a file or folder reports
    // that nothing opened it.
    void open(const QString&, QObject*, Answer answer) override { answer(false); }
    void explore(const QString&, QObject*, Answer answer) override { answer(false); }
    bool startDetached(const QString&, const QStringList&, const QString&) override { return false; }
};

class NoDiscWriter : public IDiscWriter {
public:
    // Reports no recordable drive, an empty staging folder, and a failure for every burn.
    bool hasRecordableDrive() override { return false; }
    QString stagingFolder() override { return QString(); }
    bool burn(const QString&, QWidget*) override { return false; }
};

// A compile's progress on the error stream: a line every tenth.
class TextCompileProgress : public ICompileProgress {
public:
    explicit TextCompileProgress(FILE* err) : err_(err) { }
    void beginCompile() override { lastTenth_ = -1; }
    void showProject(const QString& projectFile) override
    {
        std::fprintf(err_, "Compiling %s\n", QFile::encodeName(projectFile).constData());
    }
    void showCopy(const QString&, const QString&) override { }
    void showProgress(qint64 total, qint64 done) override
    {
        // An empty total counts as finished: total 0 prints "100%". With total 200 and done 45 the
        // tenth is 2, printed as "Compiling: 20%".
        const int tenth = total > 0 ? int(done * 10 / total) : 10;
        if (tenth > lastTenth_) {
            lastTenth_ = tenth;
            std::fprintf(err_, "Compiling: %d%%\n", tenth * 10);
        }
    }
    void endCompile() override { }
    bool cancelRequested() const override { return g_interrupted; }

private:
    FILE* err_;
    int lastTenth_ = -1;
};

// The maker's own commands, as the window uses them, answered by no one:
// their messages are printed, the desktop opens nothing, and there is no
// disc to write.
struct MakerCommands {
    // Members are built in their declaration order, not this list's order; projectCommands and
    // albumCommands take references to the members declared above them, so they must stay declared
    // last.
    MakerCommands(const QString& programFolder, FILE* err)
        : prompts(err), folders(programFolder),
          projectCommands(project, folders, settings, prompts, dialogs, fileDialogs),
          albumCommands(project, projectCommands, folders, prompts, shell, discWriter, dialogs)
    {
        // The command line reports the album folder itself from the project, instead of having it
        // shown on a desktop.
        albumCommands.setShowsAlbumOnSuccess(false);
    }

    // False, with the reason said, when the project cannot be opened.
    bool open(const QString& projectFile, FILE* err)
    {
        // A missing file is reported here with its own message, before openProject would try to
        // read it.
        if (!QFileInfo(projectFile).isFile()) {
            noProject(err, projectFile);
            return false;
        }
        projectCommands.openProject(projectFile);
        // Success is judged by the project now naming this file, which works because both callers
        // pass an absolute path.
        return project.file() == projectFile; // else why was printed
    }

    PrintedPrompts prompts;
    NoDesktop shell;
    NoDialogs dialogs;
    NoDiscWriter discWriter;
    MakerSettings settings;
    WorkingFolders folders;
    FileDialogs fileDialogs;
    Project project;
    ProjectCommands projectCommands;
    AlbumCommands albumCommands;
};

int exportVideo(const QStringList& positional, const QCommandLineParser& parser, const QString& programFolder,
                FILE* out, FILE* err)
{
    // One positional is the project, an optional second is the video's name; none or three is a
    // usage error.
    if (positional.isEmpty() || positional.size() > 2)
        return usageError(err,
                          QStringLiteral("--export-video takes a project file and, if you like, the video's name."));
    const QString project = QFileInfo(positional[0]).absoluteFilePath();
    VideoExportOptions options;
    // Every option is checked before the project is opened, so a bad option returns status 2
    // without reading anything; an option not given keeps the VideoExportOptions default.
    if (parser.isSet(QStringLiteral("format")) && !parseFormat(parser.value(QStringLiteral("format")), &options.format))
        return usageError(err, QStringLiteral("--format must be 1080p, 720p, 4k, phone or square."));
    if (parser.isSet(QStringLiteral("music")) && !parseMusic(parser.value(QStringLiteral("music")), &options.music))
        return usageError(err, QStringLiteral("--music must be loop, fit or none."));
    if (parser.isSet(QStringLiteral("motion")) && !parseMotion(parser.value(QStringLiteral("motion")), &options.motion))
        return usageError(err, QStringLiteral("--motion must be none or zoom."));
    if (parser.isSet(QStringLiteral("frame-rate"))
        && !parseFrameRate(parser.value(QStringLiteral("frame-rate")), &options.frameRate))
        return usageError(err, QStringLiteral("--frame-rate must be 25, 30, 50 or 60."));
    if (parser.isSet(QStringLiteral("fade"))) {
        bool ok = false;
        const double seconds = parser.value(QStringLiteral("fade")).toDouble(&ok);
        // The negated range also rejects NaN, since every comparison with NaN is false.
        if (!ok || !(seconds >= 0 && seconds <= 10))
            return usageError(err, QStringLiteral("--fade takes seconds from 0 to 10."));
        // Seconds become rounded milliseconds: 1.5 gives 1500, and 0.0004 gives 0, a cut.
        options.crossFadeMs = int(std::lround(seconds * 1000));
    }
    options.skipUnreadable = parser.isSet(QStringLiteral("skip-unreadable"));
    const QFileInfo projectInfo(project);
    // Without a name the video goes beside the project, completeBaseName dropping only the last
    // suffix: "trip.v2.orv" becomes "trip.v2.mp4".
    options.outputPath = positional.size() > 1 ? QFileInfo(positional[1]).absoluteFilePath()
                                               : projectInfo.absolutePath() + QLatin1Char('/')
                                                     + projectInfo.completeBaseName() + QStringLiteral(".mp4");

    // Built only after every option has been accepted, so a usage error opens nothing.
    MakerCommands commands(programFolder, err);
    if (!commands.open(project, err))
        return CommandLine::Failed; // why was said
    TextVideoView view(out, err);
    commands.albumCommands.setVideoView(&view);
    // Installed after the project is open, so only the export itself is cancelled through the
    // flag; the old handlers return when this function does.
    InterruptGuard guard;
    commands.albumCommands.exportVideoWith(options);
    // Written maps to 0 and Cancelled to 3; Failed falls through to 1 below.
    switch (commands.albumCommands.lastVideo().outcome) {
    case VideoExportResult::Outcome::Written: return CommandLine::Succeeded;
    case VideoExportResult::Outcome::Cancelled: return CommandLine::Cancelled;
    case VideoExportResult::Outcome::Failed: break;
    }
    // Also covers any outcome the switch does not name.
    return CommandLine::Failed;
}

int compile(const QString& projectFile, bool skipUnreadable, const QString& programFolder, FILE* out, FILE* err)
{
    MakerCommands commands(programFolder, err);
    if (!commands.open(projectFile, err))
        return CommandLine::Failed;
    // Must be set before compile(), which reads it for this build.
    commands.albumCommands.setSkipUnreadable(skipUnreadable);
    TextCompileProgress progress(err);
    // The progress object lives on this stack frame and outlives the compile that reports to it.
    commands.albumCommands.setProgress(&progress);
    InterruptGuard guard;
    commands.albumCommands.compile();
    const CompileResult& result = commands.albumCommands.lastResult();
    // Notes are printed for every outcome, before the status is decided.
    for (const QString& note : result.notes)
        std::fprintf(err, "orvbuild: %s\n", qPrintable(note));
    // Cancelled is checked before completed, so an interrupted compile exits with 3 rather than 1.
    if (result.cancelled)
        return CommandLine::Cancelled;
    if (!result.completed)
        return CommandLine::Failed;
    // Said here, not opened on a desktop: the album folder for the script.
    const QString album = commands.project.snapshot().albumFolder;
    std::fprintf(err, "orvbuild: The album is in %s\n", QFile::encodeName(album).constData());
    std::fprintf(out, "%s\n", QFile::encodeName(album).constData());
    return CommandLine::Succeeded;
}

} // namespace

QString CommandLine::usage()
{
    return QString::fromLatin1(kUsage);
}

QString CommandLine::projectToOpen(const QStringList& arguments)
{
    // Returns the first argument that does not start with '-', made absolute; empty when every
    // argument is an option or there are none.
    for (const QString& a : arguments)
        if (!a.startsWith(QLatin1Char('-')))
            return QFileInfo(a).absoluteFilePath();
    return QString();
}

bool CommandLine::wanted(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        // Exact matches on the raw arguments, before any application object exists; a bare project
        // path or no argument at all returns false, so the window opens.
        if (a == "--compile" || a == "--export-video" || a == "--help" || a == "-h" || a == "--version")
            return true;
    }
    return false;
}

int CommandLine::run(int argc, char** argv, const QString& programFolder, FILE* out, FILE* err)
{
    // Photos are decoded through Qt's image plugins: a core application is
    // all it takes, no display.
    std::unique_ptr<QCoreApplication> app;
    // An application object that already exists is reused; one made here is destroyed when run
    // returns.
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    // Also the name the settings are kept under.
    QCoreApplication::setApplicationName(QStringLiteral("Orvella"));
    // argv[0] is included because QCommandLineParser takes the first argument as the program's
    // name.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("compile"), QString()},
                       {QStringLiteral("export-video"), QString()},
                       {QStringLiteral("format"), QString(), QStringLiteral("F")},
                       {QStringLiteral("fade"), QString(), QStringLiteral("SECONDS")},
                       {QStringLiteral("music"), QString(), QStringLiteral("M")},
                       {QStringLiteral("motion"), QString(), QStringLiteral("M")},
                       {QStringLiteral("frame-rate"), QString(), QStringLiteral("R")},
                       {QStringLiteral("skip-unreadable"), QString()},
                       {{QStringLiteral("h"), QStringLiteral("help")}, QString()},
                       {QStringLiteral("version"), QString()}});
    // An unknown option or a missing value is reported with the parser's own text and status 2.
    if (!parser.parse(args))
        return usageError(err, parser.errorText());
    // Help is checked before version and before the mode check, so "--help --compile" prints the
    // usage and exits with 0.
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(kUsage, out);
        return Succeeded;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::fprintf(out, "orvbuild %s\n", ORV_VERSION);
        return Succeeded;
    }
    const bool compiling = parser.isSet(QStringLiteral("compile"));
    const bool exporting = parser.isSet(QStringLiteral("export-video"));
    // Rejects both modes at once as well as neither.
    if (compiling == exporting)
        return usageError(err, QStringLiteral("Give either --compile or --export-video."));
    const QStringList positional = parser.positionalArguments();
    // applicationDirPath needs the application object made above, so this must stay after it.
    const QString programs = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    if (exporting)
        return exportVideo(positional, parser, programs, out, err);
    // The compile path takes exactly one project file; --export-video counted its own positionals
    // above.
    if (positional.size() != 1)
        return usageError(err, QStringLiteral("--compile takes one project file."));
    return compile(QFileInfo(positional[0]).absoluteFilePath(), parser.isSet(QStringLiteral("skip-unreadable")),
                   programs, out, err);
}
