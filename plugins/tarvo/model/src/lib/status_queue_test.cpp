/*
 * Tests StatusQueue as its users see it: it holds at most the two newest records and drops older
 * ones, and under a concurrent producer it hands out whole records in push order. Each record's
 * fields are all derived from one number, so a record mixed from two pushes shows up as a
 * mismatch.
 */
#include <tarvo/model/status_queue.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tarvo {
namespace {

// For n = 3: tempo 6, frequency 3.0f, lookahead 3. A reader can recompute every field from
// position_beats.
EngineStatus numbered(double n) {
    EngineStatus s;
    s.position_beats = n;
    s.tempo_bpm = n * 2.0;
    s.frequency_hz = static_cast<float>(n);
    s.lookahead = static_cast<std::uint32_t>(n);
    return s;
}

TEST(StatusQueue, HoldsTheTwoNewestAndDropsTheOldest) {
    StatusQueue q;
    EXPECT_FALSE(q.pop());
    q.push(numbered(1));
    q.push(numbered(2));
    // Of 1, 2 and 3 only the newest two remain, so the first pop gives 2.
    q.push(numbered(3));
    EXPECT_EQ(q.pop()->position_beats, 2.0);
    EXPECT_EQ(q.pop()->position_beats, 3.0);
    EXPECT_FALSE(q.pop());
    for (int i = 10; i < 20; ++i) q.push(numbered(i));
    // After ten pushes, latest gives 19 and leaves nothing for pop.
    EXPECT_EQ(q.latest()->position_beats, 19.0);
    EXPECT_FALSE(q.pop());
}

// A producer and a consumer at full speed: every record the consumer sees is
// whole (no mix of two snapshots) and records come out in push order.
TEST(StatusQueue, ConcurrentProducerAndConsumerNeverTearOrReorder) {
    StatusQueue q;
    constexpr int pushes = 200000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 1; i <= pushes; ++i) q.push(numbered(i));
        done = true;
    });
    double last = 0.0;
    int received = 0;
    bool torn = false;
    bool reordered = false;
    // Polls until the producer has finished and at least one record has come through, so the check
    // never passes on an empty run.
    while (!done || received == 0) {
        if (const auto s = q.pop()) {
            const double n = s->position_beats;
            torn = torn || s->tempo_bpm != n * 2.0 || s->frequency_hz != static_cast<float>(n) ||
                   s->lookahead != static_cast<std::uint32_t>(n);
            // `<=` also catches a record handed out twice.
            reordered = reordered || n <= last;
            last = n;
            ++received;
        }
    }
    producer.join();
    while (const auto s = q.pop()) last = s->position_beats;
    EXPECT_FALSE(torn);
    EXPECT_FALSE(reordered);
    EXPECT_EQ(last, pushes) << "the newest record is never lost";
    EXPECT_GT(received, 0);
}

}  // namespace
}  // namespace tarvo
