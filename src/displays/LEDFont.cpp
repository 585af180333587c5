/*
 * Reads LED-style glyph bitmaps from PNG files built into the program. Each bitmap is decoded
 * once, and every pixel is sorted at construction into lit, unlit or background. Glyph lookups
 * then read the stored pixels: cells are kCellsPerRow to a row, and each row of cells is
 * glyphHeight plus 2 pixels tall.
 */
#include "displays/LEDFont.h"

#include <QColor>
#include <array>

#include "displays/LEDFontData.h"

namespace zt {

namespace {

// The bitmaps are drawn in pure white, silver and black; the thresholds
// only make the reading tolerant of a touched-up bitmap.
TMMLEDPixel Classify(QRgb rgb) {
    // qGray gives a weighted brightness from 0 to 255. White comes out Lit, a silver pixel near
    // 0xC0 comes out Unlit, and black comes out Background.
    const int grey = qGray(rgb);
    if (grey >= 0xE0) return TMMLEDPixel::Lit;
    if (grey >= 0x60) return TMMLEDPixel::Unlit;
    return TMMLEDPixel::Background;
}

QImage DecodeEmbedded(TMMLEDFontSize size) {
    const auto& png = ledfont_data::kFiles[static_cast<int>(size)];
    QImage image = QImage::fromData(png.data, static_cast<int>(png.size), "PNG");
    if (image.isNull()) {
        // Cannot happen with the compiled-in files; a blank font of the
        // nominal size keeps the read-outs drawable if it ever does.
        const bool large = size == TMMLEDFontSize::fs16x20;
        // For the large size this is kCellsPerRow × 16 pixels wide and 2 × 20 + 2 = 42 pixels
        // high.
        image = QImage(TMMLEDFont::kCellsPerRow * (large ? 16 : 11), 2 * (large ? 20 : 13) + 2,
                       QImage::Format_RGB32);
        image.fill(Qt::black);
    }
    return image;
}

}  // namespace

const TMMLEDFont& TMMLEDFont::Get(TMMLEDFontSize size) {
    // Built once on first use. The array is indexed by the enum's value, so its order must match
    // TMMLEDFontSize.
    static const std::array<TMMLEDFont, 3> fonts{
        TMMLEDFont(DecodeEmbedded(TMMLEDFontSize::fs11x13)),
        TMMLEDFont(DecodeEmbedded(TMMLEDFontSize::fs16x20)),
        TMMLEDFont(DecodeEmbedded(TMMLEDFontSize::fs11x13_bold)),
    };
    return fonts[static_cast<int>(size)];
}

TMMLEDFont::TMMLEDFont(const QImage& bitmap)
    : bitmap_(bitmap.convertToFormat(QImage::Format_RGB32)),
      glyphWidth_(bitmap_.width() / kCellsPerRow),
      glyphHeight_(std::max((bitmap_.height() - 2) / 2, 0)) {
    pixels_.resize(static_cast<size_t>(bitmap_.width()) * bitmap_.height());
    for (int y = 0; y < bitmap_.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(bitmap_.constScanLine(y));
        for (int x = 0; x < bitmap_.width(); ++x)
            pixels_[static_cast<size_t>(y) * bitmap_.width() + x] = Classify(line[x]);
    }
}

QPoint TMMLEDFont::CellOrigin(int code) const {
    // Codes outside the font fall back to the blank cell.
    if (code < kFirstCode || code > kLastCode) code = kBlankCode;
    const int index = code - kFirstCode;
    // For index kCellsPerRow + 3 in the 11x13 font, the origin is column 3 of the second row: x =
    // 33, y = 15.
    return QPoint(index % kCellsPerRow * glyphWidth_, index / kCellsPerRow * (glyphHeight_ + 2));
}

TMMLEDPixel TMMLEDFont::PixelAt(int code, int x, int y) const {
    // Outside the cell the answer is Background, so callers may ask at any offset.
    if (x < 0 || y < 0 || x >= glyphWidth_ || y >= glyphHeight_) return TMMLEDPixel::Background;
    const QPoint origin = CellOrigin(code);
    return pixels_[static_cast<size_t>(origin.y() + y) * bitmap_.width() + origin.x() + x];
}

int TMMLEDFont::CellCodeOf(uint32_t ch) {
    // Codes the font holds map to themselves. A few Latin-1 letters get a cell of their own, with
    // the upper and lower case of each umlaut sharing one cell.
    if (ch >= kFirstCode && ch <= kLastCode) return static_cast<int>(ch);
    switch (ch) {
        case 177:
            return 150;  // ±
        case 196:
            return 135;  // Ä
        case 214:
            return 140;  // Ö
        case 220:
            return 137;  // Ü
        case 223:
            return 149;  // ß
        case 228:
            return 135;  // ä
        case 246:
            return 140;  // ö
        case 252:
            return 137;  // ü
        default:
            return kBlankCode;
    }
}

}  // namespace zt
