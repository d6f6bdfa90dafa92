// The audio CD import: ripping a track of a generated disc image into a
// WAV file, its failures, and the wizard's pages, buttons and messages.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>
#include <optional>

#include "FileSizeLimit.h"

#include "CdImage.h"
#include "Controls.h"
#include "MakerFixture.h"
#include "Scripted.h"
#include "TestSettings.h"
#include "audio/OrvSound.h"
#include "platform/MakerSettings.h"
#include "sound/TrackRipper.h"
#include "windows/CdImportWizard.h"

namespace {

// Stands in for the wizard's panels: each text call is appended rather than replacing the last, so
// a test can check the whole sequence of messages a rip showed.
struct RecordingView : IRipView {
    QStringList track, time, file, written;
    // -1 until setBarMaximum is called.
    qint64 barMax = -1;
    QList<qint64> bar;
    void showTrack(const QString& t) override { track << t; }
    void showTime(const QString& t) override { time << t; }
    void showFile(const QString& t) override { file << t; }
    void showWritten(const QString& t) override { written << t; }
    void setBarMaximum(qint64 total) override { barMax = total; }
    void setBarPosition(qint64 p) override { bar << p; }
};

// Gives an empty array when the file cannot be opened, so a missing file reads as empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads four bytes from offset at as a little-endian unsigned value, e.g. bytes 01 02 00 00 give
// 0x0201 = 513; at + 3 must lie inside b.
quint32 le32At(const QByteArray& b, int at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16
           | quint32(uchar(b[at + 3])) << 24;
}

// Truncate makes the file hold exactly data, whatever was there before.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// The wizard's controls, found by their names.
struct Controls {
    explicit Controls(const CdImportWizard& w)
        : pages(control<QStackedWidget>(w, "pages")), backButton(control<QPushButton>(w, "backButton")),
          nextButton(control<QPushButton>(w, "nextButton")), cancelButton(control<QPushButton>(w, "cancelButton")),
          helpButton(control<QPushButton>(w, "helpButton")), driveCombo(control<QComboBox>(w, "driveCombo")),
          imageButton(control<QPushButton>(w, "imageButton")), trackEdit(control<QLineEdit>(w, "trackEdit")),
          playButton(control<QPushButton>(w, "playButton")), trackList(control<QListWidget>(w, "trackList")),
          wavFileEdit(control<QLineEdit>(w, "wavFileEdit")), wavFileButton(control<QPushButton>(w, "wavFileButton")),
          trackPanel(control<QLabel>(w, "trackPanel")), timePanel(control<QLabel>(w, "timePanel")),
          filePanel(control<QLabel>(w, "filePanel")), writtenLabel(control<QLabel>(w, "writtenLabel")),
          progressBar(control<QProgressBar>(w, "progressBar")), importButton(control<QPushButton>(w, "importButton")),
          useAsMusicCheck(control<QCheckBox>(w, "useAsMusicCheck"))
    { }
    QStackedWidget* pages;
    QPushButton* backButton;
    QPushButton* nextButton;
    QPushButton* cancelButton;
    QPushButton* helpButton;
    QComboBox* driveCombo;
    QPushButton* imageButton;
    QLineEdit* trackEdit;
    QPushButton* playButton;
    QListWidget* trackList;
    QLineEdit* wavFileEdit;
    QPushButton* wavFileButton;
    QLabel* trackPanel;
    QLabel* timePanel;
    QLabel* filePanel;
    QLabel* writtenLabel;
    QProgressBar* progressBar;
    QPushButton* importButton;
    QCheckBox* useAsMusicCheck;
};

} // namespace

// The tests share one temporary folder, with out/ for rip targets and Imports/ as the wizard's
// starting folder, and keep the raw audio of the generated tracks to compare ripped files with.
class TestCdImport : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    PrivateSettings m_settings;
    // The two generated cue sheets: disc with two tracks, minute with one.
    QString m_cue, m_cue60;
    // The audio each track holds: the bytes a rip has to copy after the WAV header.
    QByteArray m_track1, m_track2, m_track60;

    // Track n of a cue is addressed as a file under the cue path with a two-digit number, e.g.
    // entry(cue, 2) is cue + "/Track 02.cda"; the wizard lists tracks by these same strings.
    QString entry(const QString& cue, int n) const
    {
        return cue + QStringLiteral("/Track %1.cda").arg(n, 2, 10, QChar('0'));
    }
    // Targets go in out/, whose listing some tests compare, so each test removes what it writes
    // there.
    QString target(const QString& name) const { return m_dir.filePath(QStringLiteral("out/") + name); }

    // A wizard showing the test disc's drive.
    std::unique_ptr<CdImportWizard> wizard(ScriptedPrompts& prompts, ImportServices services = {})
    {
        // Imports/, trailing slash included, is where the save dialog starts; the drive list is
        // then switched to the image registered in initTestCase.
        auto w = std::make_unique<CdImportWizard>(prompts, m_dir.filePath(QStringLiteral("Imports/")), services);
        auto* drives = control<QComboBox>(*w, "driveCombo");
        drives->setCurrentIndex(drives->findText(QStringLiteral("disc.cue (disc image)")));
        return w;
    }
    // Clicks Next the given number of times, checking nothing in between.
    static void next(const Controls& c, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(c.nextButton, Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        // out/ and Imports/ have to exist before any test writes into them.
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("out"))));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("Imports"))));
        // 75 sectors make a second of CD audio: 3 × 75 + 11 sectors last just over 3 s, shown as 0
        // minutes and 3 seconds; 2 × 75 make 2 s and 60 × 75 a minute.
        m_track1 = cdimage::pcm(3 * 75 + 11, 1);
        m_track2 = cdimage::pcm(2 * 75, 2);
        m_cue = cdimage::write(m_dir.path(), QStringLiteral("disc"), {m_track1, m_track2});
        m_track60 = cdimage::pcm(60 * 75, 3);
        m_cue60 = cdimage::write(m_dir.path(), QStringLiteral("minute"), {m_track60});
        // The audio layer starts at 44100 Hz; only disc.cue is registered as a drive here, while
        // the minute image is ripped by its path alone.
        QVERIFY(orvsound_init(0, 44100));
        QVERIFY(orvsound_cd_add_image(m_cue.toUtf8().constData()));
    }
    // Frees the audio layer after the last test.
    void cleanupTestCase() { orvsound_free(); }

    // The header is a constant 44 bytes; the rip test compares bytes 8 to 35 of each written file
    // with it and reads the values at offsets 4 and 40 on their own, as those depend on the track.
    void headerIsTheFixedFortyFourBytes()
    {
        QCOMPARE(TrackRipper::wavHeader().toHex(), QByteArray("52494646"
                                                              "00000000"
                                                              "57415645"
                                                              "666d7420"
                                                              "10000000"
                                                              "0100"
                                                              "0200"
                                                              "44ac0000"
                                                              "10b10200"
                                                              "0400"
                                                              "1000"
                                                              "64617461"
                                                              "00000000"));
    }

    // Whole seconds split into minutes and the rest, e.g. 205 = 3 × 60 + 25; the word Minutes
    // stays plural even for 1 and 0.
    void playLengthText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("205") << qint64(205) << "Track is: 3 Minutes and 25 Seconds in play length";
        QTest::newRow("60") << qint64(60) << "Track is: 1 Minutes and 0 Seconds in play length";
        QTest::newRow("59") << qint64(59) << "Track is: 0 Minutes and 59 Seconds in play length";
        QTest::newRow("0") << qint64(0) << "Track is: 0 Minutes and 0 Seconds in play length";
    }
    void playLengthText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(TrackRipper::playLengthText(seconds), text);
    }

    void ripWritesTheTracksBytes_data()
    {
        QTest::addColumn<QString>("cue");
        QTest::addColumn<int>("track");
        QTest::addColumn<QString>("time");
        QTest::newRow("track 1") << "disc" << 1 << "Track is: 0 Minutes and 3 Seconds in play length";
        QTest::newRow("track 2") << "disc" << 2 << "Track is: 0 Minutes and 2 Seconds in play length";
        QTest::newRow("a minute") << "minute" << 1 << "Track is: 1 Minutes and 0 Seconds in play length";
    }
    void ripWritesTheTracksBytes()
    {
        QFETCH(QString, cue);
        QFETCH(int, track);
        QFETCH(QString, time);
        // The expected bytes: the minute track, or track 1 or 2 of disc.
        const QByteArray& pcm = cue == QLatin1String("minute") ? m_track60 : track == 1 ? m_track1 : m_track2;
        const QString trackFile = entry(cue == QLatin1String("minute") ? m_cue60 : m_cue, track);
        const QString out = target(QStringLiteral("rip.wav"));
        RecordingView v;
        const RipResult r = TrackRipper::rip(trackFile, out, v);
        QCOMPARE(int(r.outcome), int(RipOutcome::Done));

        const QByteArray wav = readAll(out);
        // The file is the header followed by the track's bytes and nothing else.
        QCOMPARE(wav.size(), pcm.size() + 44);
        QCOMPARE(wav.left(44).mid(8, 28), TrackRipper::wavHeader().mid(8, 28));
        // For N bytes of audio the value at offset 4 is N + 36, the file size less 8, and the one
        // at offset 40 is N.
        QCOMPARE(le32At(wav, 4), quint32(pcm.size() + 36));
        QCOMPARE(le32At(wav, 40), quint32(pcm.size()));
        QVERIFY(wav.mid(44) == pcm);

        // The time panel first shows the waiting text, then the length.
        QCOMPARE(v.time, QStringList({"Reading Track Information...please wait", time}));
        QCOMPARE(v.track, QStringList{"From: " + trackFile});
        QCOMPARE(v.file, QStringList{"To: " + out});
        QCOMPARE(v.barMax, qint64(pcm.size()));
        // Progress after every read of at most 40960 bytes, then back to 0.
        QCOMPARE(v.written.size(), (pcm.size() + 40959) / 40960 + 1);
        // The first line counts a full 40960 bytes, so each track here is at least that long.
        QCOMPARE(v.written.first(), QStringLiteral("40960 of %1 bytes written").arg(pcm.size()));
        QCOMPARE(v.written.at(v.written.size() - 2), QStringLiteral("%1 of %1 bytes written").arg(pcm.size()));
        QCOMPARE(v.written.last(), QStringLiteral("Import Complete!"));
        // The bar starts at 0, reaches N with the last read and is set back to 0 at the end.
        QCOMPARE(v.bar.first(), qint64(0));
        QCOMPARE(v.bar.at(v.bar.size() - 2), qint64(pcm.size()));
        QCOMPARE(v.bar.last(), qint64(0));
        // Only the WAV is left beside it.
        QCOMPARE(QDir(m_dir.filePath(QStringLiteral("out"))).entryList(QDir::Files), QStringList{"rip.wav"});
        // Removed so out/ is empty again for the tests that list it.
        QVERIFY(QFile::remove(out));
    }

    void emptyStreamGivesAHeaderOnly()
    {
        // A decode stream that has nothing to give: an empty WAV file.
        const QString empty = m_dir.filePath(QStringLiteral("empty.wav"));
        // A copy of the fixed header whose value at offset 4 is set to 36, the value a header with
        // no audio after it carries, as checked below.
        QByteArray silent = TrackRipper::wavHeader();
        silent.replace(4, 4, QByteArray::fromHex("24000000"));
        writeFile(empty, silent);
        const QString out = target(QStringLiteral("empty-out.wav"));
        RecordingView v;
        // The last argument replaces how the track is opened: it ignores the track name and
        // decodes the header-only WAV, so "/cd/Track 01.cda" is never read.
        const RipResult r = TrackRipper::rip(QStringLiteral("/cd/Track 01.cda"), out, v, [&](const QString&) {
            return orvsound_stream_create_file(0, empty.toUtf8().constData(), 0, 0, OS_STREAM_DECODE);
        });
        QCOMPARE(int(r.outcome), int(RipOutcome::Done));
        const QByteArray wav = readAll(out);
        QCOMPARE(wav.size(), 44);
        QCOMPARE(le32At(wav, 4), 36u);
        QCOMPARE(le32At(wav, 40), 0u);
        // With nothing to read, no progress line comes before "Import Complete!".
        QCOMPARE(v.time.last(), QStringLiteral("No Time Length available"));
        QCOMPARE(v.written, QStringList{"Import Complete!"});
        QVERIFY(QFile::remove(out));
    }

    void existingTargetIsReplaced()
    {
        const QString out = target(QStringLiteral("old.wav"));
        // The old file is three times the track's size, so the size check shows it was cut to the
        // new length rather than written over in place.
        writeFile(out, QByteArray(3 * m_track2.size(), 'x'));
        RecordingView v;
        QCOMPARE(int(TrackRipper::rip(entry(m_cue, 2), out, v).outcome), int(RipOutcome::Done));
        const QByteArray wav = readAll(out);
        QCOMPARE(wav.size(), m_track2.size() + 44);
        QVERIFY(wav.mid(44) == m_track2);
        QVERIFY(QFile::remove(out));
    }

    // Every failure: a message of its own, the stream freed, and no file
    // (or the old one unchanged) under the chosen name.
    void failedRips_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("oldFile");
        QTest::addColumn<int>("outcome");
        // The one-track image has no track 2.
        QTest::newRow("no such track") << "track" << false << int(RipOutcome::TrackUnreadable);
        QTest::newRow("no such track, old file") << "track" << true << int(RipOutcome::TrackUnreadable);
        // The folder nowhere/ does not exist, so the target cannot be created.
        QTest::newRow("folder missing") << "folder" << false << int(RipOutcome::TargetUncreatable);
        QTest::newRow("disc gone while reading") << "read" << false << int(RipOutcome::ReadFailed);
        QTest::newRow("disc gone while reading, old file") << "read" << true << int(RipOutcome::ReadFailed);
        QTest::newRow("disk full") << "full" << false << int(RipOutcome::WriteFailed);
        QTest::newRow("disk full, old file") << "full" << true << int(RipOutcome::WriteFailed);
    }
    void failedRips()
    {
        QFETCH(QString, kind);
        QFETCH(bool, oldFile);
        QFETCH(int, outcome);
        QTemporaryDir disc;
        // A private four-second image of 300 sectors, so shrinking it in the read rows leaves the
        // shared images intact.
        const QString cue = cdimage::write(disc.path(), QStringLiteral("d"), {cdimage::pcm(4 * 75, 9)});
        QString trackFile = entry(cue, kind == QLatin1String("track") ? 2 : 1);
        QString out = kind == QLatin1String("folder") ? m_dir.filePath(QStringLiteral("nowhere/x.wav"))
                                                      : target(QStringLiteral("failed.wav"));
        if (oldFile)
            writeFile(out, "old");
        // The handle the opener gave, 0 if it gave none.
        OrvHandle opened = 0;
        RecordingView v;
        // A full disk: writes past 64 KiB fail, as they would on a full one.
        std::optional<FileSizeLimit> full;
        // The limit holds only while the rip runs; it is lifted before the checks so the test's
        // own file work is not limited.
        if (kind == QLatin1String("full"))
            full.emplace(64 * 1024);
        const RipResult r = TrackRipper::rip(trackFile, out, v, [&](const QString& t) {
            opened = orvsound_cd_stream_create(t.toUtf8().constData(), OS_STREAM_DECODE);
            // Cut to 100 of its 300 sectors once the stream is open, so reading fails part way.
            if (kind == QLatin1String("read")) // the image shrinks under the reader
                QFile(disc.filePath(QStringLiteral("d.bin"))).resize(cdimage::kSectorBytes * 100);
            return opened;
        });
        full.reset();
        QCOMPARE(int(r.outcome), outcome);
        // Checked by freeing the stream again, which has to fail with a handle error.
        if (opened) {
            QVERIFY(!orvsound_stream_free(opened));
            QCOMPARE(orvsound_error(), int(OS_ERROR_HANDLE));
        }
        if (oldFile)
            QCOMPARE(readAll(out), QByteArray("old"));
        else
            QVERIFY(!QFileInfo::exists(out));
        // The whole of out/ is listed, so a leftover under any other name fails too.
        QCOMPARE(QDir(m_dir.filePath(QStringLiteral("out"))).entryList(QDir::Files),
                 oldFile ? QStringList{"failed.wav"} : QStringList());
        QFile::remove(out);
        QCOMPARE(v.written.last(), QStringLiteral("Import Failed!"));
        // A zero play length is not shown for a failed rip.
        QVERIFY(!v.time.contains(QStringLiteral("Track is: 0 Minutes and 0 Seconds in play length")));
        const QString text = TrackRipper::failureText(r, trackFile, out);
        // The message names the target when the folder or disk is at fault, the track otherwise.
        QVERIFY(text.contains(kind == QLatin1String("folder") || kind == QLatin1String("full") ? out : trackFile));
        QCOMPARE(TrackRipper::failureCaption(r), QStringLiteral("Import Failed!"));
        if (kind == QLatin1String("read"))
            QVERIFY(text.contains(QStringLiteral("%1 of %2 bytes").arg(r.dataBytes).arg(r.total)));
    }

    void wizardOpens()
    {
        ScriptedPrompts prompts;
        // Built directly rather than through wizard(), so the drive list keeps its first entry.
        CdImportWizard w(prompts, QStringLiteral("/imports/"), {});
        const Controls c(w);
        QCOMPARE(w.windowTitle(), QStringLiteral("Import from Audio CD"));
        QCOMPARE(c.pages->currentIndex(), 0);
        QVERIFY(!c.backButton->isEnabled());
        QVERIFY(c.nextButton->isEnabled());
        QCOMPARE(c.nextButton->text(), QStringLiteral("Next"));
        QVERIFY(!w.musicChosen());
        QVERIFY(c.trackEdit->text().isEmpty() && c.wavFileEdit->text().isEmpty());
        QCOMPARE(c.progressBar->value(), 0);
        QVERIFY(!c.useAsMusicCheck->isChecked());
        // No showTopic service is given, so the help button is hidden; helpShowsItsTopic gives one
        // and finds it not hidden.
        QVERIFY(!c.helpButton->isVisible() && c.helpButton->isHidden()); // no help to show
        // Every drive the audio layer knows is listed.
        int drives = 0;
        // The audio layer's drives are counted by asking for descriptions from index 0 until none
        // comes back.
        while (orvsound_cd_drive_description(uint32_t(drives)))
            ++drives;
        QVERIFY(drives >= 1);
        QCOMPARE(c.driveCombo->count(), drives);
        QCOMPARE(c.driveCombo->currentIndex(), 0);
        // The image comes after the system's drives.
        QCOMPARE(c.driveCombo->itemText(drives - 1), QStringLiteral("disc.cue (disc image)"));
        // No file is queued in prompts, so only the dialog's setup is checked.
        QTest::mouseClick(c.wavFileButton, Qt::LeftButton);
        QCOMPARE(prompts.dialogs.size(), 1);
        QCOMPARE(prompts.dialogs[0].title, QStringLiteral("Save Imported File As..."));
        QCOMPARE(prompts.dialogs[0].filter, QStringLiteral("Wav Files (*.wav)|*.wav"));
        QCOMPARE(prompts.dialogs[0].defaultSuffix, QStringLiteral("wav"));
        QVERIFY(prompts.dialogs[0].confirmOverwrite);
    }

    void choosingADriveListsItsTracks()
    {
        ScriptedPrompts prompts;
        QStringList played;
        ImportServices s;
        s.playTrack = [&](const QString& t) { played << t; };
        auto w = wizard(prompts, s);
        const Controls c(*w);
        // The two tracks of disc.cue, listed by the paths entry() builds.
        QCOMPARE(c.trackList->count(), 2);
        QCOMPARE(c.trackList->item(0)->text(), entry(m_cue, 1));
        QCOMPARE(c.trackList->item(1)->text(), entry(m_cue, 2));
        next(c);
        QCOMPARE(c.pages->currentIndex(), 1);
        QVERIFY(c.backButton->isEnabled());
        // On the track page Next waits for a track to be selected.
        QVERIFY(!c.nextButton->isEnabled());
        c.trackList->item(1)->setSelected(true);
        // Selecting a list item fills the track field.
        QCOMPARE(c.trackEdit->text(), entry(m_cue, 2));
        QVERIFY(c.nextButton->isEnabled());
        // The chosen track is the one the wizard plays.
        QTest::mouseClick(c.playButton, Qt::LeftButton);
        QCOMPARE(played, QStringList{entry(m_cue, 2)});
    }

    // Choosing a track, then another drive: Next stays, the track is gone,
    // and Import Track asks for it and goes back to the track page.
    void anotherDriveForgetsTheTrack()
    {
        QTemporaryDir other;
        const QString cue = cdimage::write(other.path(), QStringLiteral("other"), {cdimage::pcm(75, 4)});
        // A second image, so the drive can be changed.
        QVERIFY(orvsound_cd_add_image(cue.toUtf8().constData()));
        ScriptedPrompts prompts;
        prompts.files.enqueue({target(QStringLiteral("a.wav"))});
        auto w = wizard(prompts);
        const Controls c(*w);
        next(c);
        c.trackList->item(0)->setSelected(true);
        // Switching drive refills the list from the new image and clears the chosen track.
        c.driveCombo->setCurrentIndex(c.driveCombo->findText(QStringLiteral("other.cue (disc image)")));
        // No track is left to preview.
        QTest::mouseClick(c.playButton, Qt::LeftButton);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages[0].caption, QStringLiteral("No Track Selected"));
        prompts.messages.clear();
        QVERIFY(c.trackEdit->text().isEmpty());
        QCOMPARE(c.trackList->count(), 1);
        // Next stays enabled though no track is chosen any more, so the missing track is only
        // caught on Import.
        QVERIFY(c.nextButton->isEnabled());
        next(c);
        QTest::mouseClick(c.wavFileButton, Qt::LeftButton);
        next(c);
        QCOMPARE(c.pages->currentIndex(), 3);
        // Import without a track shows a message, returns to the track page and writes nothing.
        QTest::mouseClick(c.importButton, Qt::LeftButton);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages[0].caption, QStringLiteral("Missing Information!"));
        QCOMPARE(prompts.messages[0].text,
                 QStringLiteral("You must select a track to import and a location and name to save it to."));
        QCOMPARE(prompts.messages[0].icon, MsgIcon::Information);
        QCOMPARE(c.pages->currentIndex(), 1);
        QVERIFY(!QFileInfo::exists(target(QStringLiteral("a.wav"))));
    }

    void missingTargetGoesToTheFilePage()
    {
        ScriptedPrompts prompts;
        auto w = wizard(prompts);
        const Controls c(*w);
        next(c);
        c.trackList->item(0)->setSelected(true);
        next(c);
        QVERIFY(!c.nextButton->isEnabled());
        // Forced on, since no target was chosen, to reach the import page with an empty target.
        c.nextButton->setEnabled(true); // as if a target had been chosen and not kept
        next(c);
        QTest::mouseClick(c.importButton, Qt::LeftButton);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages[0].caption, QStringLiteral("Missing Information!"));
        // The empty target sends the wizard back to the file page.
        QCOMPARE(c.pages->currentIndex(), 2);
        // A direct jump: the buttons keep what they had on page 3.
        QVERIFY(c.backButton->isEnabled());
        QVERIFY(c.nextButton->isEnabled());
    }

    void pageRules()
    {
        ScriptedPrompts prompts;
        prompts.files.enqueue({target(QStringLiteral("p.wav"))});
        auto w = wizard(prompts);
        const Controls c(*w);
        next(c);
        QCOMPARE(c.pages->currentIndex(), 1);
        c.trackList->item(0)->setSelected(true);
        next(c);
        QCOMPARE(c.pages->currentIndex(), 2);
        QVERIFY(!c.nextButton->isEnabled());
        // Typing sets nothing; only the dialog does.
        c.wavFileEdit->setText(QStringLiteral("/tmp/typed.wav"));
        QTest::mouseClick(c.backButton, Qt::LeftButton);
        next(c);
        QCOMPARE(c.pages->currentIndex(), 2);
        QVERIFY(!c.nextButton->isEnabled());
        // The dialog returns the queued p.wav, which fills the field and enables Next.
        QTest::mouseClick(c.wavFileButton, Qt::LeftButton);
        QCOMPARE(c.wavFileEdit->text(), target(QStringLiteral("p.wav")));
        QVERIFY(c.nextButton->isEnabled());
        next(c);
        QCOMPARE(c.pages->currentIndex(), 3);
        QVERIFY(c.backButton->isEnabled());
        QVERIFY(c.nextButton->isEnabled()); // usable without importing
        QCOMPARE(c.nextButton->text(), QStringLiteral("Next"));
        next(c);
        // The last page: Next reads Finish and Back is disabled.
        QCOMPARE(c.pages->currentIndex(), 4);
        QCOMPARE(c.nextButton->text(), QStringLiteral("Finish"));
        QVERIFY(!c.backButton->isEnabled());
        QCOMPARE(prompts.messages.size(), 0);
        // Moving past the import page imports nothing.
        QVERIFY(!QFileInfo::exists(target(QStringLiteral("p.wav"))));
        // The file is the one the dialog gave.
        c.useAsMusicCheck->setChecked(true);
        next(c);
        // Finish with the box ticked answers the name the dialog gave.
        QCOMPARE(w->musicChosen(), std::optional<QString>(target(QStringLiteral("p.wav"))));
    }

    void backWalksToTheStart()
    {
        ScriptedPrompts prompts;
        auto w = wizard(prompts);
        const Controls c(*w);
        next(c);
        c.trackList->item(0)->setSelected(true);
        next(c);
        QTest::mouseClick(c.backButton, Qt::LeftButton);
        QCOMPARE(c.pages->currentIndex(), 1);
        // Going back keeps the chosen track, so Next stays enabled.
        QVERIFY(c.nextButton->isEnabled()); // a track is chosen
        QTest::mouseClick(c.backButton, Qt::LeftButton);
        QCOMPARE(c.pages->currentIndex(), 0);
        QVERIFY(!c.backButton->isEnabled());
        QVERIFY(c.nextButton->isEnabled());
    }

    void saveDialogProposesTheTrackName()
    {
        ScriptedPrompts prompts;
        const QString imports = m_dir.filePath(QStringLiteral("Imports/"));
        auto w = wizard(prompts);
        const Controls c(*w);
        // Without a track the proposed name is just ".wav".
        QTest::mouseClick(c.wavFileButton, Qt::LeftButton); // no track yet
        QCOMPARE(prompts.dialogs.size(), 1);
        QCOMPARE(prompts.dialogs[0].fileName, QStringLiteral(".wav"));
        QCOMPARE(prompts.dialogs[0].initialDir, imports);
        QCOMPARE(prompts.dialogs[0].name, QStringLiteral("saveWavDialog"));
        QCOMPARE(prompts.dialogs[0].kind, FileDialogSetup::Save);
        QVERIFY(c.wavFileEdit->text().isEmpty()); // cancelled: nothing changes

        c.trackList->item(1)->setSelected(true);
        prompts.files.enqueue({target(QStringLiteral("elsewhere.wav"))});
        QTest::mouseClick(c.wavFileButton, Qt::LeftButton);
        // The proposal is the track's base name with .wav: "Track 02.cda" gives "Track 02.wav".
        QCOMPARE(prompts.dialogs[1].fileName, QStringLiteral("Track 02.wav"));
        QCOMPARE(prompts.dialogs[1].initialDir, imports);
        QCOMPARE(c.wavFileEdit->text(), target(QStringLiteral("elsewhere.wav")));
        // Nothing is queued for this press, so the dialog counts as cancelled and the field keeps
        // elsewhere.wav.
        QTest::mouseClick(c.wavFileButton, Qt::LeftButton);
        QCOMPARE(prompts.dialogs[2].initialDir, imports); // kept for later presses
        QCOMPARE(c.wavFileEdit->text(), target(QStringLiteral("elsewhere.wav")));
        // The cancelled third press kept the file to the end.
        next(c, 4);
        c.useAsMusicCheck->setChecked(true);
        next(c);
        QCOMPARE(w->musicChosen(), std::optional<QString>(target(QStringLiteral("elsewhere.wav"))));
    }

    void preview()
    {
        ScriptedPrompts prompts;
        QStringList played;
        int stops = 0;
        ImportServices s;
        s.playTrack = [&](const QString& t) { played << t; };
        s.stopSound = [&] { ++stops; };
        auto w = wizard(prompts, s);
        const Controls c(*w);
        QTest::mouseClick(c.playButton, Qt::LeftButton);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages[0].caption, QStringLiteral("No Track Selected"));
        QCOMPARE(prompts.messages[0].text, QStringLiteral("Please select a track to preview first."));
        QCOMPARE(prompts.messages[0].icon, MsgIcon::Information);
        QVERIFY(played.isEmpty());
        // Play toggles: with a track it calls playTrack and reads Stop; pressed again it calls
        // stopSound and reads Preview.
        QCOMPARE(c.playButton->text(), QStringLiteral("Preview"));

        c.trackList->item(0)->setSelected(true);
        QTest::mouseClick(c.playButton, Qt::LeftButton);
        QCOMPARE(played, QStringList{entry(m_cue, 1)});
        QCOMPARE(c.playButton->text(), QStringLiteral("Stop"));
        QTest::mouseClick(c.playButton, Qt::LeftButton);
        QCOMPARE(stops, 1);
        QCOMPARE(c.playButton->text(), QStringLiteral("Preview"));
    }

    void previewOfAGoneDiscSaysNoTrack()
    {
        QTemporaryDir disc;
        const QString cue = cdimage::write(disc.path(), QStringLiteral("gone"), {cdimage::pcm(75, 7)});
        QVERIFY(orvsound_cd_add_image(cue.toUtf8().constData()));
        ScriptedPrompts prompts;
        QStringList played;
        ImportServices s;
        s.playTrack = [&](const QString& t) { played << t; };
        // An empty starting folder and a drive chosen by hand; the track is listed before the
        // image's data file is deleted.
        CdImportWizard w(prompts, QString(), s);
        const Controls c(w);
        c.driveCombo->setCurrentIndex(c.driveCombo->findText(QStringLiteral("gone.cue (disc image)")));
        c.trackList->item(0)->setSelected(true);
        QVERIFY(QFile::remove(disc.filePath(QStringLiteral("gone.bin"))));
        // The track can no longer be read, so the press is answered as if no track were selected
        // and playTrack is not called.
        QTest::mouseClick(c.playButton, Qt::LeftButton);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages[0].caption, QStringLiteral("No Track Selected"));
        QVERIFY(played.isEmpty());
    }

    // The whole way: preview, name, import, then Finish with or without the
    // box, or Cancel.
    void importAndClose_data()
    {
        // Only Finish with the box ticked sets the project's music.
        QTest::addColumn<QString>("close");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("setsMusic");
        QTest::newRow("finish, ticked") << "finish" << true << true;
        QTest::newRow("finish, not ticked") << "finish" << false << false;
        QTest::newRow("cancel, ticked") << "cancel" << true << false;
        QTest::newRow("escape, ticked") << "escape" << true << false;
        QTest::newRow("close box, ticked") << "closebox" << true << false;
    }
    void importAndClose()
    {
        QFETCH(QString, close);
        QFETCH(bool, tick);
        QFETCH(bool, setsMusic);
        QTemporaryDir program;
        ScriptedPrompts prompts;
        ScriptedShell shell;
        ScriptedDialogs dialogs;
        ScriptedDiscWriter disc;
        // The maker's parts around scripted prompts, shell, dialogs and disc writer; the project
        // starts saved and without music.
        MakerParts maker(program.path() + QLatin1Char('/'), prompts, shell, dialogs, disc);
        QVERIFY(maker.project.music().isEmpty());
        QVERIFY(maker.project.isSaved());

        const QString out = target(QStringLiteral("import.wav"));
        // Clears a file left by an earlier row.
        QFile::remove(out);
        prompts.files.enqueue({out});
        int stops = 0;
        ImportServices s;
        s.playTrack = [](const QString&) {};
        s.stopSound = [&] { ++stops; };
        auto w = wizard(prompts, s);
        const Controls c(*w);
        next(c);
        c.trackList->item(0)->setSelected(true);
        // Starts a preview so the rip has one to stop.
        QTest::mouseClick(c.playButton, Qt::LeftButton);
        next(c);
        QTest::mouseClick(c.wavFileButton, Qt::LeftButton);
        next(c);
        // Shown so that Escape and closing act on a visible dialog and the visibility check below
        // means something.
        w->show();
        QTest::mouseClick(c.importButton, Qt::LeftButton);

        QCOMPARE(stops, 1); // the preview stopped when the rip began
        QCOMPARE(c.playButton->text(), QStringLiteral("Preview"));
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages[0].caption, QStringLiteral("Import Success!"));
        // Lines joined with CRLF pairs.
        QCOMPARE(prompts.messages[0].text,
                 entry(m_cue, 1) + "\r\n\r\n was successfully imported (ripped) to\r\n\r\n" + out);
        QCOMPARE(prompts.messages[0].icon, MsgIcon::Information);
        QCOMPARE(c.pages->currentIndex(), 4);
        QCOMPARE(c.nextButton->text(), QStringLiteral("Finish"));
        QVERIFY(!c.backButton->isEnabled());
        // After a successful import, Import is disabled and the wizard waits on the last page.
        QVERIFY(!c.importButton->isEnabled());
        QCOMPARE(c.writtenLabel->text(), QStringLiteral("Import Complete!"));
        QCOMPARE(c.timePanel->text(), QStringLiteral("Track is: 0 Minutes and 3 Seconds in play length"));
        QCOMPARE(c.trackPanel->text(), "From: " + entry(m_cue, 1));
        QCOMPARE(c.filePanel->text(), "To: " + out);
        QCOMPARE(c.progressBar->value(), 0);
        QCOMPARE(c.progressBar->maximum(), m_track1.size());

        c.useAsMusicCheck->setChecked(tick);
        if (close == QLatin1String("finish"))
            next(c);
        else if (close == QLatin1String("cancel"))
            QTest::mouseClick(c.cancelButton, Qt::LeftButton);
        else if (close == QLatin1String("escape"))
            QTest::keyClick(w.get(), Qt::Key_Escape);
        else
            w->close();
        QVERIFY(!w->isVisible());
        // Only Finish accepts the dialog.
        QCOMPARE(w->result() == QDialog::Accepted, close == QLatin1String("finish"));
        // The import command takes what the wizard answers.
        dialogs.cdImports.enqueue(w->musicChosen());
        // The scripted dialogs hand the wizard's answer to importCdTrack; the music is set in the
        // Finish-and-ticked row alone.
        maker.projectCommands.importCdTrack();
        QCOMPARE(maker.project.music(), setsMusic ? out : QString());
        // Setting the music leaves the project unsaved.
        QCOMPARE(maker.project.isSaved(), !setsMusic);
        // The file stays whichever way the wizard closed.
        QCOMPARE(readAll(out).mid(44), m_track1);
        QFile::remove(out);
    }

    // Finish on the last page hands over the chosen name even when nothing
    // was imported.
    void finishWithoutImport()
    {
        ScriptedPrompts prompts;
        prompts.files.enqueue({target(QStringLiteral("never.wav"))});
        auto w = wizard(prompts);
        const Controls c(*w);
        next(c);
        c.trackList->item(0)->setSelected(true);
        next(c);
        QTest::mouseClick(c.wavFileButton, Qt::LeftButton);
        // Two clicks go from the file page past the import page to the last one.
        next(c, 2);
        c.useAsMusicCheck->setChecked(true);
        next(c);
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QVERIFY(w->musicChosen().has_value());
        QCOMPARE(w->musicChosen(), std::optional<QString>(target(QStringLiteral("never.wav"))));
    }

    void failedImportInTheWizard()
    {
        ScriptedPrompts prompts;
        // The target lies in a folder that does not exist, so the rip fails.
        prompts.files.enqueue({m_dir.filePath(QStringLiteral("nowhere/x.wav"))});
        auto w = wizard(prompts);
        const Controls c(*w);
        next(c);
        c.trackList->item(0)->setSelected(true);
        next(c);
        QTest::mouseClick(c.wavFileButton, Qt::LeftButton);
        next(c);
        QTest::mouseClick(c.importButton, Qt::LeftButton);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages[0].caption, QStringLiteral("Import Failed!"));
        QCOMPARE(prompts.messages[0].icon, MsgIcon::Error);
        // The message begins with the target path.
        QVERIFY(prompts.messages[0].text.startsWith(m_dir.filePath(QStringLiteral("nowhere/x.wav"))));
        // The wizard stays on the import page.
        QCOMPARE(c.pages->currentIndex(), 3);
        QCOMPARE(c.writtenLabel->text(), QStringLiteral("Import Failed!"));
        // Nothing was written: back and again are open.
        QVERIFY(c.backButton->isEnabled());
        QVERIFY(c.importButton->isEnabled());
    }

    void helpShowsItsTopic()
    {
        ScriptedPrompts prompts;
        QStringList topics;
        ImportServices s;
        s.showTopic = [&](const QString& topic, QWidget* owner) {
            topics << topic;
            // The topic is shown with the wizard as its owner, so owner must not be null.
            QVERIFY(owner);
        };
        auto w = wizard(prompts, s);
        const Controls c(*w);
        QVERIFY(!c.helpButton->isHidden());
        QTest::mouseClick(c.helpButton, Qt::LeftButton);
        QCOMPARE(topics, QStringList{"root/cdimport.html"});
    }

    void openingAnImageListsItAsADrive()
    {
        QTemporaryDir disc;
        const QString cue = cdimage::write(disc.path(), QStringLiteral("opened"),
                                           {cdimage::pcm(75, 8), cdimage::pcm(75, 9), cdimage::pcm(75, 10)});
        ScriptedPrompts prompts;
        // The first pick is the image's data file, not a cue sheet, and brings one message.
        prompts.files.enqueue({disc.filePath(QStringLiteral("opened.bin"))}); // not an image
        prompts.files.enqueue({cue});
        auto w = wizard(prompts);
        const Controls c(*w);
        QTest::mouseClick(c.imageButton, Qt::LeftButton);
        QCOMPARE(prompts.messages.size(), 1);
        QTest::mouseClick(c.imageButton, Qt::LeftButton);
        // The second dialog asks for cue sheets; the chosen one becomes the current drive with its
        // three tracks.
        QCOMPARE(prompts.dialogs[1].filter, QStringLiteral("CD Images (*.cue)|*.cue"));
        QCOMPARE(c.driveCombo->currentText(), QStringLiteral("opened.cue (disc image)"));
        QCOMPARE(c.trackList->count(), 3);
        QCOMPARE(c.trackList->item(2)->text(), entry(cue, 3));
    }
};

// QTEST_MAIN runs under a QApplication, as the wizard's widgets need.
QTEST_MAIN(TestCdImport)
#include "tst_cdimport.moc"
