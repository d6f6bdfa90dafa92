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
#include "MakerFixture.h"
#include "Scripted.h"
#include "TestSettings.h"
#include "audio/OrvSound.h"
#include "platform/MakerSettings.h"
#include "sound/TrackRipper.h"
#include "windows/CdImportWizard.h"

namespace {

// Records every call the ripper makes on its view, in order, so tests can compare the whole
// sequence of texts and bar positions; barMax starts at -1 so an unset maximum shows.
struct RecordingView : IRipView {
    QStringList track, time, file, written;
    qint64 barMax = -1;
    QList<qint64> bar;
    void showTrack(const QString& t) override { track << t; }
    void showTime(const QString& t) override { time << t; }
    void showFile(const QString& t) override { file << t; }
    void showWritten(const QString& t) override { written << t; }
    void setBarMaximum(qint64 total) override { barMax = total; }
    void setBarPosition(qint64 p) override { bar << p; }
};

// Gives an empty array when the file cannot be opened.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads four bytes from offset at as a little-endian unsigned value, e.g. bytes 01 02 00 00 give
// 513; there is no bounds check, so offsets must lie inside the data.
quint32 le32At(const QByteArray& b, int at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16
           | quint32(uchar(b[at + 3])) << 24;
}

// A failed open ends only this helper, since QVERIFY returns from the function it is in; Truncate
// makes sure no old bytes remain past the new data.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

} // namespace

class TestCdImport : public QObject {
    Q_OBJECT

private:
    // Owns out/ for rip targets and Imports/ as the wizard's import folder; the generated disc
    // images sit at its top level.
    QTemporaryDir m_dir;
    PrivateSettings m_settings;
    // m_cue is the two-track disc added as a drive in initTestCase; m_cue60, the one-minute disc,
    // is never added and is reached only by its track path.
    QString m_cue, m_cue60;
    // The exact samples written into each image, compared byte for byte with the body of a ripped
    // file.
    QByteArray m_track1, m_track2, m_track60;

    // Track n under a cue path, padded to two digits: n = 2 under /d/disc.cue gives
    // /d/disc.cue/Track 02.cda.
    QString entry(const QString& cue, int n) const
    {
        return cue + QStringLiteral("/Track %1.cda").arg(n, 2, 10, QChar('0'));
    }
    QString target(const QString& name) const { return m_dir.filePath(QStringLiteral("out/") + name); }

    // A wizard showing the test disc's drive.
    std::unique_ptr<CdImportWizard> wizard(ScriptedPrompts& prompts, ImportServices services = {})
    {
        // The import folder ends in a slash, and the save dialog's initial folder is compared with
        // it exactly as given.
        auto w = std::make_unique<CdImportWizard>(prompts, m_dir.filePath(QStringLiteral("Imports/")), services);
        // findText gives -1 when the image is not listed, which would leave no drive chosen, so
        // initTestCase must have added the disc.
        const int i = w->driveCombo->findText(QStringLiteral("disc.cue (disc image)"));
        w->driveCombo->setCurrentIndex(i);
        return w;
    }
    // Uses real mouse clicks, so a click on a disabled Next does nothing, as a user's click would.
    static void next(CdImportWizard& w, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(w.nextButton, Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("out"))));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("Imports"))));
        // Lengths are in CD sectors at 75 per second: 3 * 75 + 11 sectors is 3.15 seconds, shown
        // as 3 seconds, and 60 * 75 is exactly one minute.
        m_track1 = cdimage::pcm(3 * 75 + 11, 1);
        m_track2 = cdimage::pcm(2 * 75, 2);
        m_cue = cdimage::write(m_dir.path(), QStringLiteral("disc"), {m_track1, m_track2});
        m_track60 = cdimage::pcm(60 * 75, 3);
        m_cue60 = cdimage::write(m_dir.path(), QStringLiteral("minute"), {m_track60});
        // The sound layer is started once for all slots and freed in cleanupTestCase; only the
        // first disc is added as a drive here.
        QVERIFY(orvsound_init(0, 44100, 0, nullptr));
        QVERIFY(orvsound_cd_add_image(m_cue.toUtf8().constData()));
    }
    void cleanupTestCase() { orvsound_free(); }

    // The rip checks compare bytes 8 to 35 of a written file with this header, because the 32-bit
    // fields at offsets 4 and 40 are filled in per rip.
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

    // Minutes are whole sixties and seconds the remainder; the unit words do not change for 1 or
    // 0, e.g. 60 gives 1 Minutes and 0 Seconds.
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
        // The samples that went into the chosen row's track, so the file body can be compared byte
        // for byte.
        const QByteArray& pcm = cue == QLatin1String("minute") ? m_track60 : track == 1 ? m_track1 : m_track2;
        const QString trackFile = entry(cue == QLatin1String("minute") ? m_cue60 : m_cue, track);
        const QString out = target(QStringLiteral("rip.wav"));
        RecordingView v;
        const RipResult r = TrackRipper::rip(trackFile, out, v);
        QCOMPARE(int(r.outcome), int(RipOutcome::Done));

        const QByteArray wav = readAll(out);
        // The file is the 44-byte header followed by exactly the track's samples, with nothing
        // padded or trimmed.
        QCOMPARE(wav.size(), pcm.size() + 44);
        QCOMPARE(wav.left(44).mid(8, 28), TrackRipper::wavHeader().mid(8, 28));
        // The field at 4 counts what follows it, the data size plus 36; the field at 40 is the
        // data size alone.
        QCOMPARE(le32At(wav, 4), quint32(pcm.size() + 36));
        QCOMPARE(le32At(wav, 40), quint32(pcm.size()));
        QVERIFY(wav.mid(44) == pcm);

        // The time panel first shows a waiting text, then the length.
        QCOMPARE(v.time, QStringList({"Reading Track Information...please wait", time}));
        QCOMPARE(v.track, QStringList{"From: " + trackFile});
        QCOMPARE(v.file, QStringList{"To: " + out});
        QCOMPARE(v.barMax, qint64(pcm.size()));
        // Progress after every read of at most 40960 bytes, then back to 0.
        QCOMPARE(v.written.size(), (pcm.size() + 40959) / 40960 + 1);
        // With 100000 bytes the texts would read 40960, 81920 and 100000 of 100000, then Import
        // Complete!, four entries in all; every track here is larger than one read.
        QCOMPARE(v.written.first(), QStringLiteral("40960 of %1 bytes written").arg(pcm.size()));
        QCOMPARE(v.written.at(v.written.size() - 2), QStringLiteral("%1 of %1 bytes written").arg(pcm.size()));
        QCOMPARE(v.written.last(), QStringLiteral("Import Complete!"));
        // The bar is reset to 0 before the first read and again after the last, with the full size
        // just before that final reset.
        QCOMPARE(v.bar.first(), qint64(0));
        QCOMPARE(v.bar.at(v.bar.size() - 2), qint64(pcm.size()));
        QCOMPARE(v.bar.last(), qint64(0));
        // Only the WAV is left beside it.
        QCOMPARE(QDir(m_dir.filePath(QStringLiteral("out"))).entryList(QDir::Files), QStringList{"rip.wav"});
        // Removed so the next row's listing of out/ again finds only its own file.
        QVERIFY(QFile::remove(out));
    }

    void emptyStreamGivesAHeaderOnly()
    {
        // A decode stream that has nothing to give: an empty WAV file.
        const QString empty = m_dir.filePath(QStringLiteral("empty.wav"));
        // A bare header whose size field at 4 is set for no data, so the stream decodes no
        // samples.
        QByteArray silent = TrackRipper::wavHeader();
        silent.replace(4, 4, QByteArray::fromHex("24000000"));
        writeFile(empty, silent);
        const QString out = target(QStringLiteral("empty-out.wav"));
        RecordingView v;
        // The fourth argument replaces how a track path becomes a decode stream, so the rip reads
        // the empty file whatever track path it is given.
        const RipResult r = TrackRipper::rip(QStringLiteral("/cd/Track 01.cda"), out, v, [&](const QString&) {
            return orvsound_stream_create_file(0, empty.toUtf8().constData(), 0, 0, OS_STREAM_DECODE);
        });
        QCOMPARE(int(r.outcome), int(RipOutcome::Done));
        const QByteArray wav = readAll(out);
        QCOMPARE(wav.size(), 44);
        QCOMPARE(le32At(wav, 4), 36u);
        QCOMPARE(le32At(wav, 40), 0u);
        // With no samples the time panel says no length is available, and completion is the only
        // written text.
        QCOMPARE(v.time.last(), QStringLiteral("No Time Length available"));
        QCOMPARE(v.written, QStringList{"Import Complete!"});
        QVERIFY(QFile::remove(out));
    }

    void existingTargetIsReplaced()
    {
        const QString out = target(QStringLiteral("old.wav"));
        // An old file three times as large: unless the rip truncates, its tail would remain after
        // the new data.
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
        // kind picks the failure: a track past the disc's end, a target folder that does not
        // exist, an image cut short after the stream opens, or a cap on writes; oldFile checks
        // that an existing target survives unchanged.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("oldFile");
        QTest::addColumn<int>("outcome");
        QTest::newRow("no such track") << "track" << false << int(RipOutcome::TrackUnreadable);
        QTest::newRow("no such track, old file") << "track" << true << int(RipOutcome::TrackUnreadable);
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
        // A disc per row, so cutting its image short cannot affect the shared discs.
        QTemporaryDir disc;
        // Four seconds is 300 sectors, so data is left to read after the image is cut to 100
        // sectors.
        const QString cue = cdimage::write(disc.path(), QStringLiteral("d"), {cdimage::pcm(4 * 75, 9)});
        // This disc has one track, so Track 02 cannot be opened.
        QString trackFile = entry(cue, kind == QLatin1String("track") ? 2 : 1);
        QString out = kind == QLatin1String("folder") ? m_dir.filePath(QStringLiteral("nowhere/x.wav"))
                                                      : target(QStringLiteral("failed.wav"));
        if (oldFile)
            writeFile(out, "old");
        // Holds the handle the factory opened, so the test can check afterwards that the ripper
        // released it.
        OrvHandle opened = 0;
        RecordingView v;
        // A full disk: writes past 64 KiB fail, as they would on a full one.
        std::optional<FileSizeLimit> full;
        if (kind == QLatin1String("full"))
            full.emplace(64 * 1024);
        const RipResult r = TrackRipper::rip(trackFile, out, v, [&](const QString& t) {
            opened = orvsound_cd_stream_create(t.toUtf8().constData(), OS_STREAM_DECODE);
            if (kind == QLatin1String("read")) // the image shrinks under the reader
                QFile(disc.filePath(QStringLiteral("d.bin"))).resize(cdimage::kSectorBytes * 100);
            return opened;
        });
        // Lifted right after the rip, so the cap does not outlast it.
        full.reset();
        QCOMPARE(int(r.outcome), outcome);
        if (opened) {
            // Freeing the handle again must fail with the handle error, which shows the ripper
            // already released it.
            QVERIFY(!orvsound_stream_free(opened));
            QCOMPARE(orvsound_error(), int(OS_ERROR_HANDLE));
        }
        if (oldFile)
            QCOMPARE(readAll(out), QByteArray("old"));
        else
            QVERIFY(!QFileInfo::exists(out));
        // No partial file may be left in out/ either, only the old file when a row has one.
        QCOMPARE(QDir(m_dir.filePath(QStringLiteral("out"))).entryList(QDir::Files),
                 oldFile ? QStringList{"failed.wav"} : QStringList());
        QFile::remove(out);
        QCOMPARE(v.written.last(), QStringLiteral("Import Failed!"));
        // A failed rip never shows a zero length in the time panel.
        QVERIFY(!v.time.contains(QStringLiteral("Track is: 0 Minutes and 0 Seconds in play length")));
        const QString text = TrackRipper::failureText(r, trackFile, out);
        // Folder and disk-full failures concern the target, so their text names the output path;
        // the others name the track.
        QVERIFY(text.contains(kind == QLatin1String("folder") || kind == QLatin1String("full") ? out : trackFile));
        QCOMPARE(TrackRipper::failureCaption(r), QStringLiteral("Import Failed!"));
        // A read failure also says how far it got, from the data bytes and total in the result.
        if (kind == QLatin1String("read"))
            QVERIFY(text.contains(QStringLiteral("%1 of %2 bytes").arg(r.dataBytes).arg(r.total)));
    }

    void wizardOpens()
    {
        ScriptedPrompts prompts;
        CdImportWizard w(prompts, QStringLiteral("/imports/"), {});
        QCOMPARE(w.windowTitle(), QStringLiteral("Import from Audio CD"));
        QCOMPARE(w.pages->currentIndex(), 0);
        QVERIFY(!w.backButton->isEnabled());
        QVERIFY(w.nextButton->isEnabled());
        QCOMPARE(w.nextButton->text(), QStringLiteral("Next"));
        // cancelled starts true, so any close other than Finish counts as a cancel.
        QVERIFY(w.cancelled);
        QVERIFY(w.trackFile.isEmpty() && w.targetFile.isEmpty());
        QCOMPARE(w.progressBar->value(), 0);
        QVERIFY(!w.useAsMusicCheck->isChecked());
        QVERIFY(!w.helpButton->isVisible() && w.helpButton->isHidden()); // no help to show
        QVERIFY(w.driveCount >= 1);
        QCOMPARE(w.driveCombo->count(), w.driveCount);
        // Built directly rather than through wizard(), so the first drive stays selected.
        QCOMPARE(w.driveCombo->currentIndex(), 0);
        // The image comes after the system's drives.
        QCOMPARE(w.driveCombo->itemText(w.driveCount - 1), QStringLiteral("disc.cue (disc image)"));
        QCOMPARE(w.saveWavDialog.title, QStringLiteral("Save Imported File As..."));
        QCOMPARE(w.saveWavDialog.filter, QStringLiteral("Wav Files (*.wav)|*.wav"));
        QCOMPARE(w.saveWavDialog.defaultSuffix, QStringLiteral("wav"));
        QVERIFY(w.saveWavDialog.confirmOverwrite);
    }

    void choosingADriveListsItsTracks()
    {
        ScriptedPrompts prompts;
        auto w = wizard(prompts);
        QCOMPARE(w->trackList->count(), 2);
        QCOMPARE(w->trackList->item(0)->text(), entry(m_cue, 1));
        QCOMPARE(w->trackList->item(1)->text(), entry(m_cue, 2));
        next(*w);
        QCOMPARE(w->pages->currentIndex(), 1);
        QVERIFY(w->backButton->isEnabled());
        // Next stays off on the track page until a track is selected.
        QVERIFY(!w->nextButton->isEnabled());
        // Selecting the item alone fills trackFile and the edit; no click is needed.
        w->trackList->item(1)->setSelected(true);
        QCOMPARE(w->trackFile, entry(m_cue, 2));
        QCOMPARE(w->trackEdit->text(), entry(m_cue, 2));
        QVERIFY(w->nextButton->isEnabled());
    }

    // Choosing a track, then another drive: Next stays, the track is gone,
    // and Import Track asks for it and goes back to the track page.
    void anotherDriveForgetsTheTrack()
    {
        QTemporaryDir other;
        const QString cue = cdimage::write(other.path(), QStringLiteral("other"), {cdimage::pcm(75, 4)});
        // A second disc with one track, added as a drive so the combo can switch to it.
        QVERIFY(orvsound_cd_add_image(cue.toUtf8().constData()));
        ScriptedPrompts prompts;
        // The next save dialog answers with a.wav.
        prompts.files.enqueue({target(QStringLiteral("a.wav"))});
        auto w = wizard(prompts);
        next(*w);
        w->trackList->item(0)->setSelected(true);
        w->driveCombo->setCurrentIndex(w->driveCombo->findText(QStringLiteral("other.cue (disc image)")));
        QVERIFY(w->trackFile.isEmpty());
        QVERIFY(w->trackEdit->text().isEmpty());
        QCOMPARE(w->trackList->count(), 1);
        QVERIFY(w->nextButton->isEnabled());
        // Next works on the track page without a track; the target is then chosen and page 3
        // reached.
        next(*w);
        QTest::mouseClick(w->wavFileButton, Qt::LeftButton);
        next(*w);
        QCOMPARE(w->pages->currentIndex(), 3);
        // Import needs both a track and a target; with the track missing it shows one message,
        // returns to the track page and writes nothing.
        QTest::mouseClick(w->importButton, Qt::LeftButton);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages[0].caption, QStringLiteral("Missing Information!"));
        QCOMPARE(prompts.messages[0].text,
                 QStringLiteral("You must select a track to import and a location and name to save it to."));
        QCOMPARE(prompts.messages[0].icon, MsgIcon::Information);
        QCOMPARE(w->pages->currentIndex(), 1);
        QVERIFY(!QFileInfo::exists(target(QStringLiteral("a.wav"))));
    }

    void missingTargetGoesToTheFilePage()
    {
        ScriptedPrompts prompts;
        auto w = wizard(prompts);
        next(*w);
        w->trackList->item(0)->setSelected(true);
        next(*w);
        QVERIFY(!w->nextButton->isEnabled());
        w->nextButton->setEnabled(true); // as if a target had been chosen and not kept
        next(*w);
        QTest::mouseClick(w->importButton, Qt::LeftButton);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages[0].caption, QStringLiteral("Missing Information!"));
        // With a track but no target, Import goes back to the file page instead.
        QCOMPARE(w->pages->currentIndex(), 2);
        // A direct jump: the buttons keep what they had on page 3.
        QVERIFY(w->backButton->isEnabled());
        QVERIFY(w->nextButton->isEnabled());
    }

    void pageRules()
    {
        ScriptedPrompts prompts;
        prompts.files.enqueue({target(QStringLiteral("p.wav"))});
        auto w = wizard(prompts);
        next(*w);
        QCOMPARE(w->pages->currentIndex(), 1);
        w->trackList->item(0)->setSelected(true);
        next(*w);
        QCOMPARE(w->pages->currentIndex(), 2);
        QVERIFY(!w->nextButton->isEnabled());
        // Typing sets nothing; only the dialog does.
        w->wavFileEdit->setText(QStringLiteral("/tmp/typed.wav"));
        QVERIFY(w->targetFile.isEmpty());
        // The press takes the next queued answer and copies it into both targetFile and the edit.
        QTest::mouseClick(w->wavFileButton, Qt::LeftButton);
        QCOMPARE(w->targetFile, target(QStringLiteral("p.wav")));
        QCOMPARE(w->wavFileEdit->text(), w->targetFile);
        QVERIFY(w->nextButton->isEnabled());
        next(*w);
        QCOMPARE(w->pages->currentIndex(), 3);
        QVERIFY(w->backButton->isEnabled());
        QVERIFY(w->nextButton->isEnabled()); // usable without importing
        QCOMPARE(w->nextButton->text(), QStringLiteral("Next"));
        next(*w);
        // Page 4 is the last: Next becomes Finish and Back turns off.
        QCOMPARE(w->pages->currentIndex(), 4);
        QCOMPARE(w->nextButton->text(), QStringLiteral("Finish"));
        QVERIFY(!w->backButton->isEnabled());
        QCOMPARE(prompts.messages.size(), 0);
        // Walking past page 3 with Next imports nothing.
        QVERIFY(!QFileInfo::exists(w->targetFile));
    }

    void backWalksToTheStart()
    {
        ScriptedPrompts prompts;
        auto w = wizard(prompts);
        next(*w);
        w->trackList->item(0)->setSelected(true);
        next(*w);
        QTest::mouseClick(w->backButton, Qt::LeftButton);
        QCOMPARE(w->pages->currentIndex(), 1);
        QVERIFY(w->nextButton->isEnabled()); // a track is chosen
        QTest::mouseClick(w->backButton, Qt::LeftButton);
        QCOMPARE(w->pages->currentIndex(), 0);
        // Back is off on the first page while Next stays on.
        QVERIFY(!w->backButton->isEnabled());
        QVERIFY(w->nextButton->isEnabled());
    }

    void saveDialogProposesTheTrackName()
    {
        ScriptedPrompts prompts;
        const QString imports = m_dir.filePath(QStringLiteral("Imports/"));
        auto w = wizard(prompts);
        // With no track the proposed name is only the suffix, and the dialog opens in the folder
        // given to the wizard.
        QTest::mouseClick(w->wavFileButton, Qt::LeftButton); // no track yet
        QCOMPARE(prompts.dialogs.size(), 1);
        QCOMPARE(prompts.dialogs[0].fileName, QStringLiteral(".wav"));
        QCOMPARE(prompts.dialogs[0].initialDir, imports);
        QCOMPARE(prompts.dialogs[0].name, QStringLiteral("saveWavDialog"));
        QCOMPARE(prompts.dialogs[0].kind, FileDialogSetup::Save);
        QVERIFY(w->targetFile.isEmpty()); // cancelled: nothing changes

        w->trackList->item(1)->setSelected(true);
        // The answer differs from the proposal, and the answer is what is kept.
        prompts.files.enqueue({target(QStringLiteral("elsewhere.wav"))});
        QTest::mouseClick(w->wavFileButton, Qt::LeftButton);
        // The proposal is the track's name with .cda swapped for .wav.
        QCOMPARE(prompts.dialogs[1].fileName, QStringLiteral("Track 02.wav"));
        QCOMPARE(prompts.dialogs[1].initialDir, imports);
        QCOMPARE(w->targetFile, target(QStringLiteral("elsewhere.wav")));
        // No answer is queued, so this dialog is cancelled and the earlier target stays.
        QTest::mouseClick(w->wavFileButton, Qt::LeftButton);
        QCOMPARE(prompts.dialogs[2].initialDir, imports); // kept for later presses
        QCOMPARE(w->targetFile, target(QStringLiteral("elsewhere.wav")));
    }

    void preview()
    {
        ScriptedPrompts prompts;
        QStringList played;
        int stops = 0;
        // Service callbacks let the test count plays and stops without making sound.
        ImportServices s;
        s.playTrack = [&](const QString& t) { played << t; };
        s.stopSound = [&] { ++stops; };
        auto w = wizard(prompts, s);
        // Without a selected track Preview only shows a message, and the button keeps its text.
        QTest::mouseClick(w->playButton, Qt::LeftButton);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages[0].caption, QStringLiteral("No Track Selected"));
        QCOMPARE(prompts.messages[0].text, QStringLiteral("Please select a track to preview first."));
        QCOMPARE(prompts.messages[0].icon, MsgIcon::Information);
        QVERIFY(played.isEmpty());
        QCOMPARE(w->playButton->text(), QStringLiteral("Preview"));

        w->trackList->item(0)->setSelected(true);
        // The button toggles: Preview plays the track and then reads Stop, and Stop calls
        // stopSound and reads Preview again.
        QTest::mouseClick(w->playButton, Qt::LeftButton);
        QCOMPARE(played, QStringList{entry(m_cue, 1)});
        QCOMPARE(w->playButton->text(), QStringLiteral("Stop"));
        QTest::mouseClick(w->playButton, Qt::LeftButton);
        QCOMPARE(stops, 1);
        QCOMPARE(w->playButton->text(), QStringLiteral("Preview"));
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
        // An empty import folder is fine here, since no dialog opens.
        CdImportWizard w(prompts, QString(), s);
        w.driveCombo->setCurrentIndex(w.driveCombo->findText(QStringLiteral("gone.cue (disc image)")));
        w.trackList->item(0)->setSelected(true);
        // The image data is deleted after the track was listed and chosen, so the track can no
        // longer be read.
        QVERIFY(QFile::remove(disc.filePath(QStringLiteral("gone.bin"))));
        // An unreadable track gets the same message as no selection, and playTrack is never
        // called.
        QTest::mouseClick(w.playButton, Qt::LeftButton);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages[0].caption, QStringLiteral("No Track Selected"));
        QVERIFY(played.isEmpty());
    }

    // The whole way: preview, name, import, then Finish with or without the
    // box, or Cancel.
    void importAndClose_data()
    {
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
        // A fresh program folder per row, so the project starts with no music and saved.
        QTemporaryDir program;
        ScriptedPrompts prompts;
        ScriptedShell shell;
        ScriptedDialogs dialogs;
        ScriptedDiscWriter disc;
        MakerParts maker(program.path() + QLatin1Char('/'), prompts, shell, dialogs, disc);
        QVERIFY(maker.project.music().isEmpty());
        QVERIFY(maker.project.isSaved());

        const QString out = target(QStringLiteral("import.wav"));
        // Removed first so a file left by an earlier row cannot pass for this row's rip.
        QFile::remove(out);
        prompts.files.enqueue({out});
        int stops = 0;
        ImportServices s;
        s.playTrack = [](const QString&) {};
        s.stopSound = [&] { ++stops; };
        auto w = wizard(prompts, s);
        next(*w);
        w->trackList->item(0)->setSelected(true);
        // A preview is playing when Import is pressed.
        QTest::mouseClick(w->playButton, Qt::LeftButton);
        next(*w);
        QTest::mouseClick(w->wavFileButton, Qt::LeftButton);
        next(*w);
        // Shown so the close paths below can be checked through isVisible.
        w->show();
        QTest::mouseClick(w->importButton, Qt::LeftButton);

        QCOMPARE(stops, 1); // the preview stopped when the rip began
        QCOMPARE(w->playButton->text(), QStringLiteral("Preview"));
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages[0].caption, QStringLiteral("Import Success!"));
        // The success text puts track and target on their own lines, separated by blank lines.
        QCOMPARE(prompts.messages[0].text,
                 entry(m_cue, 1) + "\r\n\r\n was successfully imported (ripped) to\r\n\r\n" + out);
        QCOMPARE(prompts.messages[0].icon, MsgIcon::Information);
        // After a good rip the wizard moves to the last page with Back and Import off.
        QCOMPARE(w->pages->currentIndex(), 4);
        QCOMPARE(w->nextButton->text(), QStringLiteral("Finish"));
        QVERIFY(!w->backButton->isEnabled());
        QVERIFY(!w->importButton->isEnabled());
        QCOMPARE(w->writtenLabel->text(), QStringLiteral("Import Complete!"));
        QCOMPARE(w->timePanel->text(), QStringLiteral("Track is: 0 Minutes and 3 Seconds in play length"));
        QCOMPARE(w->trackPanel->text(), "From: " + entry(m_cue, 1));
        QCOMPARE(w->filePanel->text(), "To: " + out);
        QCOMPARE(w->progressBar->value(), 0);
        // The bar ends at 0 but keeps the track's byte count as its maximum.
        QCOMPARE(w->progressBar->maximum(), m_track1.size());

        // Only Finish with the box ticked ends with music set; on the other closes the box has no
        // effect.
        w->useAsMusicCheck->setChecked(tick);
        if (close == QLatin1String("finish"))
            next(*w);
        else if (close == QLatin1String("cancel"))
            QTest::mouseClick(w->cancelButton, Qt::LeftButton);
        else if (close == QLatin1String("escape"))
            QTest::keyClick(w.get(), Qt::Key_Escape);
        else
            w->close();
        // Every close path hides the wizard; only Finish clears cancelled.
        QVERIFY(!w->isVisible());
        QCOMPARE(w->cancelled, close != QLatin1String("finish"));
        // The import command takes what the wizard answers.
        dialogs.cdImports.enqueue(w->musicChosen());
        maker.projectCommands.importCdTrack();
        QCOMPARE(maker.project.music(), setsMusic ? out : QString());
        // Setting the music marks the project unsaved; when nothing is set it stays saved.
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
        next(*w);
        w->trackList->item(0)->setSelected(true);
        next(*w);
        QTest::mouseClick(w->wavFileButton, Qt::LeftButton);
        // Passes page 3 without pressing Import.
        next(*w, 2);
        w->useAsMusicCheck->setChecked(true);
        next(*w);
        QVERIFY(!w->cancelled);
        QVERIFY(w->setAsMusic);
        // After Finish with the box ticked, the chosen path is handed over even though no file was
        // written.
        QCOMPARE(w->musicChosen(), std::optional<QString>(target(QStringLiteral("never.wav"))));
    }

    void failedImportInTheWizard()
    {
        ScriptedPrompts prompts;
        // A target in a folder that does not exist, so the rip fails when the file is created.
        prompts.files.enqueue({m_dir.filePath(QStringLiteral("nowhere/x.wav"))});
        auto w = wizard(prompts);
        next(*w);
        w->trackList->item(0)->setSelected(true);
        next(*w);
        QTest::mouseClick(w->wavFileButton, Qt::LeftButton);
        next(*w);
        QTest::mouseClick(w->importButton, Qt::LeftButton);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages[0].caption, QStringLiteral("Import Failed!"));
        QCOMPARE(prompts.messages[0].icon, MsgIcon::Error);
        // The failure text starts with the target path, as in the folder row of failedRips.
        QVERIFY(prompts.messages[0].text.startsWith(m_dir.filePath(QStringLiteral("nowhere/x.wav"))));
        // The wizard stays on the import page, unlike after a good rip.
        QCOMPARE(w->pages->currentIndex(), 3);
        QCOMPARE(w->writtenLabel->text(), QStringLiteral("Import Failed!"));
        // Nothing was written: back and again are open.
        QVERIFY(w->backButton->isEnabled());
        QVERIFY(w->importButton->isEnabled());
    }

    void helpShowsItsTopic()
    {
        ScriptedPrompts prompts;
        QStringList topics;
        ImportServices s;
        // Supplying showTopic is what makes the help button visible; the lambda also checks that a
        // non-null owner widget is passed.
        s.showTopic = [&](const QString& topic, QWidget* owner) {
            topics << topic;
            QVERIFY(owner);
        };
        auto w = wizard(prompts, s);
        QVERIFY(!w->helpButton->isHidden());
        QTest::mouseClick(w->helpButton, Qt::LeftButton);
        QCOMPARE(topics, QStringList{"root/cdimport.html"});
    }

    void openingAnImageListsItAsADrive()
    {
        QTemporaryDir disc;
        const QString cue = cdimage::write(disc.path(), QStringLiteral("opened"),
                                           {cdimage::pcm(75, 8), cdimage::pcm(75, 9), cdimage::pcm(75, 10)});
        ScriptedPrompts prompts;
        prompts.files.enqueue({disc.filePath(QStringLiteral("opened.bin"))}); // not an image
        prompts.files.enqueue({cue});
        auto w = wizard(prompts);
        QTest::mouseClick(w->imageButton, Qt::LeftButton);
        // A file that is not a cue sheet gives one message.
        QCOMPARE(prompts.messages.size(), 1);
        QTest::mouseClick(w->imageButton, Qt::LeftButton);
        // The second dialog offers only cue files; accepting one makes the new image the current
        // drive and lists its three tracks.
        QCOMPARE(prompts.dialogs[1].filter, QStringLiteral("CD Images (*.cue)|*.cue"));
        QCOMPARE(w->driveCombo->currentText(), QStringLiteral("opened.cue (disc image)"));
        QCOMPARE(w->trackList->count(), 3);
        QCOMPARE(w->trackList->item(2)->text(), entry(cue, 3));
    }
};

QTEST_MAIN(TestCdImport)
#include "tst_cdimport.moc"
