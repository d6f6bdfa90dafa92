// Audio CDs through the audio layer: drives and disc images, track entries,
// decode streams that hand out the disc's exact samples, and playing track
// streams that free themselves. Discs are generated BIN/CUE images.

#include <QtTest>

#include "CdImage.h"
#include "OrvSound.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

namespace {

// Reads a stream to its end in chunks of at most chunk bytes and returns everything read. It stops
// when the stream is no longer active, or when get_data returns 0xFFFFFFFF, the value the decode
// test shows is returned once the stream has ended. The guard caps the loop at one million calls,
// so a stream that never stops fails the comparison instead of hanging the run.
QByteArray decodeAll(OrvHandle h, uint32_t chunk)
{
    QByteArray all;
    QByteArray buf(int(chunk), '\0');
    int guard = 0;
    while (orvsound_is_active(h) && guard++ < 1000000) {
        const uint32_t n = orvsound_get_data(h, buf.data(), chunk);
        if (n == 0xFFFFFFFFu)
            break;
        // n may be less than chunk, for example 1000 for a chunk of 1001, so only the bytes
        // actually written are appended.
        all.append(buf.constData(), int(n));
    }
    return all;
}

} // namespace

// The slots run in declaration order and share state. initTestCase builds one two-track disc image
// in m_dir and opens the output. imageIsListedAfterTheDrives registers that image, and it stays
// registered. noStreamWithoutOutput frees the output and opens it again, so cleanupTestCase still
// has one to free.
class TestCdAudio : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Path of the generated .cue file. With a slash appended it serves as the disc's root, under
    // which tracks are named "Track NN.cda".
    QString m_cue;
    // Raw PCM of each audio track as generated, compared byte for byte with what the decode
    // streams return.
    QByteArray m_track1;
    QByteArray m_track2;

    QString root() const { return m_cue + QLatin1Char('/'); }
    // Entry path of track n, numbered from 1 and zero-padded to two digits: entry(1) gives root
    // plus "Track 01.cda". entry(0) and numbers past the last track are built too, for the
    // negative cases.
    QByteArray entry(int n) const
    {
        return (root() + QStringLiteral("Track %1.cda").arg(n, 2, 10, QChar('0'))).toUtf8();
    }

    // Scans drive indexes from 0 until the description is null, which ends the list. Returns the
    // index whose root equals rootPath, or -1 if none does.
    int driveIndexOf(const QString& rootPath)
    {
        for (uint32_t i = 0; orvsound_cd_drive_description(i); ++i)
            if (QString::fromUtf8(orvsound_cd_drive_root(i)) == rootPath)
                return int(i);
        return -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Lengths are in sectors at 75 a second. Track 1 is 236 sectors (3 s and 11 sectors), so
        // it does not end on a whole second; track 2 is 150 sectors (2 s).
        m_track1 = cdimage::pcm(3 * 75 + 11, 1);
        m_track2 = cdimage::pcm(2 * 75, 2);
        m_cue = cdimage::write(m_dir.path(), QStringLiteral("disc"), {m_track1, m_track2});
        QVERIFY(!m_cue.isEmpty());
        // Opens output 0 at 44100 Hz; the decode and play tests below need it, and cleanupTestCase
        // frees it.
        QVERIFY(orvsound_init(0, 44100));
    }

    void cleanupTestCase() { orvsound_free(); }

    void imageIsListedAfterTheDrives()
    {
        // Counts the drives already present; asking for one past the last gives null and sets
        // OS_ERROR_DEVICE.
        int before = 0;
        while (orvsound_cd_drive_description(uint32_t(before)))
            ++before;
        QCOMPARE(orvsound_error(), int(OS_ERROR_DEVICE));
        QVERIFY(!orvsound_cd_drive_root(uint32_t(before)));

        // The image is appended after those drives, at index before. A second add of the same cue
        // creates no second entry, so before + 1 is past the end.
        QVERIFY(orvsound_cd_add_image(m_cue.toUtf8().constData()));
        QVERIFY(orvsound_cd_add_image(m_cue.toUtf8().constData())); // twice: listed once
        QCOMPARE(driveIndexOf(root()), before);
        QVERIFY(!orvsound_cd_drive_description(uint32_t(before + 1)));
        QCOMPARE(QString::fromUtf8(orvsound_cd_drive_description(uint32_t(before))),
                 QStringLiteral("disc.cue (disc image)"));
    }

    void addImageRejects_data()
    {
        QTest::addColumn<QString>("path");
        // Each row must fail and leave an error set: a cue that does not exist, the BIN data file
        // instead of the cue, and an empty path.
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("none.cue"));
        QTest::newRow("not a cue") << m_dir.filePath(QStringLiteral("disc.bin"));
        QTest::newRow("empty") << QString();
    }
    void addImageRejects()
    {
        QFETCH(QString, path);
        QVERIFY(!orvsound_cd_add_image(path.toUtf8().constData()));
        QVERIFY(orvsound_error() != OS_OK);
    }

    void imageFolderListsItsImagesInNameOrder()
    {
        // Images written in the order b then a must be listed a then b, next to each other and
        // after the image opened directly. Passing nullptr drops the folder's images from the list
        // again.
        QTemporaryDir folder;
        const QString b = cdimage::write(folder.path(), QStringLiteral("b"), {cdimage::pcm(75, 3)});
        const QString a = cdimage::write(folder.path(), QStringLiteral("a"), {cdimage::pcm(75, 4)});
        QVERIFY(orvsound_cd_set_image_folder(folder.path().toUtf8().constData()));
        const int ia = driveIndexOf(a + QLatin1Char('/'));
        const int ib = driveIndexOf(b + QLatin1Char('/'));
        QVERIFY(ia >= 0);
        QCOMPARE(ib, ia + 1);
        QVERIFY(driveIndexOf(root()) < ia); // opened images come first
        QVERIFY(orvsound_cd_set_image_folder(nullptr));
        QCOMPARE(driveIndexOf(a + QLatin1Char('/')), -1);
    }

    void tracksOfADisc()
    {
        // The root given to track functions is the cue path with a trailing slash. Entries are
        // indexed from 0 while their names count from 01, and an index equal to the count gives
        // null.
        QCOMPARE(orvsound_cd_track_count(root().toUtf8().constData()), 2u);
        QCOMPARE(QByteArray(orvsound_cd_track_entry(root().toUtf8().constData(), 0)), entry(1));
        QCOMPARE(QByteArray(orvsound_cd_track_entry(root().toUtf8().constData(), 1)), entry(2));
        QVERIFY(!orvsound_cd_track_entry(root().toUtf8().constData(), 2));
    }

    void dataTracksAreNotListed()
    {
        QTemporaryDir folder;
        // The extra argument puts a first track on the disc that is not audio. Only the audio
        // track is counted and listed, and it keeps its disc number 02, so Track 01 neither exists
        // nor opens.
        const QString cue = cdimage::write(folder.path(), QStringLiteral("extra"), {cdimage::pcm(75, 5)}, 150);
        const QByteArray r = (cue + QLatin1Char('/')).toUtf8();
        QCOMPARE(orvsound_cd_track_count(r.constData()), 1u);
        QCOMPARE(QByteArray(orvsound_cd_track_entry(r.constData(), 0)), r + "Track 02.cda");
        QVERIFY(!orvsound_cd_track_exists((r + "Track 01.cda").constData()));
        QVERIFY(!orvsound_cd_stream_create((r + "Track 01.cda").constData(), OS_STREAM_DECODE));
    }

    void noDiscNoTracks_data()
    {
        QTest::addColumn<QString>("rootPath");
        // Roots that must give no tracks: a cue that is not there, the cue path without its
        // closing slash, an ordinary folder, and the BIN file taken as a device.
        QTest::newRow("missing image") << m_dir.filePath(QStringLiteral("gone.cue/"));
        QTest::newRow("no slash") << m_cue;
        QTest::newRow("plain folder") << m_dir.path() + QLatin1Char('/');
        QTest::newRow("regular file as device") << m_dir.filePath(QStringLiteral("disc.bin/"));
    }
    void noDiscNoTracks()
    {
        QFETCH(QString, rootPath);
        QCOMPARE(orvsound_cd_track_count(rootPath.toUtf8().constData()), 0u);
        QVERIFY(!orvsound_cd_track_entry(rootPath.toUtf8().constData(), 0));
    }

    void trackExists_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("exists");
        // A match needs the word Track in either case, a number from 1 to the track count with no
        // sign, the .cda extension, and a root naming an existing disc image.
        QTest::newRow("first") << entry(1) << true;
        QTest::newRow("second") << entry(2) << true;
        QTest::newRow("lower case name") << (root() + QStringLiteral("track 02.cda")).toUtf8() << true;
        QTest::newRow("past the last") << entry(3) << false;
        QTest::newRow("track 0") << entry(0) << false;
        QTest::newRow("other name") << (root() + QStringLiteral("Track 01.wav")).toUtf8() << false;
        QTest::newRow("no number") << (root() + QStringLiteral("Track .cda")).toUtf8() << false;
        QTest::newRow("sign") << (root() + QStringLiteral("Track -1.cda")).toUtf8() << false;
        QTest::newRow("no root") << QByteArray("Track 01.cda") << false;
        QTest::newRow("other image") << QByteArray("/nowhere/x.cue/Track 01.cda") << false;
    }
    void trackExists()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, exists);
        QCOMPARE(orvsound_cd_track_exists(path.constData()) != 0, exists);
    }

    void decodeGivesTheDiscsBytes_data()
    {
        QTest::addColumn<int>("track");
        QTest::addColumn<uint32_t>("chunk");
        // Chunk sizes cover a large buffer, one not divisible by the 4-byte stereo frame, and
        // exactly one 2352-byte sector.
        QTest::newRow("track 1, 40960") << 1 << 40960u;
        QTest::newRow("track 2, 40960") << 2 << 40960u;
        QTest::newRow("track 1, odd size") << 1 << 1001u; // whole frames only: 1000
        QTest::newRow("track 2, one sector") << 2 << 2352u;
    }
    void decodeGivesTheDiscsBytes()
    {
        QFETCH(int, track);
        QFETCH(uint32_t, chunk);
        const QByteArray& want = track == 1 ? m_track1 : m_track2;
        const OrvHandle h = orvsound_cd_stream_create(entry(track).constData(), OS_STREAM_DECODE);
        QVERIFY2(h, qPrintable(QString::number(orvsound_error())));
        // Length is the track's PCM byte count. 176400 bytes make one second because the stream is
        // 44100 Hz, 16-bit stereo (44100 × 2 × 2).
        QCOMPARE(orvsound_length(h), uint64_t(want.size()));
        QCOMPARE(orvsound_position(h), uint64_t(0));
        QCOMPARE(orvsound_bytes_to_seconds(h, 176400), 1.0);
        QCOMPARE(orvsound_is_active(h), uint32_t(OS_ACTIVE_PLAYING));
        // After reading to the end, the position equals the length and the stream reports stopped.
        // One more read returns 0xFFFFFFFF with OS_ERROR_ENDED rather than 0 bytes, and the stream
        // must still be freed by hand.
        const QByteArray got = decodeAll(h, chunk);
        QCOMPARE(got.size(), want.size());
        QVERIFY(got == want);
        QCOMPARE(orvsound_position(h), uint64_t(want.size()));
        QCOMPARE(orvsound_is_active(h), uint32_t(OS_ACTIVE_STOPPED));
        char b[4];
        QCOMPARE(orvsound_get_data(h, b, 4), 0xFFFFFFFFu);
        QCOMPARE(orvsound_error(), int(OS_ERROR_ENDED));
        QVERIFY(orvsound_stream_free(h));
    }

    void decodeStreamCannotBePlayed()
    {
        const OrvHandle h = orvsound_cd_stream_create(entry(1).constData(), OS_STREAM_DECODE);
        QVERIFY(h);
        // A stream opened with OS_STREAM_DECODE is for pulling data only: play refuses it with
        // OS_ERROR_DECODE, and it stays valid to free.
        QVERIFY(!orvsound_play(h, 0));
        QCOMPARE(orvsound_error(), int(OS_ERROR_DECODE));
        QVERIFY(orvsound_stream_free(h));
    }

    void streamFailures_data()
    {
        QTest::addColumn<QByteArray>("path");
        // Every row must fail with OS_ERROR_FILEOPEN: a track number past the disc, the bare cue
        // path with no track entry, an image that does not exist, and a null pointer.
        QTest::newRow("no such track") << entry(9);
        QTest::newRow("no track entry") << m_cue.toUtf8();
        QTest::newRow("missing image") << QByteArray("/nowhere/x.cue/Track 01.cda");
        QTest::newRow("null") << QByteArray();
    }
    void streamFailures()
    {
        QFETCH(QByteArray, path);
        // A default QByteArray is null, so the null row passes nullptr rather than a pointer to an
        // empty string.
        QCOMPARE(orvsound_cd_stream_create(path.isNull() ? nullptr : path.constData(), OS_STREAM_DECODE), 0u);
        QCOMPARE(orvsound_error(), int(OS_ERROR_FILEOPEN));
    }

    void playedTrackFreesItselfAtItsEnd()
    {
        // The check below polls for up to 20 s, far longer than the two-second track, so a slow
        // machine still passes; a manual free afterward must fail.
        const OrvHandle h = orvsound_cd_stream_create(entry(2).constData(), OS_STREAM_AUTOFREE);
        QVERIFY(h);
        QVERIFY(orvsound_play(h, 0));
        QCOMPARE(orvsound_is_active(h), uint32_t(OS_ACTIVE_PLAYING));
        // Two seconds of sound on the real-time silent device; the handle is
        // gone once it has played.
        QTRY_VERIFY_WITH_TIMEOUT(orvsound_is_active(h) == OS_ACTIVE_STOPPED && orvsound_error() == OS_ERROR_HANDLE,
                                 20000);
        QVERIFY(!orvsound_stream_free(h));
    }

    void stoppingAPlayedTrackFreesIt()
    {
        const OrvHandle h = orvsound_cd_stream_create(entry(1).constData(), OS_STREAM_AUTOFREE);
        QVERIFY(h);
        QVERIFY(orvsound_play(h, 0));
        // Stopping an auto-free stream releases it at once. Right after the stop, the handle is
        // reported as stopped with OS_ERROR_HANDLE, so no free is called here.
        QVERIFY(orvsound_stop(h));
        QCOMPARE(orvsound_is_active(h), uint32_t(OS_ACTIVE_STOPPED));
        QCOMPARE(orvsound_error(), int(OS_ERROR_HANDLE));
    }

    void removedDiscEndsItsEntries()
    {
        QTemporaryDir folder;
        // This image is never added with orvsound_cd_add_image; its track entries resolve straight
        // from the cue path. Deleting the BIN alone makes them vanish even while the cue is still
        // there.
        const QString cue = cdimage::write(folder.path(), QStringLiteral("gone"), {cdimage::pcm(75, 6)});
        const QByteArray track = (cue + QStringLiteral("/Track 01.cda")).toUtf8();
        QVERIFY(orvsound_cd_track_exists(track.constData()));
        QVERIFY(QFile::remove(folder.filePath(QStringLiteral("gone.bin"))));
        QVERIFY(!orvsound_cd_track_exists(track.constData()));
        QVERIFY(!orvsound_cd_stream_create(track.constData(), OS_STREAM_DECODE));
        QVERIFY(QFile::remove(cue));
        QVERIFY(!orvsound_cd_track_exists(track.constData()));
        QCOMPARE(orvsound_cd_track_count((cue + QLatin1Char('/')).toUtf8().constData()), 0u);
    }

    void slowDriveStallsNothing()
    {
        // A drive that takes 1.5 s for every read (a scratched disc, a drive
        // spinning up) previews a track while another track plays and the
        // maker presses Play, Pause and Stop.
        qputenv("ORVSOUND_TEST_CD_READ_DELAY_MS", "1500");
        // The delay variable is set only while the slow stream is created and is cleared before
        // the other one is made.
        const OrvHandle slow = orvsound_cd_stream_create(entry(1).constData(), OS_STREAM_AUTOFREE);
        qunsetenv("ORVSOUND_TEST_CD_READ_DELAY_MS");
        QVERIFY(slow);
        // Flags 0 give an ordinary playing stream, freed by hand at the end.
        const OrvHandle other = orvsound_cd_stream_create(entry(2).constData(), 0);
        QVERIFY(other);
        QVERIFY(orvsound_play(slow, 0));
        QVERIFY(orvsound_play(other, 0));

        QElapsedTimer clock;
        clock.start();
        qint64 longest = 0;
        // For 2.5 s, each round pauses and resumes the other stream and queries the slow one,
        // recording the slowest round. With 1.5 s reads, a round that waited on the drive would
        // exceed the 700 ms limit.
        while (clock.elapsed() < 2500) {
            QElapsedTimer call;
            call.start();
            orvsound_pause(other);
            orvsound_play(other, 0);
            orvsound_position(slow);
            orvsound_is_active(slow);
            longest = std::max(longest, call.elapsed());
            QThread::msleep(20);
        }
        // Bytes played divided by 176400 bytes a second. At least 1.2 s of the 2.5 s must have
        // played despite the pause and play calls.
        const double played = double(orvsound_position(other)) / 176400.0;
        qInfo("longest call %lld ms; the other track played %.2f s in %.2f s", longest, played,
              clock.elapsed() / 1000.0);
        // The reads are on a thread of their own: calls and the mix go on.
        QVERIFY2(longest < 700, qPrintable(QString::number(longest)));
        QVERIFY2(played > 1.2, qPrintable(QString::number(played)));

        // Stopping the preview mid-read does not wait for the drive.
        QElapsedTimer stop;
        stop.start();
        // The stop must return within 700 ms although a 1.5 s read may be in progress. slow is
        // auto-free, so only other is freed afterward.
        QVERIFY(orvsound_stop(slow));
        QVERIFY2(stop.elapsed() < 700, qPrintable(QString::number(stop.elapsed())));
        QCOMPARE(orvsound_is_active(slow), uint32_t(OS_ACTIVE_STOPPED));
        QVERIFY(orvsound_stream_free(other));
    }

    void withoutLibcdio()
    {
        // A recipient's machine has no libcdio: no drives, and track streams
        // fail as a missing file does. Run in a child so the library is
        // looked for afresh.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVSOUND_CDIO"), QStringLiteral("none"));
        child.setProcessEnvironment(env);
        // The child runs this same binary with only libcdioAbsentInChild selected, and its
        // initTestCase still writes the disc image. The PASS line shows the function really ran
        // rather than skipped, and exit code 0 shows nothing failed.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("libcdioAbsentInChild")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
        QVERIFY2(out.contains("PASS   : TestCdAudio::libcdioAbsentInChild()"), out.constData());
    }

    void libcdioAbsentInChild()
    {
        // Skips in the normal run. Only the child started by withoutLibcdio has ORVSOUND_CDIO set
        // to none.
        if (qgetenv("ORVSOUND_CDIO") != "none")
            QSKIP("run by withoutLibcdio in a child process");
        QVERIFY(!orvsound_cd_drive_description(0));
        QVERIFY(!orvsound_cd_drive_root(0));
        // Without the library an image cannot be added. Setting a folder still succeeds, but
        // nothing from it is listed and the existing disc's tracks are unknown.
        QVERIFY(!orvsound_cd_add_image(m_cue.toUtf8().constData()));
        QCOMPARE(orvsound_error(), int(OS_ERROR_FILEOPEN));
        QVERIFY(orvsound_cd_set_image_folder(m_dir.path().toUtf8().constData()));
        QVERIFY(!orvsound_cd_drive_description(0));
        QCOMPARE(orvsound_cd_track_count(root().toUtf8().constData()), 0u);
        QVERIFY(!orvsound_cd_track_exists(entry(1).constData()));
        // Every stream kind (plain, decode and auto-free) fails the same way a missing file does.
        for (uint32_t flags : {0u, uint32_t(OS_STREAM_DECODE), uint32_t(OS_STREAM_AUTOFREE)}) {
            QCOMPARE(orvsound_cd_stream_create(entry(1).constData(), flags), 0u);
            QCOMPARE(orvsound_error(), int(OS_ERROR_FILEOPEN));
        }
        // Files still play.
        QVERIFY(orvsound_device_description(0));
    }

    void noStreamWithoutOutput()
    {
        // Runs last. With the output freed, creating a stream fails with OS_ERROR_INIT while track
        // lookup still works. The output is then opened again so cleanupTestCase has one to free.
        orvsound_free();
        QCOMPARE(orvsound_cd_stream_create(entry(1).constData(), OS_STREAM_DECODE), 0u);
        QCOMPARE(orvsound_error(), int(OS_ERROR_INIT));
        // Drives and tracks need no output.
        QVERIFY(orvsound_cd_track_exists(entry(1).constData()));
        QVERIFY(orvsound_init(0, 44100));
    }
};

QTEST_GUILESS_MAIN(TestCdAudio)
#include "tst_cdaudio.moc"
