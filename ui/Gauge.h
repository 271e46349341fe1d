#pragma once
// TGauge: a pie gauge painted by ourselves. It shows where Progress stands
// between MinValue and MaxValue as a sector of a disc and, optionally, as
// the text "p%". The value rules (range error, clamping, when it redraws)
// are part of what the results window relies on, so they live with the
// gauge and not in the window: in gui/gauge_value.h, which the Windows
// front end's gauge shares.

#include <cstdint>
#include <optional>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

#include "gui/gauge_value.h"

// The gauge knows only the pie style; the enum keeps the property's name
// readable where the window sets it up.
enum class TGaugeKind { gkPie };

class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);

    // --- values ----------------------------------------------------------
    int32_t MinValue() const { return FValue.MinValue; }
    int32_t MaxValue() const { return FValue.MaxValue; }
    int32_t Progress() const { return FValue.Progress; }

    // An equal value does nothing. A value below MinValue throws
    // EInvalidOperation and changes nothing. Otherwise Progress is lowered
    // to the new maximum if it lay above it, and the gauge redraws.
    void SetMaxValue(int32_t value);
    // The mirror of SetMaxValue: a value above MaxValue throws, Progress is
    // raised to the new minimum if it lay below it.
    void SetMinValue(int32_t value);
    // Brought into MinValue..MaxValue first, never an error. Redraws only
    // when the percentage changes.
    void SetProgress(int32_t value);
    // SetMaxValue, then SetProgress, with one redraw for both.
    void SetMaxValueAndProgress(int32_t maxValue, int32_t progress);

    // (Progress - MinValue) * 100 / (MaxValue - MinValue), truncated toward
    // zero; 0 for an empty range. Exact for any 32-bit values.
    int PercentDone() const;

    // --- appearance ------------------------------------------------------
    TGaugeKind Kind() const { return TGaugeKind::gkPie; }
    bool ShowText() const { return FShowText; }
    void SetShowText(bool value);
    // The unfilled part of the disc.
    QColor BackColor() const { return FBackColor; }
    void SetBackColor(const QColor& value);
    // The sector and the disc's outline.
    QColor ForeColor() const { return FForeColor; }
    void SetForeColor(const QColor& value);
    // The square around the disc.
    QColor Color() const { return FColor; }
    void SetColor(const QColor& value);
    // The font of the percentage text is the widget's own font().

    // The whole picture as the gauge paints it, composed off screen at the
    // widget's device pixel ratio (one image pixel per screen pixel).
    QImage Picture() const;
    // The same at the given device pixel ratio.
    QImage Picture(qreal pixelRatio) const;

    QSize sizeHint() const override { return QSize(100, 100); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Paints at once when the gauge is on screen, without waiting for the
    // event loop: the check runs inside one event handler and services the
    // window only between tests, yet the gauges must follow every change.
    void Redraw();

    // What a picture depends on; a picture is made again only when this
    // changes, and a redraw that would show the same is left out.
    struct TLook {
        int Percent;
        bool ShowText;
        QRgb Back, Fore, Square;
        QSize Size;
        qreal PixelRatio;
        QFont Font;
        bool operator==(const TLook&) const = default;
    };
    TLook CurrentLook() const;
    const QImage& CachedPicture() const;

    mutable QImage FCache;
    mutable std::optional<TLook> FCacheLook;
    std::optional<TLook> FShownLook;  // what the screen shows, once painted
    int FBatch = 0;                   // >0: redraws wait for the batch's end

    TGaugeValue FValue;
    bool FShowText = true;
    QColor FBackColor = Qt::white;
    QColor FForeColor = Qt::black;
    QColor FColor;
};
