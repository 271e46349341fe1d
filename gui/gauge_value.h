#pragma once
// The value rules of the pie gauge, the same in every window front end:
// the range error, the clamping of Progress, the percentage, and when the
// picture has to change. Each front end paints the gauge its own way.

#include <cstdint>
#include <stdexcept>
#include <string>

// A value the gauge refuses: what() is the text the error box shows.
class EInvalidOperation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TGaugeValue {
    int32_t MinValue = 0;
    int32_t MaxValue = 100;
    int32_t Progress = 0;

    // An equal value does nothing (false). A value below MinValue throws
    // EInvalidOperation and changes nothing. Otherwise Progress is lowered
    // to the new maximum if it lay above it; true: redraw.
    bool SetMaxValue(int32_t value) {
        if (value == MaxValue) return false;
        if (value < MinValue) {
            // MinValue + 1 needs 64 bits when MinValue is the largest int.
            throw EInvalidOperation("Value must be between " + std::to_string(int64_t(MinValue) + 1) +
                                    " and 2147483647");
        }
        MaxValue = value;
        if (Progress > value) Progress = value;
        return true;
    }

    // The mirror of SetMaxValue.
    bool SetMinValue(int32_t value) {
        if (value == MinValue) return false;
        if (value > MaxValue) {
            throw EInvalidOperation("Value must be between -2147483647 and " + std::to_string(int64_t(MaxValue) - 1));
        }
        MinValue = value;
        if (Progress < value) Progress = value;
        return true;
    }

    // Brought into MinValue..MaxValue first, never an error. True (redraw)
    // only when the percentage changes.
    bool SetProgress(int32_t value) {
        if (value < MinValue) value = MinValue;
        if (value > MaxValue) value = MaxValue;
        if (value == Progress) return false;
        const int before = PercentDone();
        Progress = value;
        return PercentDone() != before;
    }

    // (Progress - MinValue) * 100 / (MaxValue - MinValue), truncated toward
    // zero; 0 for an empty range. In 64 bits: the range of two 32-bit
    // values times 100 is far beyond 32 bits.
    int PercentDone() const {
        const int64_t range = int64_t(MaxValue) - MinValue;
        if (range == 0) return 0;
        return int((int64_t(Progress) - MinValue) * 100 / range);
    }
};
