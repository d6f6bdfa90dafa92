// The video export's windows: the dialog turns the user's choices into the
// export's options; the progress window cancels, and shows the end on the
// screen (the file to open, or what went wrong).

#include <QtTest>

#include "windows/VideoExportDialog.h"
#include "windows/VideoExportProgress.h"

#include "Pictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

// Tests the video export's two windows by driving their widgets directly and checking what they
// report. The dialog is built from an album path and a flag for whether the show has music, and
// may take a callback that picks a file and one that accepts or refuses it. Each row of
// dialogAnswers applies a sequence of clicks and then compares options() field by field. The
// progress window is opened with begin(), fed progress(), and closed or turned into its final
// state by end(), and begin() clears any earlier cancel. The last test runs a real VideoExporter
// with the window as its listener and presses Cancel from a timer.
Q_DECLARE_METATYPE(VideoExportOptions)

class TestVideoWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void dialogCaptions();
    void dialogAnswers_data();
    void dialogAnswers();
    void dialogWithoutMusic();
    void browseOffersAnotherFile();
    void refusedFileKeepsTheDialogOpen();
    void progressCancels();
    void progressShowsTheEnd_data();
    void progressShowsTheEnd();
    void cancelReachesARunningExport();

private:
    // Holds the JPEG photos and the output file of cancelReachesARunningExport, and is removed
    // with the test object.
    QTemporaryDir m_dir;
};

void TestVideoWindows::initTestCase()
{
    // Checked once, before any test runs, because the last test writes into this directory.
    QVERIFY(m_dir.isValid());
}

void TestVideoWindows::dialogCaptions()
{
    // The suggested file is the album path with .orv replaced by .mp4, so "/albums/Summer.orv"
    // gives "/albums/Summer.mp4".
    VideoExportDialog dialog("/albums/Summer.orv", true);
    QStringList formats;
    for (int i = 0; i < dialog.format->count(); ++i)
        formats << dialog.format->itemText(i);
    // The order matters: dialogAnswers picks formats by index, with 2 as 4K, 3 as Phone and 4 as
    // Square.
    QCOMPARE(formats, QStringList({QString::fromUtf8("Full HD 1920×1080"), QString::fromUtf8("HD 1280×720"),
                                   QString::fromUtf8("4K 3840×2160"), QString::fromUtf8("Phone, upright 1080×1920"),
                                   QString::fromUtf8("Square 1080×1080")}));
    QCOMPARE(dialog.cut->text(), QString("Cut"));
    QCOMPARE(dialog.crossFade->text(), QString("Cross-fade"));
    QCOMPARE(dialog.loopMusic->text(), QString("Loop the music to the end of the show"));
    QCOMPARE(dialog.fitToMusic->text(), QString("Fit the show to the music"));
    QCOMPARE(dialog.noMusic->text(), QString("No music"));
    QCOMPARE(dialog.file->text(), QString("/albums/Summer.mp4"));
    QVERIFY(!dialog.fadeLength->isEnabled()); // until Cross-fade is chosen
    QStringList motions;
    for (int i = 0; i < dialog.motion->count(); ++i)
        motions << dialog.motion->itemText(i);
    QCOMPARE(motions, QStringList({"None, as in the album", "Slow zoom and pan"}));
    QCOMPARE(dialog.constantRate->text(), QString("Constant frame rate"));
    QVERIFY(!dialog.constantRate->isChecked()); // what plays everywhere
    QVERIFY(!dialog.frameRate->isEnabled());    // until it is chosen
    // This is index 0 of the rates. In dialogAnswers, index 2 yields 50.
    QCOMPARE(dialog.frameRate->currentText(), QString("30 frames a second"));
    // When to choose it, said beside it.
    QVERIFY(dialog.constantRateWhen->text().contains("video editor"));
}

void TestVideoWindows::dialogAnswers_data()
{
    // Each row carries a callable, so every case can apply its own sequence of clicks to a fresh
    // dialog.
    QTest::addColumn<std::function<void(VideoExportDialog&)>>("choose");
    QTest::addColumn<VideoExportOptions>("expected");
    // A frameRate of 0 stands for no constant rate, as the last row shows after the box is
    // unchecked again.
    auto expect = [](VideoFormat format, int fadeMs, VideoMusic music, const QString& out, bool skip = false,
                     VideoMotion motion = VideoMotion::None, int frameRate = 0) {
        VideoExportOptions o;
        o.motion = motion;
        o.frameRate = frameRate;
        o.format = format;
        o.crossFadeMs = fadeMs;
        o.music = music;
        o.outputPath = out;
        o.skipUnreadable = skip;
        return o;
    };
    using D = VideoExportDialog;
    // An untouched dialog gives Full HD, Cut (0 ms), looped music and the suggested path.
    QTest::newRow("as it comes") << std::function<void(D&)>([](D&) {})
                                 << expect(VideoFormat::FullHd, 0, VideoMusic::Loop, "/albums/Summer.mp4");
    QTest::newRow("phone, 2 s cross-fades, fitted") << std::function<void(D&)>([](D& d) {
        d.format->setCurrentIndex(3);
        d.crossFade->click();
        // The fade lengths by index: 0 gives 500 ms, 2 gives 2000 ms, and the untouched default
        // after clicking Cross-fade gives 1000 ms.
        d.fadeLength->setCurrentIndex(2);
        d.fitToMusic->click();
    }) << expect(VideoFormat::Phone, 2000, VideoMusic::FitShow, "/albums/Summer.mp4");
    // Choosing Cut sets crossFadeMs back to 0, whatever fade length was picked before.
    QTest::newRow("a fade length chosen, then Cut after all") << std::function<void(D&)>([](D& d) {
        d.crossFade->click();
        d.fadeLength->setCurrentIndex(0);
        d.cut->click();
    }) << expect(VideoFormat::FullHd, 0, VideoMusic::Loop, "/albums/Summer.mp4");
    QTest::newRow("half-second fades in 4K without music, skipping") << std::function<void(D&)>([](D& d) {
        d.format->setCurrentIndex(2);
        d.crossFade->click();
        d.fadeLength->setCurrentIndex(0);
        d.noMusic->click();
        d.skipUnreadable->click();
    }) << expect(VideoFormat::UltraHd, 500, VideoMusic::None, "/albums/Summer.mp4", true);
    // options() adds a missing .mp4, so "/videos/For Grandma" becomes "/videos/For Grandma.mp4".
    QTest::newRow("a name typed without .mp4") << std::function<void(D&)>([](D& d) {
        d.format->setCurrentIndex(4);
        d.file->setText("/videos/For Grandma");
    }) << expect(VideoFormat::Square, 0, VideoMusic::Loop, "/videos/For Grandma.mp4");
    QTest::newRow("moving, with fades") << std::function<void(D&)>([](D& d) {
        d.motion->setCurrentIndex(1);
        d.crossFade->click();
    }) << expect(VideoFormat::FullHd, 1000, VideoMusic::Loop, "/albums/Summer.mp4", false, VideoMotion::Zoom);
    QTest::newRow("a constant 50 frames a second") << std::function<void(D&)>([](D& d) {
        d.constantRate->click();
        d.frameRate->setCurrentIndex(2);
    }) << expect(VideoFormat::FullHd, 0, VideoMusic::Loop, "/albums/Summer.mp4", false, VideoMotion::None, 50);
    // Unchecking the box drops the chosen rate, and frameRate returns to 0.
    QTest::newRow("a rate chosen, then not constant after all") << std::function<void(D&)>([](D& d) {
        d.constantRate->click();
        d.frameRate->setCurrentIndex(3);
        d.constantRate->click();
    }) << expect(VideoFormat::FullHd, 0, VideoMusic::Loop, "/albums/Summer.mp4");
}

void TestVideoWindows::dialogAnswers()
{
    QFETCH(std::function<void(VideoExportDialog&)>, choose);
    QFETCH(VideoExportOptions, expected);
    VideoExportDialog dialog("/albums/Summer.orv", true);
    choose(dialog);
    const VideoExportOptions got = dialog.options();
    QCOMPARE(int(got.format), int(expected.format));
    QCOMPARE(got.crossFadeMs, expected.crossFadeMs);
    QCOMPARE(int(got.music), int(expected.music));
    QCOMPARE(got.outputPath, expected.outputPath);
    QCOMPARE(got.skipUnreadable, expected.skipUnreadable);
    QCOMPARE(int(got.motion), int(expected.motion));
    QCOMPARE(got.frameRate, expected.frameRate);
    // In every row the rate box is enabled exactly when Constant frame rate is checked, including
    // after a check and an uncheck.
    QCOMPARE(dialog.frameRate->isEnabled(), dialog.constantRate->isChecked());
    // Between photos and music are two separate choices.
    QVERIFY(dialog.cut->isChecked() != dialog.crossFade->isChecked());
    // Exactly one of the three music choices is checked.
    QCOMPARE(
        int(dialog.loopMusic->isChecked()) + int(dialog.fitToMusic->isChecked()) + int(dialog.noMusic->isChecked()), 1);
}

void TestVideoWindows::dialogWithoutMusic()
{
    // False means the show has no music, so the two music choices are disabled and No music is
    // preselected.
    VideoExportDialog dialog("/albums/Quiet.orv", false);
    QVERIFY(!dialog.loopMusic->isEnabled());
    QVERIFY(!dialog.fitToMusic->isEnabled());
    QVERIFY(dialog.noMusic->isChecked());
    QCOMPARE(int(dialog.options().music), int(VideoMusic::None));
    // No file, no export.
    QPushButton* ok = dialog.buttons->button(QDialogButtonBox::Ok);
    QVERIFY(ok->isEnabled());
    // Ok follows the file field as it changes, not only its state at construction.
    dialog.file->clear();
    QVERIFY(!ok->isEnabled());
}

void TestVideoWindows::browseOffersAnotherFile()
{
    QString offered;
    QString answer = "/elsewhere/Summer video.mp4";
    // The browse callback is given the current file and returns the chosen one. An empty answer
    // counts as cancelled and leaves the field unchanged.
    VideoExportDialog dialog("/albums/Summer.orv", true, [&](const QString& current) {
        offered = current;
        return answer;
    });
    QVERIFY(!dialog.browse->isHidden());
    dialog.browse->click();
    QCOMPARE(offered, QString("/albums/Summer.mp4"));
    QCOMPARE(dialog.options().outputPath, answer);
    // Changing one's mind in the file dialog keeps the name.
    answer.clear();
    dialog.browse->click();
    QCOMPARE(dialog.file->text(), QString("/elsewhere/Summer video.mp4"));

    VideoExportDialog plain("/albums/Summer.orv", true);
    // Without a browse callback the Browse button stays hidden.
    QVERIFY(plain.browse->isHidden());
}

// A file the caller refuses (one the show is made of) leaves the dialog
// open for another name; the caller has said why.
void TestVideoWindows::refusedFileKeepsTheDialogOpen()
{
    QStringList asked;
    // The accept callback gets the dialog as owner and the path. This one refuses the suggested
    // name, and it also refuses if the owner is wrong, so a wrong owner would fail the test.
    VideoExportDialog dialog("/albums/Summer.orv", true, {}, [&](QWidget* owner, const QString& path) {
        asked << path;
        return owner == &dialog && path != "/albums/Summer.mp4";
    });
    // The dialog is shown so that isVisible() can tell whether Ok closed it.
    dialog.show();
    dialog.buttons->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(asked, QStringList{"/albums/Summer.mp4"});
    QVERIFY(dialog.isVisible());
    // A refusal leaves the result Rejected and the window open.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    dialog.file->setText("/albums/Summer video.mp4");
    dialog.buttons->button(QDialogButtonBox::Ok)->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestVideoWindows::progressCancels()
{
    // An empty open callback is enough here, because no export ends as Written.
    VideoExportProgress progress({});
    progress.begin("/albums/Summer.mp4");
    QVERIFY(progress.isVisible());
    QVERIFY(progress.what->text().contains("/albums/Summer.mp4"));
    // The bar runs to 1000, so 0.25 shows as 250. The 42 seconds left are shown as about 45.
    progress.progress(0.25, 42);
    QCOMPARE(progress.bar->value(), 250);
    QCOMPARE(progress.timeLeft->text(), QString("About 45 seconds left"));
    QVERIFY(!progress.cancelRequested());
    // Escape does not close the window. It only records the cancel and disables the button until
    // end() arrives.
    QTest::keyClick(&progress, Qt::Key_Escape);
    QVERIFY(progress.cancelRequested());
    QVERIFY(progress.isVisible()); // until the export has stopped
    QVERIFY(!progress.cancelOrClose->isEnabled());
    VideoExportResult cancelled;
    cancelled.outcome = VideoExportResult::Outcome::Cancelled;
    // A Cancelled end hides the window with no final message, whereas Written and Failed stay
    // visible.
    progress.end(cancelled);
    QVERIFY(!progress.isVisible());

    // A new export starts afresh.
    progress.begin("/albums/Autumn.mp4");
    // begin() clears the cancel flag left by the previous export.
    QVERIFY(!progress.cancelRequested());
    progress.cancelOrClose->click();
    QVERIFY(progress.cancelRequested());
}

void TestVideoWindows::progressShowsTheEnd_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // Notes do not change the Written outcome. They only join the details.
    QTest::newRow("written") << int(VideoExportResult::Outcome::Written) << QStringList() << QStringList() << "Success!"
                             << "The video is ready:\n/albums/Summer.mp4";
    QTest::newRow("written, a photo left out")
        << int(VideoExportResult::Outcome::Written) << QStringList()
        << QStringList{"The photo \"/p/x.jpg\" is left out: the file does not exist."} << "Success!"
        << "The video is ready:\n/albums/Summer.mp4";
    QTest::newRow("failed") << int(VideoExportResult::Outcome::Failed)
                            << QStringList{"The photo \"/p/a.jpg\" cannot be shown: Unsupported image format.",
                                           "The music \"/m/b.wav\" cannot be played: it is no WAV or MP3 file."}
                            << QStringList() << "Export Video"
                            << "The video was not written.";
}

void TestVideoWindows::progressShowsTheEnd()
{
    QFETCH(int, outcome);
    QFETCH(QStringList, failures);
    QFETCH(QStringList, notes);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QStringList opened;
    // The open callback records the path instead of opening the file.
    VideoExportProgress progress([&](const QString& path) { opened << path; });
    progress.begin("/albums/Summer.mp4");
    VideoExportResult result;
    result.outcome = VideoExportResult::Outcome(outcome);
    result.failures = failures;
    result.notes = notes;
    // Only a written video has an output path to offer.
    if (result.outcome == VideoExportResult::Outcome::Written)
        result.outputPath = "/albums/Summer.mp4";
    progress.end(result);

    QVERIFY(progress.isVisible());
    QCOMPARE(progress.windowTitle(), title);
    QCOMPARE(progress.what->text(), text);
    // The bar is hidden once the export has ended.
    QVERIFY(!progress.bar->isVisible());
    const QStringList shown = failures + notes;
    // The details list the failures first, then the notes, one per line. They are hidden when both
    // lists are empty.
    QCOMPARE(progress.details->isVisible(), !shown.isEmpty());
    QCOMPARE(progress.details->text(), shown.join('\n'));
    QCOMPARE(progress.cancelOrClose->text(), QString("Close"));
    QCOMPARE(progress.open->isVisible(), result.outcome == VideoExportResult::Outcome::Written);
    // Open calls the callback with the written path and closes the window. Close on a failure
    // closes it without calling the callback.
    if (progress.open->isVisible()) {
        progress.open->click();
        QCOMPARE(opened, QStringList{"/albums/Summer.mp4"});
    } else {
        progress.cancelOrClose->click();
        QVERIFY(opened.isEmpty());
    }
    QVERIFY(!progress.isVisible());
}

// The window as the export's listener, the export on the window's own
// thread: the window stays drawn and its Cancel reaches the export.
void TestVideoWindows::cancelReachesARunningExport()
{
    // Twenty plain 640×480 photos rendered in 4K with 2-second fades make the export long enough
    // to be cancelled partway.
    QImage red(640, 480, QImage::Format_RGB32);
    red.fill(Qt::red);
    VideoShow show;
    for (int i = 0; i < 20; ++i) {
        const QString p = m_dir.filePath(QString("photo%1.jpg").arg(i));
        QVERIFY(red.save(p, "JPG"));
        show.photos << p;
    }
    VideoExportOptions options;
    options.format = VideoFormat::UltraHd;
    options.crossFadeMs = 2000;
    options.outputPath = m_dir.filePath("Long.mp4");
    VideoExportProgress progress({});
    progress.begin(options.outputPath);
    // Cancel pressed once the export has shown some progress.
    QTimer press;
    // The timer's slot runs on this thread, which exporter.run() occupies. It can fire only while
    // run() is processing events, so a Cancelled outcome shows that run() lets events through.
    connect(&press, &QTimer::timeout, &progress, [&] {
        if (progress.bar->value() > 0)
            progress.cancelOrClose->click();
    });
    // The bar is checked every 10 ms.
    press.start(10);
    VideoExporter exporter;
    // The window itself is passed as the export's listener, which is how its bar moves and its
    // cancel flag is read.
    const VideoExportResult r = exporter.run(show, options, progress);
    press.stop();
    QCOMPARE(int(r.outcome), int(VideoExportResult::Outcome::Cancelled));
    progress.end(r);
    QVERIFY(!progress.isVisible());
    // A cancelled export leaves no partial output file behind.
    QVERIFY(!QFile::exists(options.outputPath));
}

// Creates the application that the widgets need and runs each private slot in declaration order.
// The .moc include is needed because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestVideoWindows)
#include "tst_videowindows.moc"
