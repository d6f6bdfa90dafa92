/*
 * Runs the built viewer program as a separate process from a temporary album folder full of
 * damaged files and checks that it is still running after several seconds. It skips unless the
 * binaries and a sound server are present.
 */
#include <QProcess>
#include <QtTest>

#include "Pictures.h"

// The real viewer program, copied into an album folder as a compile does,
// playing an album full of damaged files.
class TestViewerProgram : public QObject {
    Q_OBJECT
private slots:
    void survivesBadFiles();
};

void TestViewerProgram::survivesBadFiles()
{
    // ORV_BIN_DIR must name the folder holding the built viewer and its libraries.
    const QString bin = qEnvironmentVariable("ORV_BIN_DIR");
    if (!QFileInfo::exists(bin + "/viewer") || !QFileInfo::exists(bin + "/liborvsound.so"))
        QSKIP("the viewer and the audio library are not built");
    // Without PULSE_SERVER the viewer would stop at its sound message and never reach the photos.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        QSKIP("needs the test sound server (scripts/test starts it); without a sound device the viewer "
              "waits for its message to be closed");

    QTemporaryDir album;
    const QString root = album.path() + "/";
    QVERIFY(QFile::copy(bin + "/viewer", root + "viewer"));
    QVERIFY(QFile::copy(bin + "/liborvsound.so", root + "liborvsound.so"));
    QVERIFY(QFile::copy(bin + "/libSDL2-2.0.so.0", root + "libSDL2-2.0.so.0"));
    // A copy may lose the execute bit, so the source's permissions are applied.
    QFile::setPermissions(root + "viewer", QFile::permissions(bin + "/viewer"));
    QDir().mkpath(root + "Images");
    QDir().mkpath(root + "Wavs");
    QVERIFY(Pictures::save(Pictures::halves(640, 480), root + "Images/img0.jpg", "JPG"));
    // Each listed photo is broken in its own way: random bytes, a cut-off JPEG and a bitmap with
    // no real body. Only img0 is sound.
    QVERIFY(Pictures::writeBytes(root + "Images/img1.jpg", QByteArray(5000, '\x7f')));
    QVERIFY(Pictures::saveTruncatedJpeg(root + "Images/img2.JPG"));
    QVERIFY(Pictures::writeBytes(root + "Images/img3.bmp", "BM not really"));
    QVERIFY(Pictures::writeBytes(root + "imglist.txt", "img0.jpg\r\nimg1.jpg\r\nimg2.JPG\r\nimg3.bmp\r\n"));
    QVERIFY(Pictures::writeBytes(root + "Wavs/song.wav", QByteArray("RIFF\x10\0\0\0WAVEfmt garbage", 24)));
    // The configuration has an empty background, a short corrupt wav, stray bytes and an unclosed
    // section header before the real Settings section.
    QVERIFY(Pictures::writeBytes(root + "viewcfg.ini",
                                 "[Files]\r\nBgImage=\r\nWavFile=song.wav\r\n\xff\xfe\r\n[Settings\r\n"
                                 "[Settings]\r\nPicDelay=200\r\nTiledBg=yes\r\n"));

    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window open without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    viewer.setProcessEnvironment(env);
    // The working directory is elsewhere, so the viewer has to locate its files from its own path.
    viewer.setWorkingDirectory(QDir::tempPath()); // the album is found beside the program, not here
    viewer.start(root + "viewer", {});
    QVERIFY(viewer.waitForStarted());
    // Many show ticks over the bad photos, and the music start at 3 s.
    QVERIFY2(!viewer.waitForFinished(4500),
             qPrintable("the viewer ended: " + viewer.readAllStandardError().right(2000)));
    // Passing means the viewer was still running, so it is killed and reaped here.
    viewer.kill();
    viewer.waitForFinished();
}

QTEST_GUILESS_MAIN(TestViewerProgram)
#include "tst_viewerprogram.moc"
