// Large decodes share one budget of pixels: side by side they never hold
// more than it, one larger than it still runs (alone), small ones never
// wait, and the maker's decoders all take from it.

#include <QtTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "album/DecodeBudget.h"
#include "album/PhotoConverter.h"
#include "album/PictureReader.h"

using namespace std::chrono_literals;

class TestDecodeBudget : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString png(const QString& name, QSize size)
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor(30, 120, 200));
        const QString p = dir_.filePath(name);
        img.save(p, "PNG");
        return p;
    }

private slots:
    void holdsStayWithinTheBudget();
    void smallDecodesDoNotWait();
    void decodersTakeFromTheSharedBudget();
};

void TestDecodeBudget::holdsStayWithinTheBudget()
{
    // Each thread reserves, and while it holds, adds what it holds to a
    // count of its own: the count never passes the budget, except by the
    // one decode larger than the budget, which then holds alone.
    DecodeBudget budget(100);
    const qint64 sizes[] = {30, 40, 50, 60, 150, 30, 20, 45, 70, 35};
    std::mutex lock;
    qint64 inUse = 0, most = 0;
    bool bigAlone = false;
    std::vector<std::thread> threads;
    for (const qint64 pixels : sizes)
        threads.emplace_back([&, pixels] {
            const DecodeBudget::Hold hold = budget.reserve(pixels);
            {
                std::lock_guard<std::mutex> g(lock);
                inUse += pixels;
                if (pixels > 100)
                    bigAlone = inUse == pixels;
                else
                    most = std::max(most, inUse);
            }
            std::this_thread::sleep_for(15ms);
            std::lock_guard<std::mutex> g(lock);
            inUse -= pixels;
        });
    for (std::thread& t : threads)
        t.join();
    QVERIFY(bigAlone);
    QVERIFY2(most <= 100, qPrintable(QString::number(most)));
    QVERIFY(most > 50); // they did run side by side
    QCOMPARE(budget.held(), 0);
    QCOMPARE(budget.peak(), 150);
}

void TestDecodeBudget::smallDecodesDoNotWait()
{
    DecodeBudget budget(160);
    DecodeBudget::Hold all;
    std::thread holder([&] { all = budget.reserve(160); });
    holder.join();
    QCOMPARE(budget.held(), 160);
    // A sixteenth of the budget goes through while it is all held.
    std::atomic<bool> done{false};
    std::thread small([&] {
        budget.reserve(10);
        done = true;
    });
    small.join();
    QVERIFY(done);
    // A larger one waits until the budget is handed back.
    std::atomic<bool> started{false};
    std::thread large([&] {
        const DecodeBudget::Hold h = budget.reserve(11);
        started = true;
    });
    std::this_thread::sleep_for(30ms);
    QVERIFY(!started);
    all.release();
    large.join();
    QVERIFY(started);
    QCOMPARE(budget.held(), 0);
}

void TestDecodeBudget::decodersTakeFromTheSharedBudget()
{
    // A budget of a little under two photos: conversions and reads on four
    // threads go one at a time, and the photo larger than the whole budget
    // is converted all the same.
    DecodeBudget& shared = DecodeBudget::shared();
    const qint64 before = shared.limit();
    const auto restore = qScopeGuard([&] { shared.setLimit(before); });
    shared.setLimit(3000);
    shared.resetPeak();
    QStringList photos;
    for (int i = 0; i < 8; ++i)
        photos << png(QString("p%1.png").arg(i), QSize(40, 40));
    const QString large = png("large.png", QSize(100, 100));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = t; i < photos.size(); i += 4) {
                const ConvertedPhoto made = PhotoConverter::convert(photos[i], true);
                if (!made.error.isEmpty() || QImage::fromData(made.jpeg).size() != QSize(40, 40))
                    ++failures;
                const DecodedPicture read = PictureReader::read({photos[i], QSize(), false, true});
                if (read.image.size() != QSize(40, 40))
                    ++failures;
            }
            if (t == 0 && QImage::fromData(PhotoConverter::convert(large, true).jpeg).size() != QSize(100, 100))
                ++failures;
        });
    for (std::thread& t : threads)
        t.join();
    QCOMPARE(int(failures), 0);
    QCOMPARE(shared.held(), 0);
    // Each photo holds 1600 pixels; two would be 3200.
    QCOMPARE(shared.peak(), 10000);
    shared.resetPeak();
    std::vector<std::thread> again;
    for (int t = 0; t < 4; ++t)
        again.emplace_back([&, t] {
            for (int i = t; i < photos.size(); i += 4)
                PictureReader::read({photos[i], QSize(), false, true});
        });
    for (std::thread& t : again)
        t.join();
    QCOMPARE(shared.peak(), 1600);
}

QTEST_MAIN(TestDecodeBudget)
#include "tst_decodebudget.moc"
