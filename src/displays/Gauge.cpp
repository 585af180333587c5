#include "displays/Gauge.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <algorithm>

namespace zt {

namespace {

QFont Crisp(QFont font) {
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    return font;
}

// The columns a text's pixels take when drawn at x = 0 (left-aligned,
// centred in `height`): [first, last], or first > last when it draws none.
struct Ink {
    int first = 0;
    int last = -1;
    int Width() const { return last - first + 1; }
};

void DrawPiece(QPainter& painter, int x, int height, const QString& text) {
    painter.drawText(QRect(x, 0, 1 << 16, height), Qt::AlignLeft | Qt::AlignVCenter, text);
}

Ink InkOf(const QFont& font, const QString& text, int height) {
    const QFontMetrics metrics(font);
    // Room on both sides for glyphs whose pixels reach past their advance.
    const int margin = metrics.height();
    QImage scratch(metrics.horizontalAdvance(text) + 2 * margin, std::max(height, 1),
                   QImage::Format_RGB32);
    scratch.fill(Qt::black);
    {
        QPainter painter(&scratch);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(font);
        painter.setPen(Qt::white);
        DrawPiece(painter, margin, scratch.height(), text);
    }
    Ink ink{scratch.width(), -1};
    for (int y = 0; y < scratch.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = 0; x < scratch.width(); ++x) {
            if ((line[x] & 0x00FFFFFF) == 0) continue;
            ink.first = std::min(ink.first, x - margin);
            ink.last = std::max(ink.last, x - margin);
        }
    }
    return ink;
}

}  // namespace

TMMGauge::TMMGauge(int width, int height)
    : TMMGraphicControl(width, height), font_(MainWindowGaugeFont()) {}

void TMMGauge::SetMinValue(int64_t value) {
    minValue_ = value;
    maxValue_ = std::max(maxValue_, value);
    Recompute();
}

void TMMGauge::SetMaxValue(int64_t value) {
    maxValue_ = value;
    minValue_ = std::min(minValue_, value);
    Recompute();
}

void TMMGauge::SetProgress(int64_t value) {
    progress_ = value;
    Recompute();
}

void TMMGauge::Recompute() {
    progress_ = std::clamp(progress_, minValue_, maxValue_);
    int percent = 0;
    if (maxValue_ != minValue_) {
        // In 128 bits: the limits may span the whole 64-bit range.
        const __int128 span = __int128(maxValue_) - minValue_;
        percent = int((__int128(progress_) - minValue_) * 100 / span);
    }
    if (percent == percent_) return;
    percent_ = percent;
    Invalidate();
}

void TMMGauge::SetKind(TMMGaugeKind value) {
    if (value == kind_) return;
    kind_ = value;
    Invalidate();
}

void TMMGauge::SetForeColor(TColor value) {
    if (value == foreColor_) return;
    foreColor_ = value;
    Invalidate();
}

void TMMGauge::SetBackColor(TColor value) {
    if (value == backColor_) return;
    backColor_ = value;
    Invalidate();
}

void TMMGauge::SetShowText(bool value) {
    if (value == showText_) return;
    showText_ = value;
    Invalidate();
}

void TMMGauge::SetCaption(const std::string& utf8) {
    if (utf8 == caption_) return;
    caption_ = utf8;
    Invalidate();
}

void TMMGauge::SetFont(const QFont& font) {
    font_ = Crisp(font);
    Invalidate();
}

std::string TMMGauge::Text() const {
    const std::string number = std::to_string(percent_) + "%";
    return caption_.empty() ? number : caption_ + " " + number;
}

void TMMGauge::Render(QImage& image) {
    const int w = image.width(), h = image.height();
    image.fill(ToQRgb(backColor_));
    {
        QPainter painter(&image);
        switch (kind_) {
            case TMMGaugeKind::gkHorizontalBar:
                painter.fillRect(0, 0, int(int64_t(w) * percent_ / 100), h, ToQColor(foreColor_));
                break;
            case TMMGaugeKind::gkVerticalBar: {
                const int filled = int(int64_t(h) * percent_ / 100);
                painter.fillRect(0, h - filled, w, filled, ToQColor(foreColor_));
                break;
            }
            case TMMGaugeKind::gkText:
                break;
        }
    }
    if (!showText_) return;

    QImage text(w, h, QImage::Format_RGB32);
    text.fill(Qt::black);
    {
        QPainter painter(&text);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(font_);
        painter.setPen(Qt::white);
        // The figure and its "%" are placed by the pixels they draw, not by
        // their advances: in a small bold face without smoothing a digit's
        // pixels reach into the next cell, and "%" would sit on the last
        // digit. A gap of at least one pixel keeps them apart at any size.
        const std::string text = Text();
        const QString body = QString::fromStdString(text.substr(0, text.size() - 1));
        const QString sign = QStringLiteral("%");
        const Ink bodyInk = InkOf(font_, body, h), signInk = InkOf(font_, sign, h);
        const int gap = std::max(1, QFontMetrics(font_).averageCharWidth() / 5);
        const int width = bodyInk.Width() + gap + signInk.Width();
        const int bodyX = (w - width) / 2 - bodyInk.first;
        const int signX = bodyX + bodyInk.last + 1 + gap - signInk.first;
        DrawPiece(painter, bodyX, h, body);
        DrawPiece(painter, signX, h, sign);
    }
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* in = reinterpret_cast<const QRgb*>(text.constScanLine(y));
        for (int x = 0; x < w; ++x) out[x] ^= in[x] & 0x00FFFFFF;
    }
}

QFont MainWindowGaugeFont() {
    // A bold monospaced face at 9 pixels, as small as the bar is low.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setBold(true);
    font.setPixelSize(9);
    return Crisp(font);
}

}  // namespace zt
