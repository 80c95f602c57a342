/*
 * Checks the random helpers through rules that hold for any draw, since the values cannot be
 * foreseen: bounds, length, alphabet and spread. InitalizeRNG runs once, before the first test of
 * the suite, so a new test belongs in TEST_F to be sure of that call.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <thread>

#include "foundation/rng_utils.h"

namespace {

class RandomTest : public testing::Test {
protected:
    static void SetUpTestSuite() { InitalizeRNG(); }
};

struct FirstArgumentCase {
    int MinVal, MaxVal;
};
// Equal bounds count as empty like reversed ones: {9, 3} must give 9, the first argument and not
// the smaller.
constexpr FirstArgumentCase kEmptyRanges[] = {{7, 7}, {9, 3}, {INT_MAX, INT_MIN}, {-1, -5}, {0, 0}};

TEST_F(RandomTest, AnEmptyRangeGivesTheFirstArgument) {
    for (const auto& c : kEmptyRanges)
        EXPECT_EQ(CreateRandomNumber(c.MinVal, c.MaxVal), c.MinVal) << c.MinVal << ".." << c.MaxVal;
}

struct RangeCase {
    int MinVal, MaxVal;
};
// Both bounds are inclusive. The span of {INT_MIN, INT_MAX} does not fit an int, so MaxVal -
// MinVal would overflow there.
constexpr RangeCase kRanges[] = {
    {0, 1},       {1, 100},           {5, 10},       {-10, -3},    {-5, -1}, {-1, 0}, {-100, 100},
    {0, INT_MAX}, {INT_MIN, INT_MAX}, {INT_MIN, -1}, {1000, 1003},
};

TEST_F(RandomTest, NumbersStayInTheirRange) {
    for (const auto& c : kRanges) {
        for (int i = 0; i < 300; ++i) {
            const int value = CreateRandomNumber(c.MinVal, c.MaxVal);
            ASSERT_GE(value, c.MinVal) << c.MinVal << ".." << c.MaxVal;
            ASSERT_LE(value, c.MaxVal) << c.MinVal << ".." << c.MaxVal;
        }
    }
}

TEST_F(RandomTest, NumbersVary) {
    std::set<int> bits, percent;
    for (int i = 0; i < 400; ++i) {
        bits.insert(CreateRandomNumber(0, 1));
        percent.insert(CreateRandomNumber(1, 100));
    }
    EXPECT_EQ(bits, std::set<int>({0, 1}));
    // Even draws would give about 98 different values, so 30 leaves wide room for chance.
    EXPECT_GT(percent.size(), 30u);
}

TEST_F(RandomTest, ThreadsMayDrawAtTheSameTime) {
    // Each thread writes its own element, so no lock is needed; the joins come before the read.
    bool inRange[2] = {true, true};
    std::thread a([&] {
        for (int i = 0; i < 500; ++i) inRange[0] = inRange[0] && CreateRandomNumber(1, 6) <= 6;
    });
    std::thread b([&] {
        for (int i = 0; i < 500; ++i) inRange[1] = inRange[1] && CreateRandomNumber(1, 6) >= 1;
    });
    a.join();
    b.join();
    EXPECT_TRUE(inRange[0] && inRange[1]);
}

struct TextCase {
    int Length;
    int Expected;
};
constexpr TextCase kTextCases[] = {{0, 0}, {-3, 0}, {1, 1}, {16, 16}, {200, 200}};

TEST_F(RandomTest, RandomTextHasTheAskedLengthAndNoSOrZ) {
    // The 26 small letters and 24 capitals: just the capital S and Z are missing.
    const QString reachable = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRTUVWXY";
    for (const auto& c : kTextCases) {
        const QString text = CreateRandomTextData(c.Length);
        EXPECT_EQ(text.size(), c.Expected) << c.Length;
        for (QChar ch : text) EXPECT_TRUE(reachable.contains(ch)) << QString(ch).toStdString();
    }
}

TEST_F(RandomTest, RandomTextsDiffer) {
    EXPECT_NE(CreateRandomTextData(16), CreateRandomTextData(16));
}

}  // namespace
