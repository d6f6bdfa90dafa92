// A benchmark whose work fails prints no figure as if it had measured
// something: it says why and ends with a status other than 0.
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

class TestBenchmarks : public QObject {
    Q_OBJECT
private slots:
    void failedWorkStops_data();
    void failedWorkStops();
};

void TestBenchmarks::failedWorkStops_data()
{
    // EMPTY in the arguments stands for an empty folder. A file size limit
    // makes larger writes fail as on a full disk.
    QTest::addColumn<QString>("bench");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment"); // NAME=value
    QTest::addColumn<qint64>("fileSizeLimit");    // 0: none
    QTest::addColumn<QString>("said");
    // One minute of disc audio: the image and cat's copy of it fit, the
    // WAV (44 bytes more) does not.
    const qint64 minuteOfAudio = 60 * 75 * 2352;
    QTest::newRow("album size, no program files")
        << "bench_album_size" << QStringList{"EMPTY"} << QStringList() << qint64(0) << "missing";
    QTest::newRow("compile, no room for the music")
        << "bench_compile" << QStringList{"1", "1", "1"} << QStringList() << qint64(3'000'000) << "cannot write";
    QTest::newRow("project, a file too large to open")
        << "bench_project" << QStringList{"--commas", "65"} << QStringList() << qint64(0)
        << "larger than a project file can be";
    QTest::newRow("rip, no cat") << "bench_rip" << QStringList{"1", "1"} << QStringList{"PATH=EMPTY"} << qint64(0)
                                 << "cat failed";
    QTest::newRow("rip, no room for the WAV")
        << "bench_rip" << QStringList{"1", "1"} << QStringList() << minuteOfAudio + 20 << "the rip failed";
    QTest::newRow("sound close, no sound output")
        << "bench_sound_close" << QStringList{"1"} << QStringList{"SDL_AUDIODRIVER=nonesuch"} << qint64(0)
        << "does not open";
}

void TestBenchmarks::failedWorkStops()
{
    QFETCH(QString, bench);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(qint64, fileSizeLimit);
    QFETCH(QString, said);
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    for (QString& a : arguments)
        a.replace("EMPTY", empty.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& e : std::as_const(environment)) {
        const int eq = e.indexOf('=');
        env.insert(e.left(eq), e.mid(eq + 1).replace("EMPTY", empty.path()));
    }
    QProcess p;
    p.setProcessEnvironment(env);
    if (fileSizeLimit > 0)
        p.setChildProcessModifier([fileSizeLimit] {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit r;
            ::getrlimit(RLIMIT_FSIZE, &r);
            r.rlim_cur = rlim_t(fileSizeLimit);
            ::setrlimit(RLIMIT_FSIZE, &r);
        });
    p.start(QStringLiteral(ORV_BENCH_DIR "/") + bench, arguments);
    QVERIFY2(p.waitForFinished(240000), qPrintable(bench));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() != 0, qPrintable(out));
    QVERIFY2(out.contains(said), qPrintable(out));
}

QTEST_GUILESS_MAIN(TestBenchmarks)
#include "tst_benchmarks.moc"
