// The adaptive spin's choices: never for a thread whose waits are long, and only while spinning pays.
#include "host/Spin.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tarvio::host::AdaptiveSpin;

namespace {

// How many of `count` waits started now spin.
int spinningWaits(AdaptiveSpin& spin, int count)
{
    int spinning = 0;
    for (int i = 0; i < count; ++i)
        spinning += spin.start().spins() ? 1 : 0;
    return spinning;
}

} // namespace

TEST(AdaptiveSpin, AThreadWhoseWaitsAreLongNeverSpinsAndQuickWaitsBringTheSpinBack)
{
    AdaptiveSpin spin;
    // An idle terminal: commands minutes apart.
    for (int i = 0; i < 4; ++i)
        spin.noteWait(false, 60s);
    EXPECT_EQ(spinningWaits(spin, 4 * AdaptiveSpin::kExploreEvery), 0); // not even to try
    int looks = 0;
    const AdaptiveSpin::Wait wait = spin.start();
    EXPECT_FALSE(AdaptiveSpin::spinUntil(wait, [&] { return ++looks > 1000; }));
    EXPECT_EQ(looks, 1); // one look, then straight to sleep

    // A burst of quick exchanges: spinning again within a few of them.
    for (int i = 0; i < 6; ++i)
        spin.noteWait(true, 20us);
    EXPECT_EQ(spinningWaits(spin, 4 * AdaptiveSpin::kExploreEvery), 4 * AdaptiveSpin::kExploreEvery - 4);
    AdaptiveSpin::Wait quick = spin.start();
    if (!quick.spins())
        quick = spin.start(); // that one was the wait in kExploreEvery that tries the other way
    ASSERT_TRUE(quick.spins());
    looks = 0;
    EXPECT_TRUE(AdaptiveSpin::spinUntil(quick, [&] { return ++looks > 3; }));
    EXPECT_EQ(looks, 4); // kept looking instead of going to sleep
}

TEST(AdaptiveSpin, SpinsOnlyWhileWaitsThatSpinEndSoonerThanWaitsThatSleep)
{
    AdaptiveSpin spin;
    // A loaded machine: the spinning thread holds a core the awaited thread needs, so spun waits are longer.
    for (int i = 0; i < 8; ++i) {
        spin.noteWait(true, 90us);
        spin.noteWait(false, 30us);
    }
    EXPECT_EQ(spinningWaits(spin, 4 * AdaptiveSpin::kExploreEvery), 4); // a few tries to notice a change

    // The load is gone: spun waits are the shorter ones again.
    for (int i = 0; i < 8; ++i) {
        spin.noteWait(true, 25us);
        spin.noteWait(false, 60us);
    }
    EXPECT_EQ(spinningWaits(spin, 4 * AdaptiveSpin::kExploreEvery), 4 * AdaptiveSpin::kExploreEvery - 4);

    // Spinning a little slower again: not worth a core.
    for (int i = 0; i < 16; ++i) {
        spin.noteWait(true, 66us);
        spin.noteWait(false, 60us);
    }
    EXPECT_EQ(spinningWaits(spin, 4 * AdaptiveSpin::kExploreEvery), 4);
}
