/*
 * Checks how failed unlock attempts lead to growing waits, using a clock the tests move by hand.
 * Each attempt is a pair: begin returns zero to let it start, and finish reports its outcome. A
 * begin that returns a wait starts no attempt and needs no finish.
 */
#include "backend/UnlockThrottle.h"

#include <gtest/gtest.h>

using backend::UnlockThrottle;
using namespace std::chrono_literals;

class UnlockThrottleTest : public ::testing::Test {
protected:
    // Declared before throttle, whose clock reads it, so that it is initialised first.
    UnlockThrottle::Clock::time_point now{};
    UnlockThrottle throttle{UnlockThrottle::Policy{3, 1000ms, 4000ms}, [this] { return now; }};

    void fail() {
        ASSERT_EQ(throttle.begin(), 0ms);
        throttle.finish(false);
    }
};

TEST_F(UnlockThrottleTest, DelayGrowsAfterTheFreeFailuresAndStopsAtTheCeiling) {
    for (int i = 0; i < 3; ++i)
        fail();
    fail(); // the fourth closes the lock
    EXPECT_EQ(throttle.begin(), 1000ms);
    now += 999ms;
    EXPECT_EQ(throttle.begin(), 1ms);
    now += 1ms;
    fail();
    EXPECT_EQ(throttle.begin(), 2000ms);
    now += 2000ms;
    fail();
    EXPECT_EQ(throttle.begin(), 4000ms);
    now += 4000ms;
    fail();
    EXPECT_EQ(throttle.begin(), 4000ms);
}

TEST_F(UnlockThrottleTest, SuccessForgetsTheFailures) {
    for (int i = 0; i < 3; ++i)
        fail();
    ASSERT_EQ(throttle.begin(), 0ms);
    throttle.finish(true);
    // Had the earlier three failures still counted, the first of these would already close the
    // lock.
    for (int i = 0; i < 3; ++i)
        fail();
    EXPECT_EQ(throttle.begin(), 0ms);
}

TEST_F(UnlockThrottleTest, OnlyOneAttemptIsCheckedAtATime) {
    ASSERT_EQ(throttle.begin(), 0ms);
    EXPECT_GT(throttle.begin(), 0ms);
    throttle.finish(false);
    EXPECT_EQ(throttle.begin(), 0ms);
}
