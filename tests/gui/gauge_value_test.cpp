// The pie gauge's value rules, which every front end's gauge keeps in a
// TGaugeValue: the range errors, the clamping of Progress, the percentage
// for any 32-bit values, and when the picture has to change.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "gui/gauge_value.h"

namespace {

struct TValueCase {
    const char* Name;
    int32_t Max;       // set first
    int32_t Progress;  // then this
    int32_t WantMax;
    int32_t WantProgress;
    int WantPercent;
};

TEST(GaugeValue, MaximumThenProgress) {
    // Starting from the stored 45 of 0..100, as both gauges do.
    const TValueCase cases[] = {
        {"count 50 halves the stored 45", 50, 45, 50, 45, 90},
        {"count 200", 200, 45, 200, 45, 22},
        {"count 100 leaves it", 100, 45, 100, 45, 45},
        {"count 30 lowers Progress to it", 30, 45, 30, 30, 100},
        {"count 1", 1, 45, 1, 1, 100},
        {"count 0: empty range", 0, 45, 0, 0, 0},
        {"two of three", 3, 2, 3, 2, 66},
        {"one of three", 3, 1, 3, 1, 33},
        {"progress above the maximum is clamped", 10, 11, 10, 10, 100},
        {"progress below the minimum is clamped", 10, -5, 10, 0, 0},
        {"whole 32-bit range without overflow", 2147483647, 2147483647, 2147483647, 2147483647, 100},
    };
    for (const TValueCase& c : cases) {
        TGaugeValue gauge;
        gauge.SetProgress(45);
        gauge.SetMaxValue(c.Max);
        gauge.SetProgress(c.Progress);
        EXPECT_EQ(gauge.MaxValue, c.WantMax) << c.Name;
        EXPECT_EQ(gauge.Progress, c.WantProgress) << c.Name;
        EXPECT_EQ(gauge.PercentDone(), c.WantPercent) << c.Name;
    }
}

TEST(GaugeValue, RedrawOnlyWhenThePictureChanges) {
    TGaugeValue gauge;
    gauge.SetProgress(45);
    EXPECT_FALSE(gauge.SetMaxValue(100)) << "an equal maximum";
    EXPECT_TRUE(gauge.SetMaxValue(200));
    EXPECT_FALSE(gauge.SetProgress(45)) << "an equal value";
    EXPECT_FALSE(gauge.SetProgress(44)) << "44 of 200 is 22 % as 45 was";
    EXPECT_TRUE(gauge.SetProgress(50));
}

TEST(GaugeValue, NegativeMaximumIsRefusedAndChangesNothing) {
    TGaugeValue gauge;
    gauge.SetProgress(45);
    try {
        gauge.SetMaxValue(-1);
        FAIL() << "no error";
    } catch (const EInvalidOperation& error) {
        EXPECT_STREQ(error.what(), "Value must be between 1 and 2147483647");
    }
    EXPECT_EQ(gauge.MaxValue, 100);
    EXPECT_EQ(gauge.Progress, 45);
}

TEST(GaugeRangeError, NamesMinValuePlusOneWithoutOverflow) {
    TGaugeValue g;
    g.SetMaxValue(INT32_MAX);
    g.SetMinValue(INT32_MAX);
    try {
        g.SetMaxValue(0);
        FAIL() << "no error";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Value must be between 2147483648 and 2147483647");
    }
    EXPECT_EQ(g.MaxValue, INT32_MAX);
}

TEST(GaugeRangeError, MinValueAboveMaxValueIsRefused) {
    TGaugeValue g;
    g.SetProgress(30);
    EXPECT_THROW(g.SetMinValue(101), EInvalidOperation);
    EXPECT_EQ(g.MinValue, 0);
    g.SetMinValue(40);  // raises the progress with it
    EXPECT_EQ(g.Progress, 40);
    g.SetMinValue(100);  // an empty range is allowed
    EXPECT_EQ(g.Progress, 100);
    EXPECT_EQ(g.PercentDone(), 0);
}

TEST(GaugePercentage, IsExactForExtremeRanges) {
    struct {
        int32_t Min, Max, Progress;
        int Percent;
    } cases[] = {
        {INT32_MIN, INT32_MAX, INT32_MAX, 100},
        {INT32_MIN, INT32_MAX, INT32_MIN, 0},
        {INT32_MIN, INT32_MAX, 0, 50},   // 2^31 * 100 / (2^32 - 1) = 50.0000...
        {INT32_MIN, INT32_MAX, -1, 49},  // truncated, not rounded
        {0, INT32_MAX, INT32_MAX - 1, 99},
        {-200, -100, -150, 50},
        {7, 7, 7, 0},  // empty range
    };
    for (const auto& c : cases) {
        TGaugeValue g;
        g.SetMinValue(INT32_MIN);  // widen first, so that both bounds are accepted
        g.SetMaxValue(c.Max);
        g.SetMinValue(c.Min);
        g.SetProgress(c.Progress);
        EXPECT_EQ(g.Progress, c.Progress);
        EXPECT_EQ(g.PercentDone(), c.Percent) << c.Min << ".." << c.Max << " at " << c.Progress;
    }
}

}  // namespace
