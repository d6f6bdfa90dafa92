// Rip a five-minute track from a generated disc image beside cat of the
// image's bytes into a file in the same folder, in the same run; also the
// rip through the wizard, whose panels redraw after every read.
//
//   bench_rip [rounds] [minutes]

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

#include "BenchTiming.h"
#include "CdImage.h"
#include "Controls.h"
#include "audio/OrvSound.h"
#include "sound/TrackRipper.h"
#include "windows/CdImportWizard.h"

namespace {

// Answers every box with OK and keeps what it said.
class SilentPrompts : public IPrompts {
public:
    QStringList files;
    QStringList said;
    MsgAnswer message(QWidget*, const QString& caption, const QString& text, MsgIcon, MsgButtons) override
    {
        said << caption + QStringLiteral(": ") + text;
        return MsgAnswer::Ok;
    }
    QStringList fileDialog(QWidget*, FileDialogSetup&) override { return files; }
};

struct NullView : IRipView {
    void showTrack(const QString&) override { }
    void showTime(const QString&) override { }
    void showFile(const QString&) override { }
    void showWritten(const QString&) override { }
    void setBarMaximum(qint64) override { }
    void setBarPosition(qint64) override { }
};

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    const int minutes = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    // Beside the build, not in /tmp, which may be a RAM disk.
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_rip-XXXXXX"));
    const QByteArray pcm = cdimage::pcm(minutes * 60 * cdimage::kSectorsPerSecond, 1);
    const QString cue = cdimage::write(dir.path(), QStringLiteral("disc"), {pcm});
    const QString bin = dir.filePath(QStringLiteral("disc.bin"));
    const QString track = cue + QStringLiteral("/Track 01.cda");
    const QString out = dir.filePath(QStringLiteral("rip.wav"));
    const QString copy = dir.filePath(QStringLiteral("copy.bin"));
    if (!dir.isValid() || QFileInfo(bin).size() != pcm.size())
        benchFailed("bench_rip", QStringLiteral("cannot write the disc image in %1").arg(dir.path()));
    if (!orvsound_init(0, 44100) || !orvsound_cd_add_image(cue.toUtf8().constData())) {
        std::fprintf(stderr, "bench_rip: audio layer not ready (%d)\n", orvsound_error());
        return 1;
    }
    const double mb = double(pcm.size()) / 1e6;

    NullView view;
    const auto rip = [&] {
        const RipResult result = TrackRipper::rip(track, out, view);
        if (result.outcome != RipOutcome::Done || QFileInfo(out).size() != pcm.size() + 44)
            benchFailed("bench_rip",
                        QStringLiteral("the rip failed: %1").arg(TrackRipper::failureText(result, track, out)));
    };
    const auto cat = [&] {
        QProcess cat;
        cat.setStandardOutputFile(copy);
        cat.start(QStringLiteral("cat"), {bin});
        if (!cat.waitForFinished(-1) || cat.exitStatus() != QProcess::NormalExit || cat.exitCode() != 0
            || QFileInfo(copy).size() != pcm.size())
            benchFailed("bench_rip", QStringLiteral("cat failed: %1").arg(cat.errorString()));
    };
    // Once to warm the page cache for both.
    rip();
    cat();

    // The two take turns, each starting with nothing of the other waiting
    // to be written back: measured one after the other, whichever ran
    // while the kernel flushed the last rounds' 50 MB files paid for it,
    // which swung the ratio between about 0.25 and 0.6.
    std::vector<double> catTimes, ripTimes;
    for (int r = 0; r < rounds; ++r) {
        ::sync();
        catTimes.push_back(medianMs(1, cat));
        ::sync();
        ripTimes.push_back(medianMs(1, rip));
    }
    // Other programs on the machine slow whole stretches of rounds; the
    // ratio of each cat to the rip right after it cancels that out.
    std::vector<double> ratios;
    for (size_t i = 0; i < catTimes.size(); ++i)
        ratios.push_back(catTimes[i] / ripTimes[i]);
    std::sort(ratios.begin(), ratios.end());
    std::sort(catTimes.begin(), catTimes.end());
    std::sort(ripTimes.begin(), ripTimes.end());
    const double catMs = catTimes[catTimes.size() / 2];
    const double ripMs = ripTimes[ripTimes.size() / 2];
    ::sync();
    const double wizardMs = medianMs(rounds, [&] {
        QFile::remove(out);
        SilentPrompts prompts;
        prompts.files = {out};
        CdImportWizard w(prompts, dir.path() + QLatin1Char('/'), {});
        auto* drives = control<QComboBox>(w, "driveCombo");
        drives->setCurrentIndex(drives->findText(QStringLiteral("disc.cue (disc image)")));
        control<QListWidget>(w, "trackList")->item(0)->setSelected(true);
        control<QPushButton>(w, "wavFileButton")->click();
        control<QStackedWidget>(w, "pages")->setCurrentIndex(3);
        w.show();
        control<QPushButton>(w, "importButton")->click();
        // The wizard says how the rip ended.
        if (prompts.said.size() != 1 || !prompts.said.first().startsWith(QLatin1String("Import Success!"))
            || QFileInfo(out).size() != pcm.size() + 44)
            benchFailed("bench_rip",
                        QStringLiteral("the rip in the wizard failed: %1").arg(prompts.said.join(QLatin1Char(' '))));
    });

    std::printf("track: %d min, %.1f MB of PCM; median of %d rounds\n", minutes, mb, rounds);
    std::printf("%-28s %9.1f ms %8.1f MB/s  (rounds %.1f .. %.1f)\n", "cat image > file", catMs, mb / catMs * 1000,
                catTimes.front(), catTimes.back());
    std::printf("%-28s %9.1f ms %8.1f MB/s  (rounds %.1f .. %.1f)\n", "rip to WAV", ripMs, mb / ripMs * 1000,
                ripTimes.front(), ripTimes.back());
    std::printf("%-28s %9.2f  (median of the rounds' own ratios; fastest rounds %.2f)\n", "ratio cat / rip",
                ratios[ratios.size() / 2], catTimes.front() / ripTimes.front());
    std::printf("%-28s %9.1f ms %8.1f MB/s  ratio %.2f\n", "rip in the wizard (drawn)", wizardMs, mb / wizardMs * 1000,
                catMs / wizardMs);
    orvsound_free();
    return 0;
}
