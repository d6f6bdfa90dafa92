#include <QtTest>

#include "album/AlbumCopier.h"

// A build's bytes going into the staging folder: what each copy or write
// reports, when it stops, and what it leaves when it cannot finish.

namespace {

// Records each step and answers "stop" from the step it is told.
struct StepListener : CompileListener {
    QList<qint64> steps;
    int stopAtStep = 0; // 0: never
    std::function<void()> atFirstStep;
    void compileStarted(const QString&) override { }
    void copyStarted(const QString&, const QString&) override { }
    void progressed(qint64, qint64 done) override
    {
        steps << done;
        if (steps.size() == 1 && atFirstStep)
            atFirstStep();
    }
    bool stopRequested() override { return stopAtStep > 0 && steps.size() >= stopAtStep; }
    void compileEnded() override { }
};

QByteArray pattern(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        data[i] = char(i * 7 + i / 251);
    return data;
}

} // namespace

class TestAlbumCopier : public QObject {
    Q_OBJECT
private slots:
    void copiesAndWrites_data();
    void copiesAndWrites();
};

void TestAlbumCopier::copiesAndWrites_data()
{
    QTest::addColumn<QString>("how");    // copy, write, or what is wrong with the source
    QTest::addColumn<int>("bytes");      // of the source
    QTest::addColumn<int>("stopAtStep"); // the listener says stop from there; 0: never
    QTest::addColumn<QList<qint64>>("steps");
    QTest::addColumn<QString>("failure"); // what the result names; empty: none
    QTest::addColumn<int>("inStaging");   // bytes of the staged file; -1: none there
    const int c = AlbumCopier::kCopyChunk;
    QTest::newRow("a copy, step by step")
        << "copy" << 2 * c + 100 << 0 << QList<qint64>{c, 2 * c, 2 * c + 100} << "" << 2 * c + 100;
    QTest::newRow("an empty file") << "copy" << 0 << 0 << QList<qint64>{0} << "" << 0;
    QTest::newRow("bytes made here") << "write" << c + 5 << 0 << QList<qint64>{c, c + 5} << "" << c + 5;
    QTest::newRow("a copy stopped at its second step")
        << "copy" << 5 * c << 2 << QList<qint64>{c, 2 * c} << "" << 2 * c;
    QTest::newRow("a write stopped at its first step") << "write" << 3 * c << 1 << QList<qint64>{c} << "" << c;
    QTest::newRow("nothing there") << "missing" << 0 << 0 << QList<qint64>{} << "cannot be read: the file is missing"
                                   << -1;
    QTest::newRow("a folder") << "folder" << 0 << 0 << QList<qint64>{} << "cannot be read: it is not a file" << -1;
    QTest::newRow("outside the album") << "outside" << 100 << 0 << QList<qint64>{}
                                       << "lies outside the album folder and was not written." << -1;
    QTest::newRow("a source that grows while copied")
        << "grows" << 3 * c << 0 << QList<qint64>{c, 2 * c, 3 * c}
        << "changed while it was copied; compile again once it is complete." << -1;
}

void TestAlbumCopier::copiesAndWrites()
{
    QFETCH(QString, how);
    QFETCH(int, bytes);
    QFETCH(int, stopAtStep);
    QFETCH(QList<qint64>, steps);
    QFETCH(QString, failure);
    QFETCH(int, inStaging);

    QTemporaryDir dir;
    const QString root = dir.filePath("album/");
    const QString source = dir.filePath(how == "outside" ? "album2/photo.jpg" : "photo.jpg");
    const QByteArray data = pattern(bytes);
    if (how == "folder") {
        QVERIFY(QDir().mkpath(source));
    } else if (how != "missing") {
        QDir().mkpath(QFileInfo(source).path());
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    AlbumFolderWriter writer;
    QVERIFY(writer.open(root));
    StepListener listener;
    listener.stopAtStep = stopAtStep;
    if (how == "grows")
        listener.atFirstStep = [&] {
            QFile f(source);
            QVERIFY(f.open(QIODevice::Append));
            f.write("more");
        };
    CompileResult result;
    AlbumCopier copier(writer, listener, result);
    const QString target = how == "outside" ? dir.filePath("elsewhere/photo.jpg") : root + "photo.jpg";
    const bool done = how == "write" ? copier.write(data, target) : copier.copy(source, target);

    QCOMPARE(listener.steps, steps);
    QCOMPARE(result.done, steps.isEmpty() ? 0 : steps.last());
    QCOMPARE(result.cancelled, stopAtStep > 0);
    if (failure.isEmpty()) {
        QVERIFY2(result.failures.isEmpty(), qPrintable(result.failures.join('\n')));
        QCOMPARE(done, stopAtStep == 0);
    } else {
        QVERIFY(!done);
        QCOMPARE(result.failures.size(), 1);
        QVERIFY2(result.failures[0].endsWith(failure), qPrintable(result.failures[0]));
    }
    // What is staged is the source's beginning, cut back to the step it
    // stopped at; a file that failed is not left there.
    QFile staged(writer.stagedPathOf("photo.jpg"));
    if (inStaging < 0) {
        QVERIFY(!staged.exists());
        return;
    }
    QVERIFY(staged.open(QIODevice::ReadOnly));
    QCOMPARE(staged.readAll(), data.left(inStaging));
}

QTEST_MAIN(TestAlbumCopier)
#include "tst_albumcopier.moc"
