/*
 * Tests parallel::for_parts and parallel::Thread. The for_parts rows count how often each index is
 * visited and how many parts are called, for even, uneven, empty and zero-part ranges. The other
 * tests check that the last part runs on the calling thread, and that work given to a Thread is
 * done once wait returns or the object is destroyed.
 */
#include "core/parallel.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

// The thread helper: every part of a range done exactly once, and work done before the
// caller goes on.
class TestParallel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void for_parts_covers_the_range_once_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("parts");
        QTest::newRow("one part") << 10 << 1;
        QTest::newRow("even") << 100 << 4;
        QTest::newRow("uneven") << 100003 << 8;
        QTest::newRow("more parts than items") << 3 << 8;
        QTest::newRow("nothing") << 0 << 3;
        QTest::newRow("no parts asked for") << 5 << 0;
    }
    void for_parts_covers_the_range_once() {
        QFETCH(int, count);
        QFETCH(int, parts);
        // Counters are atomic because parts may run on several threads at once.
        std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
        std::atomic<bool> in_range{true};
        std::atomic<int> calls{0};
        parallel::for_parts(size_t(count), size_t(parts), [&](size_t first, size_t end) {
            // A bad range is only recorded here and checked after for_parts returns, outside the
            // callback.
            if (first > end || end > size_t(count))
                in_range = false;
            for (size_t i = first; i < end; ++i)
                seen[i].fetch_add(1);
            calls.fetch_add(1);
        });
        QVERIFY(in_range.load());
        // Asking for zero parts still makes one call, hence max(parts, 1); 3 items in 8 parts make
        // 8 calls, some over empty ranges.
        QCOMPARE(calls.load(), std::max(parts, 1));
        for (int i = 0; i < count; ++i)
            QCOMPARE(seen[size_t(i)].load(), 1);
    }

    void for_parts_runs_the_last_part_here() {
        const std::thread::id caller = std::this_thread::get_id();
        std::thread::id last;
        // 40 items in 4 parts: only the last part ends at 40.
        parallel::for_parts(40, 4, [&](size_t, size_t end) {
            if (end == 40)
                last = std::this_thread::get_id();
        });
        QCOMPARE(last, caller);
    }

    // Each start waits for the work before; wait and the destructor for the last.
    void thread_work_is_done_after_wait() {
        std::atomic<int> done{0};
        {
            parallel::Thread thread;
            thread.start([&] { done.fetch_add(1); });
            thread.start([&] { done.fetch_add(1); });
            thread.wait();
            QCOMPARE(done.load(), 2);
            // After wait the thread is idle, so try_start is expected to accept new work; its work
            // must be done once the destructor returns.
            QVERIFY(thread.try_start([&] { done.fetch_add(1); }));
        }
        QCOMPARE(done.load(), 3);
        parallel::Thread idle;
        idle.wait(); // nothing started: returns at once
    }
};

QTEST_GUILESS_MAIN(TestParallel)
#include "test_parallel.moc"
