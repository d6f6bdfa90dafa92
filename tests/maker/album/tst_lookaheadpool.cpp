#include <QtTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "maker/album/LookAheadPool.h"

using namespace std::chrono_literals;

// The pool the album's conversions and the video's frames are made on:
// handed out in order, never more than its look-ahead started, stopped
// for good, ended early by an item that says so.
class TestLookAheadPool : public QObject {
    Q_OBJECT
private slots:
    void handedOutInOrder_data();
    void handedOutInOrder();
    void startsNoMoreThanAhead();
    void stopStartsNothingMore();
    void endsAtAnItemThatSaysSo();
};

void TestLookAheadPool::handedOutInOrder_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("ahead");
    QTest::newRow("one thread") << 1 << 1;
    QTest::newRow("four threads, later items quicker") << 4 << 4;
    QTest::newRow("more threads than items") << 16 << 2;
    QTest::newRow("nothing ahead") << 3 << 0;
}

void TestLookAheadPool::handedOutInOrder()
{
    QFETCH(int, threads);
    QFETCH(int, ahead);
    constexpr int kItems = 12;
    // Earlier items take longer, so they finish after later ones.
    LookAheadPool<int> pool(kItems, threads, ahead, [](int i) {
        std::this_thread::sleep_for(std::chrono::milliseconds((kItems - i) % 4 * 3));
        return i * 10;
    });
    for (int i = 0; i < kItems; ++i) {
        int got = -1;
        QVERIFY2(pool.take(i, &got, 5s), qPrintable(QString("item %1 never came").arg(i)));
        QCOMPARE(got, i * 10);
    }
}

void TestLookAheadPool::startsNoMoreThanAhead()
{
    std::mutex lock;
    std::set<int> started;
    LookAheadPool<int> pool(50, 4, 2, [&](int i) {
        std::lock_guard<std::mutex> hold(lock);
        started.insert(i);
        return i;
    });
    std::this_thread::sleep_for(100ms);
    {
        std::lock_guard<std::mutex> hold(lock);
        // Item 0 is waited for first: 0, 1 and 2 ahead of it.
        QCOMPARE(started, (std::set<int>{0, 1, 2}));
    }
    int got = -1;
    QVERIFY(pool.take(0, &got, 1s));
    QVERIFY(pool.take(1, &got, 1s));
    pool.take(10, &got, 0ms); // waiting for 10 lets up to 12 start
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            std::lock_guard<std::mutex> hold(lock);
            return started.size() == 13;
        }(),
        2000);
    std::this_thread::sleep_for(50ms);
    std::lock_guard<std::mutex> hold(lock);
    QCOMPARE(int(started.size()), 13);
}

void TestLookAheadPool::stopStartsNothingMore()
{
    std::atomic<int> made{0};
    std::atomic<bool> release{false};
    LookAheadPool<int> pool(20, 2, 5, [&](int i) {
        while (i == 0 && !release)
            std::this_thread::sleep_for(1ms);
        ++made;
        return i;
    });
    int got = -1;
    QVERIFY(pool.take(1, &got, 2s)); // item 1 comes while item 0 is held
    pool.stop();
    const int before = made;
    release = true;
    std::this_thread::sleep_for(100ms);
    // Item 0 ends, but what it made is dropped; nothing else starts.
    QVERIFY(made <= before + 1);
    QVERIFY(!pool.take(0, &got, 50ms));
    QVERIFY(!pool.take(15, &got, 50ms));
}

void TestLookAheadPool::endsAtAnItemThatSaysSo()
{
    // Item 3 fails: it and the items before it come, none after it starts
    // once it is known.
    std::atomic<int> highest{-1};
    LookAheadPool<int> pool(
        100, 1, 1,
        [&](int i) {
            highest = std::max(highest.load(), i);
            return i == 3 ? -1 : i;
        },
        [](const int& r) { return r < 0; });
    int got = 0;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(pool.take(i, &got, 2s));
        QCOMPARE(got, i);
    }
    QVERIFY(pool.take(3, &got, 2s));
    QCOMPARE(got, -1);
    QVERIFY(!pool.take(4, &got, 100ms));
    QVERIFY(!pool.take(5, &got, 100ms));
    QVERIFY(highest <= 4); // one thread: at most item 4 had started beside item 3
}

QTEST_GUILESS_MAIN(TestLookAheadPool)
#include "tst_lookaheadpool.moc"
