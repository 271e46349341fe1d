#include "ui/Gauge.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QtMath>

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
    FColor = palette().color(QPalette::Button);
    // Every pixel is ours: no background fill by Qt under the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGauge::SetMaxValue(int32_t value) {
    if (FValue.SetMaxValue(value)) Redraw();
}

void TGauge::SetMinValue(int32_t value) {
    if (FValue.SetMinValue(value)) Redraw();
}

void TGauge::SetProgress(int32_t value) {
    if (FValue.SetProgress(value)) Redraw();
}

void TGauge::SetMaxValueAndProgress(int32_t maxValue, int32_t progress) {
    ++FBatch;
    try {
        SetMaxValue(maxValue);
        SetProgress(progress);
    } catch (...) {
        --FBatch;
        throw;
    }
    --FBatch;
    Redraw();
}

int TGauge::PercentDone() const { return FValue.PercentDone(); }

void TGauge::SetShowText(bool value) {
    if (value == FShowText) return;
    FShowText = value;
    Redraw();
}

void TGauge::SetBackColor(const QColor& value) {
    if (value == FBackColor) return;
    FBackColor = value;
    Redraw();
}

void TGauge::SetForeColor(const QColor& value) {
    if (value == FForeColor) return;
    FForeColor = value;
    Redraw();
}

void TGauge::SetColor(const QColor& value) {
    if (value == FColor) return;
    FColor = value;
    Redraw();
}

QImage TGauge::Picture() const { return Picture(devicePixelRatioF()); }

QImage TGauge::Picture(qreal pixelRatio) const {
    const int w = width();
    const int h = height();
    // One image pixel per device pixel: at a scale of 2 the disc and the
    // text are drawn with four times the pixels, not enlarged afterwards.
    QImage image(qMax(qCeil(w * pixelRatio), 1), qMax(qCeil(h * pixelRatio), 1), QImage::Format_RGB32);
    image.setDevicePixelRatio(pixelRatio);
    const int p = PercentDone();
    {
        QPainter painter(&image);
        // Aliased drawing: a crisp outline and exact colours, so the text
        // below can invert them pixel by pixel.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRectF(0, 0, w, h), FColor);
        painter.setPen(QPen(FForeColor, 1));
        painter.setBrush(FBackColor);
        if (pixelRatio == 1) {
            // A QRect of (w - 1) x (h - 1) is stroked over w x h pixels, so
            // the disc touches all four sides of the square.
            const QRect disc(0, 0, w - 1, h - 1);
            painter.drawEllipse(disc);
            if (p >= 1) {
                painter.setBrush(FForeColor);
                // Angles in 1/16 degree, 0 at 3 o'clock, positive counter-
                // clockwise: start at 12 o'clock and sweep clockwise.
                painter.drawPie(disc, 90 * 16, -(p * 360 * 16) / 100);
            }
        } else {
            // The same disc in device pixels: the one-pixel pen centred half
            // a pixel inside the square, so it covers the square's edge.
            const QRectF disc(0.5, 0.5, w - 1, h - 1);
            painter.drawEllipse(disc);
            if (p >= 1) {
                painter.setBrush(FForeColor);
                painter.drawPie(disc, 90 * 16, -(p * 360 * 16) / 100);
            }
        }
    }

    if (FShowText) {
        // The glyphs are rendered as a mask and every glyph pixel becomes
        // the complement of the picture under it, so the text reads over
        // the sector and the empty disc alike; the font's colour plays no
        // part. Antialiasing is off so that a pixel is glyph or not. Only
        // the text's own rectangle is masked and inverted.
        QFont textFont = font();
        textFont.setStyleStrategy(QFont::NoAntialias);
        const QString text = QString::number(p) + '%';
        const QRectF textRect =
            QFontMetricsF(textFont).boundingRect(QRectF(0, 0, w, h), Qt::AlignCenter, text).adjusted(-2, -2, 2, 2);
        const QRect area = QRect(qFloor(textRect.left() * pixelRatio), qFloor(textRect.top() * pixelRatio),
                                 qCeil(textRect.width() * pixelRatio) + 2, qCeil(textRect.height() * pixelRatio) + 2)
                               .intersected(image.rect());
        if (!area.isEmpty()) {
            QImage mask(area.size(), QImage::Format_RGB32);
            mask.setDevicePixelRatio(pixelRatio);
            mask.fill(Qt::black);
            {
                QPainter painter(&mask);
                painter.setFont(textFont);
                painter.setPen(Qt::white);
                // The mask's origin is the area's corner.
                painter.translate(-area.left() / pixelRatio, -area.top() / pixelRatio);
                painter.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, text);
            }
            for (int y = 0; y < area.height(); ++y) {
                const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
                QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(area.top() + y)) + area.left();
                for (int x = 0; x < area.width(); ++x) {
                    if (m[x] & 0x00FFFFFFu) line[x] = 0xFF000000u | (~line[x] & 0x00FFFFFFu);
                }
            }
        }
    }
    return image;
}

TGauge::TLook TGauge::CurrentLook() const {
    return {PercentDone(), FShowText, FBackColor.rgb(),    FForeColor.rgb(),
            FColor.rgb(),  size(),    devicePixelRatioF(), font()};
}

const QImage& TGauge::CachedPicture() const {
    const TLook look = CurrentLook();
    if (!FCacheLook || !(*FCacheLook == look)) {
        FCache = Picture(look.PixelRatio);
        FCacheLook = look;
    }
    return FCache;
}

void TGauge::paintEvent(QPaintEvent*) {
    // Composed off screen, copied in one step: no flicker between layers.
    // The image carries the widget's pixel ratio and is copied 1:1.
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), CachedPicture());
    FShownLook = FCacheLook;
}

void TGauge::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) update();
    QWidget::changeEvent(event);
}

void TGauge::Redraw() {
    // Painted at once, but only when the screen would show something else.
    if (FBatch > 0 || !isVisible()) return;
    if (FShownLook && *FShownLook == CurrentLook()) return;
    repaint();
}
