// The pie gauge's picture, painted into a DIB and read back pixel by
// pixel. Its value rules are the shared suite's (tests/gui).

#include <gtest/gtest.h>

#include <windows.h>

#include "win32/Application.h"
#include "win32/Gauge.h"

namespace {

// --- the picture -------------------------------------------------------------

// Picture() gives 0x00RRGGBB, a COLORREF is 0x00BBGGRR.
uint32_t Rgb(COLORREF color) {
    return uint32_t(GetRValue(color)) << 16 | uint32_t(GetGValue(color)) << 8 | GetBValue(color);
}

const COLORREF kSquare = RGB(10, 20, 30);
const COLORREF kBack = RGB(200, 210, 220);
const COLORREF kFore = RGB(0, 0, 255);

class GaugePicture : public ::testing::Test {
protected:
    void SetUp() override {
        Application.Initialize();
        Parent =
            CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, ModuleInstance(), nullptr);
        Gauge = new TGauge(Parent);
        Gauge->SetColor(kSquare);
        Gauge->SetBackColor(kBack);
        Gauge->SetForeColor(kFore);
        Gauge->SetFont(L"Arial", 16, true, RUSSIAN_CHARSET);
    }
    void TearDown() override {
        delete Gauge;
        DestroyWindow(Parent);
    }
    // A percentage p as p of 100.
    std::vector<uint32_t> At(int percent, int size = 100) {
        Gauge->SetProgress(percent);
        return Gauge->Picture(size, size);
    }

    HWND Parent = nullptr;
    TGauge* Gauge = nullptr;
};

TEST_F(GaugePicture, SectorGrowsClockwiseFromTwelve) {
    Gauge->SetShowText(false);
    struct TPoint {
        int X, Y;
        const char* Where;
    };
    // Points inside the disc, away from the text, by their clock angle.
    const TPoint right {80, 50, "3 o'clock"}, below {50, 85, "6 o'clock"}, left {15, 50, "9 o'clock"},
        nearTop {55, 10, "just past 12"}, beforeTop {45, 10, "just before 12"};
    struct TCase {
        int Percent;
        std::vector<std::pair<TPoint, bool>> Filled;
    };
    const TCase cases[] = {
        {0, {{right, false}, {below, false}, {left, false}, {nearTop, false}, {beforeTop, false}}},
        {10, {{nearTop, true}, {right, false}, {beforeTop, false}}},
        {45, {{nearTop, true}, {right, true}, {below, false}, {left, false}, {beforeTop, false}}},
        {80, {{right, true}, {below, true}, {left, true}, {beforeTop, false}}},
        {100, {{right, true}, {below, true}, {left, true}, {nearTop, true}, {beforeTop, true}}},
    };
    for (const TCase& c : cases) {
        const std::vector<uint32_t> picture = At(c.Percent);
        for (const auto& [point, filled] : c.Filled)
            EXPECT_EQ(picture[size_t(point.Y * 100 + point.X)], filled ? Rgb(kFore) : Rgb(kBack))
                << c.Percent << "% at " << point.Where;
    }
}

TEST_F(GaugePicture, SquareDiscAndOutline) {
    Gauge->SetShowText(false);
    const std::vector<uint32_t> picture = At(0);
    // The corners lie outside the disc; the outline touches all four sides.
    for (int corner : {0, 99, 99 * 100, 99 * 100 + 99})
        EXPECT_EQ(picture[size_t(corner)], Rgb(kSquare)) << "corner " << corner;
    EXPECT_EQ(picture[50], Rgb(kFore)) << "top";
    EXPECT_EQ(picture[99 * 100 + 50], Rgb(kFore)) << "bottom";
    EXPECT_EQ(picture[50 * 100], Rgb(kFore)) << "left";
    EXPECT_EQ(picture[50 * 100 + 99], Rgb(kFore)) << "right";
    EXPECT_EQ(picture[50 * 100 + 50], Rgb(kBack)) << "centre";
}

TEST_F(GaugePicture, TextIsTheInverseOfWhatLiesUnderIt) {
    for (int percent : {0, 45, 100}) {
        Gauge->SetShowText(false);
        const std::vector<uint32_t> plain = At(percent);
        Gauge->SetShowText(true);
        const std::vector<uint32_t> withText = Gauge->Picture(100, 100);
        int overBack = 0, overFore = 0, other = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
            if (plain[i] == withText[i]) continue;
            EXPECT_EQ(withText[i], ~plain[i] & 0x00FFFFFFu) << percent << "% pixel " << i;
            if (plain[i] == Rgb(kBack))
                ++overBack;
            else if (plain[i] == Rgb(kFore))
                ++overFore;
            else
                ++other;
        }
        // "45%" in 16-pixel bold: well over a hundred glyph pixels, all
        // inside the disc.
        EXPECT_GT(overBack + overFore, 100) << percent << "%";
        EXPECT_EQ(other, 0) << percent << "%";
        if (percent == 0) {
            EXPECT_EQ(overFore, 0);
        }
        if (percent == 45) {
            EXPECT_GT(overBack, 20) << "the left of the text over the empty disc";
            EXPECT_GT(overFore, 20) << "the right of the text over the sector";
        }
        if (percent == 100) {
            EXPECT_EQ(overBack, 0);
        }
    }
}

TEST_F(GaugePicture, DrawnAtTheRealPixelSize) {
    // At 192 DPI the gauge is 200 pixels wide: the disc fills the square
    // and the text has about four times the pixels, not a blown-up copy.
    auto glyphPixels = [&](int size) {
        Gauge->SetShowText(false);
        const std::vector<uint32_t> plain = At(45, size);
        Gauge->SetShowText(true);
        const std::vector<uint32_t> withText = Gauge->Picture(size, size);
        int count = 0;
        for (size_t i = 0; i < plain.size(); ++i) count += plain[i] != withText[i];
        return std::pair(withText, count);
    };
    const int at96 = glyphPixels(100).second;
    Gauge->SetDpi(192);
    const auto [picture, at192] = glyphPixels(200);
    EXPECT_EQ(picture[100], Rgb(kFore)) << "top of the outline";
    EXPECT_EQ(picture[100 * 200 + 199], Rgb(kFore)) << "right of the outline";
    EXPECT_EQ(picture[0], Rgb(kSquare));
    EXPECT_GT(at192, 3 * at96);
    EXPECT_LT(at192, 5 * at96);
}

}  // namespace
