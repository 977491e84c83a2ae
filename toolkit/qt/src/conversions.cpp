#include "conversions.h"

#include "swap_red_blue.h"

#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace toolkit::qt {

namespace {

// 0x00BBGGRR to 0xFFRRGGBB: red and blue change places, alpha is set.
void toQRgbRow(const Color* from, QRgb* to, int n) {
    for (int x = 0; x < n; ++x) {
        const Color c = from[x];
        to[x] = 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
    }
}

void toColorRow(const QRgb* from, Color* to, int n) {
    for (int x = 0; x < n; ++x)
        to[x] = rgb(qRed(from[x]), qGreen(from[x]), qBlue(from[x]));
}

} // namespace

void copyToImage(const Canvas& canvas, const Rect& area, QImage& image) {
    // bits() once: scanLine() checks whether the image is shared on every row.
    copyToRows(canvas, area, image.bits(), image.bytesPerLine());
}

void copyToRows(const Canvas& canvas, const Rect& area, uchar* topLeft, qsizetype stride) {
    for (int y = area.top; y < area.bottom; ++y) {
        const Color* from = canvas.ScanLine(y) + area.left;
        auto* to = reinterpret_cast<QRgb*>(topLeft + (y - area.top) * stride);
        const int done = swapRedBlueRow(from, to, area.width(), true);
        toQRgbRow(from + done, to + done, area.width() - done);
    }
}

Canvas toCanvas(const QImage& image) {
    const QImage rgb32 = image.convertToFormat(QImage::Format_RGB32);
    return canvasFromRgbRows(rgb32.constBits(), rgb32.width(), rgb32.height(),
                             rgb32.bytesPerLine());
}

Canvas canvasFromRgbRows(const uchar* bits, int width, int height, qsizetype stride) {
    // Row by row into the picture the canvas then takes over: a full-screen picture is over a
    // million pixels, and a canvas written row by row would first spread its colour over all
    // of them.
    std::vector<Color> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(bits + y * stride);
        Color* to = pixels.data() + static_cast<std::size_t>(y) * width;
        const int done = swapRedBlueRow(from, to, width, false);
        toColorRow(from + done, to + done, width - done);
    }
    return Canvas(width, height, std::move(pixels));
}

namespace {

// Liberation Sans has Arial's metrics, so texts fit the boxes the design gave them; DejaVu
// Sans stands in where it is missing. No Debian font has a black weight: DejaVu Sans Bold, wide
// and heavy, comes closest. Noto Sans CJK TC draws the Traditional Chinese texts in their
// traditional glyph forms (another CJK face might pick the Japanese or simplified ones), and
// SC the Simplified texts in the mainland's forms.
const QStringList sansFamilies{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
const QStringList heavyFamilies{QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};
QString chineseFamily = QStringLiteral("Noto Sans CJK TC");

// That face is tens of megabytes, and outside a Chinese locale the program shows no Chinese.
bool chineseShown = true;

} // namespace

void showChineseTexts(bool shown) {
    chineseShown = shown;
}

void drawChineseInSimplifiedForms() {
    chineseFamily = QStringLiteral("Noto Sans CJK SC");
}

QFont withChineseFallback(const QFont& font) {
    QFont q = font;
    q.setFamilies(QStringList{font.families().isEmpty() ? font.family() : font.families().first()}
                  << chineseFamily);
    return q;
}

QFont toQFont(const Font& font) {
    QFont q;
    QStringList families;
    const bool black = font.Name == "Arial Black";
    if (black)
        families << heavyFamilies;
    else if (font.Name == "Arial" || font.Name == "MS Sans Serif")
        families << sansFamilies;
    else
        families << toQString(font.Name) << sansFamilies;
    if (chineseShown)
        families << chineseFamily;
    q.setFamilies(families);
    q.setStyleHint(QFont::SansSerif);

    if (font.Height < 0) {
        // Negative: the character height in pixels, which is what a pixel size means here.
        q.setPixelSize(-font.Height);
    } else if (font.Height > 0) {
        // Positive: the whole cell, leading included; shrink the character to fit it.
        q.setPixelSize(font.Height);
        const QFontMetricsF metrics(q);
        const double cell = metrics.ascent() + metrics.descent();
        q.setPixelSize(
            std::max(1, static_cast<int>(std::lround(font.Height * font.Height / cell))));
    }

    q.setWeight(black ? QFont::Black : font.Bold ? QFont::Bold : QFont::Normal);
    return q;
}

} // namespace toolkit::qt
