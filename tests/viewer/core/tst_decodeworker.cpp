// The native players' decode path in the core: the decode thread, with a
// decoder the test holds by the hand (each decode waits until the test lets
// it end, or it is abandoned), and the turn upright.
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "DecodeWorker.h"
#include "ShowFakes.h"
#include "Upright.h"

using namespace orv;

namespace {

// What the decoder saw, shared with the test across the worker's thread.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> started; // paths, in the order decodes began
    int released = 0;                 // decodes allowed to end
    bool abandonSeen = false;
    int wakes = 0;
    int decodersAlive = 0;

    template <class Pred> bool waitFor(Pred pred)
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(5), pred);
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m);
        ++released;
        cv.notify_all();
    }
};

class HeldDecoder : public DecodeWorker::Decoder {
public:
    explicit HeldDecoder(Gate& g) : g_(g)
    {
        std::lock_guard<std::mutex> lock(g_.m);
        ++g_.decodersAlive;
    }
    ~HeldDecoder() override
    {
        std::lock_guard<std::mutex> lock(g_.m);
        --g_.decodersAlive;
    }
    DecodeResult decode(const DecodeJob& job, const std::atomic<bool>& abandon) override
    {
        std::unique_lock<std::mutex> lock(g_.m);
        const size_t mine = g_.started.size();
        g_.started.push_back(job.path);
        g_.cv.notify_all();
        // Ends once the test lets it, or stops early once abandoned.
        while (!abandon && int(mine) >= g_.released)
            g_.cv.wait_for(lock, std::chrono::milliseconds(2));
        g_.abandonSeen = g_.abandonSeen || abandon;
        DecodeResult r;
        r.picture = std::make_shared<ShowFakes::SizedPicture>(Size{int(job.id), 1});
        return r;
    }

private:
    Gate& g_;
};

DecodeJob job(uint64_t id)
{
    DecodeJob j;
    j.id = id;
    j.path = "p" + std::to_string(id);
    return j;
}

struct Rig {
    Gate gate;
    DecodeWorker worker{[this] { return std::make_unique<HeldDecoder>(gate); },
                        [this] {
                            std::lock_guard<std::mutex> lock(gate.m);
                            ++gate.wakes;
                            gate.cv.notify_all();
                        }};
    std::vector<DecodeWorker::Done> results;
    // Takes what ended until n results are in.
    bool collect(size_t n)
    {
        for (int i = 0; i < 500 && results.size() < n; ++i) {
            for (DecodeWorker::Done& d : worker.take())
                results.push_back(std::move(d));
            if (results.size() < n)
                QTest::qSleep(10);
        }
        return results.size() == n;
    }
    QList<uint64_t> ids() const
    {
        QList<uint64_t> out;
        for (const DecodeWorker::Done& d : results)
            out << d.job.id;
        return out;
    }
};

} // namespace

class TestDecodeWorker : public QObject {
    Q_OBJECT
private slots:
    void resultsComeInTheOrderTheyEnded();
    void cancelledBeforeItStartsEndsAtOnce();
    void cancelledWhileItRunsIsAbandoned();
    void shutdownAbandonsAndDrops();
    void uprightTurn_data();
    void uprightTurn();
};

// One at a time, first posted first decoded; one wake for a run of results.
void TestDecodeWorker::resultsComeInTheOrderTheyEnded()
{
    Rig r;
    for (uint64_t id = 1; id <= 3; ++id)
        r.worker.post(job(id));
    QVERIFY(r.gate.waitFor([&] { return r.gate.started.size() == 1; }));
    QTest::qSleep(20);
    QCOMPARE(r.gate.started.size(), size_t(1)); // the others wait their turn
    for (int i = 0; i < 3; ++i)
        r.gate.release();
    QVERIFY(r.collect(3));
    QCOMPARE(r.ids(), (QList<uint64_t>{1, 2, 3}));
    QCOMPARE(r.gate.started, (std::vector<std::string>{"p1", "p2", "p3"}));
    for (const DecodeWorker::Done& d : r.results)
        QCOMPARE(d.result.picture->size().w, int(d.job.id)); // each with its own picture
    QVERIFY(r.gate.wakes >= 1 && r.gate.wakes <= 3);
    QVERIFY(r.worker.take().empty());
}

// A queued job no longer wanted is reported at once, with no picture and
// before the one that runs, and never decoded.
void TestDecodeWorker::cancelledBeforeItStartsEndsAtOnce()
{
    Rig r;
    r.worker.post(job(1));
    r.worker.post(job(2));
    r.worker.post(job(3));
    QVERIFY(r.gate.waitFor([&] { return r.gate.started.size() == 1; }));
    r.worker.cancel(2);
    QVERIFY(r.collect(1));
    QCOMPARE(r.ids(), QList<uint64_t>{2});
    QVERIFY(!r.results[0].result.picture);
    QVERIFY(r.results[0].result.error.empty());
    r.worker.cancel(99); // never posted: nothing
    r.gate.release();
    r.gate.release();
    QVERIFY(r.collect(3));
    QCOMPARE(r.ids(), (QList<uint64_t>{2, 1, 3}));
    QCOMPARE(r.gate.started, (std::vector<std::string>{"p1", "p3"}));
    QVERIFY(!r.gate.abandonSeen);
}

// The running decode is told to stop; what it returns is dropped, and the
// next job starts with abandon cleared.
void TestDecodeWorker::cancelledWhileItRunsIsAbandoned()
{
    Rig r;
    r.worker.post(job(1));
    r.worker.post(job(2));
    QVERIFY(r.gate.waitFor([&] { return r.gate.started.size() == 1; }));
    r.worker.cancel(1);
    QVERIFY(r.collect(1));
    QCOMPARE(r.ids(), QList<uint64_t>{1});
    QVERIFY(!r.results[0].result.picture);
    QVERIFY(r.gate.abandonSeen);
    QVERIFY(r.gate.waitFor([&] { return r.gate.started.size() == 2; }));
    r.gate.release(); // (the first one's turn, used up by the abandoned decode)
    r.gate.release();
    QVERIFY(r.collect(2));
    QVERIFY(r.results[1].result.picture);
}

// Closing the viewer: the running decode stops at once, the waiting ones
// are dropped, the decoder ends on its own thread, and nothing wakes after.
void TestDecodeWorker::shutdownAbandonsAndDrops()
{
    Rig r;
    r.worker.post(job(1));
    r.worker.post(job(2));
    QVERIFY(r.gate.waitFor([&] { return r.gate.started.size() == 1; }));
    QElapsedTimer t;
    t.start();
    r.worker.shutdown();
    QVERIFY(t.elapsed() < 2000);
    QVERIFY(r.gate.abandonSeen);
    QCOMPARE(r.gate.decodersAlive, 0);
    QCOMPARE(r.gate.started.size(), size_t(1));
    const int wakes = r.gate.wakes;
    r.worker.post(job(3));
    r.worker.cancel(3);
    QVERIFY(r.worker.take().empty());
    QCOMPARE(r.gate.wakes, wakes);
}

void TestDecodeWorker::uprightTurn_data()
{
    QTest::addColumn<int>("orientation");
    // The stored 3 x 2 picture   a b c   upright, row by row.
    //                            d e f
    QTest::addColumn<QString>("upright");
    QTest::newRow("1 as stored") << 1 << "abc def";
    QTest::newRow("2 mirrored") << 2 << "cba fed";
    QTest::newRow("3 upside down") << 3 << "fed cba";
    QTest::newRow("4 mirrored upside down") << 4 << "def abc";
    QTest::newRow("5 transposed") << 5 << "ad be cf";
    QTest::newRow("6 turned right") << 6 << "da eb fc";
    QTest::newRow("7 transversed") << 7 << "fc eb da";
    QTest::newRow("8 turned left") << 8 << "cf be ad";
    QTest::newRow("0 out of range") << 0 << "abc def";
}

// The one turn both native players use, and the sizes they decode at.
void TestDecodeWorker::uprightTurn()
{
    QFETCH(int, orientation);
    QFETCH(QString, upright);
    // Stored with a stride wider than the picture, as an SDL surface may be.
    const uint32_t stored[2 * 4] = {'a', 'b', 'c', 0, 'd', 'e', 'f', 0};
    const Size up = uprightSize({3, 2}, orientation);
    std::vector<uint32_t> out(size_t(up.w) * size_t(up.h));
    turnUpright(stored, 4, {3, 2}, out.data(), size_t(up.w), orientation);
    QString rows;
    for (int y = 0; y < up.h; ++y) {
        if (y)
            rows += ' ';
        for (int x = 0; x < up.w; ++x)
            rows += QChar(out[size_t(y * up.w + x)]);
    }
    QCOMPARE(rows, upright);
    // A 4000 x 3000 photo turned a quarter stands 3000 x 4000: in a 1000 x 720
    // box it is shown 540 x 720, so it is decoded 720 x 540, as stored.
    const bool quarter = orientation >= 5 && orientation <= 8;
    const Size box = decodeSize(Fit::Box, {1000, 720}, {4000, 3000}, orientation);
    QVERIFY(box == (quarter ? Size{720, 540} : Size{960, 720}));
    QVERIFY(decodeSize(Fit::Exact, {1920, 1080}, {10, 20}, orientation)
            == (quarter ? Size{1080, 1920} : Size{1920, 1080}));
    QVERIFY(decodeSize(Fit::Natural, {1920, 1080}, {10, 20}, orientation) == (Size{10, 20}));
}

QTEST_GUILESS_MAIN(TestDecodeWorker)
#include "tst_decodeworker.moc"
