// The pie gauge: when it redraws as its values change, and its picture.
// The value rules themselves are the shared suite's (tests/gui).

#include <climits>
#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QTest>
#include <QtMath>

#include "ui/Gauge.h"

namespace {

// Counts the paint events a widget receives, so a test can tell whether a
// change painted the gauge at once (repaint) or not at all.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget* w) { w->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++Count;
        return false;
    }
};

// A gauge as the results window holds it: 0..100 at 45, 100 x 100, shown
// and exposed, with every pending paint already done.
struct TShownGauge {
    TGauge Gauge;
    TShownGauge() {
        Gauge.resize(100, 100);
        Gauge.SetProgress(45);
        Gauge.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Gauge));
        QCoreApplication::processEvents();
    }
};

// --- MaxValue, as SetTestCount sets it ------------------------------------

struct TMaxCase {
    const char* Name;
    int32_t Count;
    int32_t Max;       // expected after the call
    int32_t Progress;  // expected after the call
    int Percent;
    bool Redraws;
    bool Throws;
};

void PrintTo(const TMaxCase& c, std::ostream* os) { *os << c.Name; }

class GaugeMaxValue : public ::testing::TestWithParam<TMaxCase> {};

TEST_P(GaugeMaxValue, FollowsTheValueRules) {
    const TMaxCase& c = GetParam();
    TShownGauge g;
    TPaintCounter paints(&g.Gauge);

    if (c.Throws) {
        try {
            g.Gauge.SetMaxValue(c.Count);
            FAIL() << "no error for " << c.Count;
        } catch (const EInvalidOperation& e) {
            EXPECT_STREQ(e.what(), "Value must be between 1 and 2147483647");
        }
    } else {
        g.Gauge.SetMaxValue(c.Count);
    }
    // Counted before any event processing: a redraw must happen at once.
    EXPECT_EQ(paints.Count > 0, c.Redraws);
    EXPECT_EQ(g.Gauge.MinValue(), 0);
    EXPECT_EQ(g.Gauge.MaxValue(), c.Max);
    EXPECT_EQ(g.Gauge.Progress(), c.Progress);
    EXPECT_EQ(g.Gauge.PercentDone(), c.Percent);
}

INSTANTIATE_TEST_SUITE_P(Counts, GaugeMaxValue,
                         ::testing::Values(TMaxCase {"Zero", 0, 0, 0, 0, true, false},
                                           TMaxCase {"One", 1, 1, 1, 100, true, false},
                                           TMaxCase {"FortyFive", 45, 45, 45, 100, true, false},
                                           TMaxCase {"Fifty", 50, 50, 45, 90, true, false},
                                           TMaxCase {"HundredIsNoChange", 100, 100, 45, 45, false, false},
                                           TMaxCase {"TwoHundred", 200, 200, 45, 22, true, false},
                                           TMaxCase {"Negative", -1, 100, 45, 45, false, true},
                                           TMaxCase {"MostNegative", INT32_MIN, 100, 45, 45, false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- Progress --------------------------------------------------------------

struct TProgressCase {
    const char* Name;
    int32_t Max;    // set first, from the 0..100 / 45 start
    int32_t Start;  // then the progress, before the change under test
    int32_t Value;
    int32_t Progress;
    int Percent;
    bool Redraws;
};

void PrintTo(const TProgressCase& c, std::ostream* os) { *os << c.Name; }

class GaugeProgress : public ::testing::TestWithParam<TProgressCase> {};

TEST_P(GaugeProgress, IsClampedAndRedrawsOnAPercentageChange) {
    const TProgressCase& c = GetParam();
    TShownGauge g;
    g.Gauge.SetMaxValue(c.Max);
    g.Gauge.SetProgress(c.Start);
    QCoreApplication::processEvents();
    TPaintCounter paints(&g.Gauge);

    g.Gauge.SetProgress(c.Value);
    EXPECT_EQ(paints.Count > 0, c.Redraws);
    EXPECT_EQ(g.Gauge.Progress(), c.Progress);
    EXPECT_EQ(g.Gauge.PercentDone(), c.Percent);
}

INSTANTIATE_TEST_SUITE_P(Values, GaugeProgress,
                         ::testing::Values(TProgressCase {"Inside", 100, 45, 70, 70, 70, true},
                                           TProgressCase {"Equal", 100, 45, 45, 45, 45, false},
                                           TProgressCase {"AboveMaxIsClamped", 100, 45, 1000, 100, 100, true},
                                           TProgressCase {"BelowMinIsClamped", 100, 45, -5, 0, 0, true},
                                           TProgressCase {"ClampedToTheSameValue", 100, 100, 101, 100, 100, false},
                                           TProgressCase {"SamePercentageNoRedraw", 1000, 450, 459, 459, 45, false},
                                           TProgressCase {"TwoOfThree", 3, 0, 2, 2, 66, true},
                                           TProgressCase {"OneOfThree", 3, 0, 1, 1, 33, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- the picture -----------------------------------------------------------

const QColor kSquare(200, 30, 30);  // Color
const QColor kDisc(30, 200, 30);    // BackColor
const QColor kSector(30, 30, 200);  // ForeColor

QRgb Complement(const QColor& c) { return 0xFF000000u | (~c.rgb() & 0x00FFFFFFu); }

// The gauge's picture as the screen gets it, grabbed from the widget.
QImage Grab(int percent, bool text) {
    TGauge g;
    g.resize(100, 100);
    g.SetColor(kSquare);
    g.SetBackColor(kDisc);
    g.SetForeColor(kSector);
    g.SetShowText(text);
    QFont f("Arial");
    f.setPixelSize(16);
    f.setBold(true);
    g.setFont(f);
    g.SetProgress(percent);
    return g.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The pixel at a distance from the centre, at an angle measured clockwise
// from 12 o'clock.
QColor At(const QImage& image, double degrees, double radius) {
    const double a = degrees * M_PI / 180.0;
    const int x = int(std::lround(49.5 + radius * std::sin(a)));
    const int y = int(std::lround(49.5 - radius * std::cos(a)));
    return image.pixelColor(x, y);
}

TEST(GaugePicture, EmptyOutlinedDiscAtZero) {
    const QImage image = Grab(0, false);
    ASSERT_EQ(image.size(), QSize(100, 100));
    // The outline touches the middle of every side.
    for (QPoint p : {QPoint(50, 0), QPoint(0, 50), QPoint(99, 50), QPoint(50, 99)})
        EXPECT_EQ(image.pixelColor(p), kSector) << p.x() << "," << p.y();
    // Inside, no sector anywhere; outside the disc, the square.
    for (double deg = 0; deg < 360; deg += 15) EXPECT_EQ(At(image, deg, 40), kDisc) << deg;
    EXPECT_EQ(image.pixelColor(50, 50), kDisc);
    for (QPoint p : {QPoint(1, 1), QPoint(98, 1), QPoint(1, 98), QPoint(98, 98)})
        EXPECT_EQ(image.pixelColor(p), kSquare) << p.x() << "," << p.y();
}

TEST(GaugePicture, FullDiscAtHundred) {
    const QImage image = Grab(100, false);
    for (double deg = 0; deg < 360; deg += 15) {
        EXPECT_EQ(At(image, deg, 40), kSector) << deg;
        EXPECT_EQ(At(image, deg, 10), kSector) << deg;
    }
    for (QPoint p : {QPoint(1, 1), QPoint(98, 1), QPoint(1, 98), QPoint(98, 98)})
        EXPECT_EQ(image.pixelColor(p), kSquare);
}

TEST(GaugePicture, SectorRunsClockwiseFromTwelve) {
    for (int percent : {1, 10, 25, 50, 75, 90, 99}) {
        const QImage image = Grab(percent, false);
        const double end = percent * 3.6;
        const double in = std::min(3.0, end / 2);           // into the sector
        const double out = std::min(3.0, (360 - end) / 2);  // into the gap
        // Just past 12 o'clock and just before the sector's end: filled.
        EXPECT_EQ(At(image, in, 40), kSector) << percent << "%";
        EXPECT_EQ(At(image, end - in, 40), kSector) << percent << "%";
        // Just past the end and just before 12 o'clock: the empty disc.
        EXPECT_EQ(At(image, end + out, 40), kDisc) << percent << "%";
        EXPECT_EQ(At(image, 360 - out, 40), kDisc) << percent << "%";
    }
    // A quarter is the top-right quadrant exactly.
    const QImage quarter = Grab(25, false);
    EXPECT_EQ(At(quarter, 45, 30), kSector);
    EXPECT_EQ(At(quarter, 135, 30), kDisc);
    EXPECT_EQ(At(quarter, 225, 30), kDisc);
    EXPECT_EQ(At(quarter, 315, 30), kDisc);
}

TEST(GaugePicture, TextIsTheComplementOfThePictureBeneath) {
    // At 45 % the text straddles 12 o'clock: its left half lies on the
    // empty disc, its right half on the sector.
    const QImage plain = Grab(45, false);
    const QImage text = Grab(45, true);
    int overDisc = 0, overSector = 0;
    QRect changed;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const QRgb under = plain.pixel(x, y);
            const QRgb shown = text.pixel(x, y);
            if (under == shown) continue;
            EXPECT_EQ(shown, 0xFF000000u | (~under & 0x00FFFFFFu)) << x << "," << y;
            changed |= QRect(x, y, 1, 1);
            if (QColor(under) == kDisc) {
                ++overDisc;
                EXPECT_EQ(shown, Complement(kDisc));
            }
            if (QColor(under) == kSector) {
                ++overSector;
                EXPECT_EQ(shown, Complement(kSector));
            }
        }
    EXPECT_GT(overDisc, 20);
    EXPECT_GT(overSector, 20);
    // Centred: the text's box has its middle at the square's middle.
    EXPECT_NEAR(changed.center().x(), 49.5, 3);
    EXPECT_NEAR(changed.center().y(), 49.5, 3);
    EXPECT_LT(changed.width(), 80);
}

// --- at a screen's device pixel ratio ----------------------------------------

// A gauge as the results window sets it up, at 45 %.
struct TWindowGauge {
    TGauge Gauge;
    explicit TWindowGauge(int percent = 45) {
        Gauge.resize(100, 100);
        Gauge.SetColor(kSquare);
        Gauge.SetBackColor(kDisc);
        Gauge.SetForeColor(kSector);
        QFont f("Arial");
        f.setPixelSize(16);
        f.setBold(true);
        Gauge.setFont(f);
        Gauge.SetProgress(percent);
    }
};

// Pairs of rows (2k, 2k + 1) of a picture that are not the same: an
// enlarged 100 x 100 picture has none.
int DifferingRowPairs(const QImage& image) {
    int differing = 0;
    for (int y = 0; y + 1 < image.height(); y += 2)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(x, y + 1)) {
                ++differing;
                break;
            }
    return differing;
}

TEST(GaugePicture, AtPixelRatioTwoItIsDrawnInDevicePixels) {
    TWindowGauge plain(0);
    plain.Gauge.SetShowText(false);
    const QImage disc = plain.Gauge.Picture(2).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(disc.size(), QSize(200, 200));
    EXPECT_EQ(disc.devicePixelRatio(), 2);
    // The same look: the outline touches the middle of every side, the
    // square's corners and the disc's middle keep their colours.
    for (QPoint p : {QPoint(100, 0), QPoint(0, 100), QPoint(199, 100), QPoint(100, 199)})
        EXPECT_EQ(disc.pixelColor(p), kSector) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(2, 2), QPoint(197, 2), QPoint(2, 197), QPoint(197, 197)})
        EXPECT_EQ(disc.pixelColor(p), kSquare) << p.x() << "," << p.y();
    EXPECT_EQ(disc.pixelColor(100, 100), kDisc);

    // A smooth edge: where the outline curves, its steps are one device
    // pixel, so in most pairs of rows along the curve the two rows differ.
    // The picture of scale 1 enlarged would repeat every row.
    int curved = 0;
    for (int y = 4; y < 60; y += 2) {
        auto firstOutline = [&](int row) {
            for (int x = 0; x < 200; ++x)
                if (disc.pixelColor(x, row) == kSector) return x;
            return -1;
        };
        if (firstOutline(y) != firstOutline(y + 1)) ++curved;
    }
    EXPECT_GE(curved, 14) << "of 28 row pairs along the upper left curve";

    // The text, too, is drawn with the finer pixels, not doubled: about
    // four times the pixels of scale 1, each the complement of the picture
    // beneath, and not in blocks of two rows.
    auto textPixels = [](qreal ratio, QImage* mask) {
        TWindowGauge withText(45), without(45);
        without.Gauge.SetShowText(false);
        const QImage shown = withText.Gauge.Picture(ratio).convertToFormat(QImage::Format_RGB32);
        const QImage beneath = without.Gauge.Picture(ratio).convertToFormat(QImage::Format_RGB32);
        *mask = QImage(shown.size(), QImage::Format_RGB32);
        mask->fill(Qt::black);
        int count = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != beneath.pixel(x, y)) {
                    ++count;
                    mask->setPixel(x, y, 0xFFFFFFFFu);
                    EXPECT_EQ(shown.pixel(x, y), 0xFF000000u | (~beneath.pixel(x, y) & 0x00FFFFFFu));
                }
        return count;
    };
    QImage mask1, mask2;
    const int at1 = textPixels(1, &mask1);
    const int at2 = textPixels(2, &mask2);
    ASSERT_GT(at1, 40);
    EXPECT_GT(at2, at1 * 5 / 2);
    EXPECT_LT(at2, at1 * 11 / 2);
    EXPECT_GE(DifferingRowPairs(mask2), 5);
}

// On screen the gauge shows its picture at the screen's pixel ratio, one
// picture pixel per screen pixel. ctest runs this also at QT_SCALE_FACTOR
// 1.5 and 2.
TEST(GaugeOnScreen, ShowsThePictureOfTheScreensPixelRatio) {
    TWindowGauge g;
    g.Gauge.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.Gauge));
    const qreal ratio = g.Gauge.devicePixelRatioF();
    if (const QByteArray scale = qgetenv("QT_SCALE_FACTOR"); !scale.isEmpty()) {
        EXPECT_EQ(ratio, scale.toDouble());
    }
    const QImage shown = g.Gauge.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = g.Gauge.Picture().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.size(), QSize(qCeil(100 * ratio), qCeil(100 * ratio)));
    EXPECT_EQ(picture.size(), shown.size());
    EXPECT_TRUE(shown == picture) << "the screen shows another picture";
    if (ratio > 1) {
        EXPECT_GE(DifferingRowPairs(shown), 20) << "an enlarged picture";
    }
}

}  // namespace
