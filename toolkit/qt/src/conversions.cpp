#include "conversions.h"

#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__) || defined(__i386__)
// Both ways only red and blue change places, and alpha is set or cleared: one byte shuffle for
// eight pixels, where the compiler's own vectors mask and shift four at a time. Every frame
// converts the car's old and new boxes (some 20,000 pixels), and the start the whole desktop.
const bool hasAvx2 = __builtin_cpu_supports("avx2");

[[gnu::target("avx2")]] __m256i swapRedBlue(__m256i pixels, bool opaque) {
    constexpr char z = static_cast<char>(0x80); // a zero byte
    const __m256i keepAlpha =
        _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4,
                         7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m256i clearAlpha = _mm256_setr_epi8(2, 1, 0, z, 6, 5, 4, z, 10, 9, 8, z, 14, 13, 12, z,
                                                2, 1, 0, z, 6, 5, 4, z, 10, 9, 8, z, 14, 13, 12, z);
    if (opaque)
        return _mm256_or_si256(_mm256_shuffle_epi8(pixels, keepAlpha),
                               _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
    return _mm256_shuffle_epi8(pixels, clearAlpha);
}

[[gnu::target("avx2")]] void swapRedBlueEight(const std::uint32_t* from, std::uint32_t* to,
                                              bool opaque) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), swapRedBlue(c, opaque));
}

// A row of n pixels by eights, the last eight overlapping the one before where n is no
// multiple of eight (the two rows are apart, so a pixel converted twice comes out the same);
// returns how many pixels it converted: none of a row shorter than eight.
[[gnu::target("avx2")]] int swapRedBlueAvx2(const std::uint32_t* from, std::uint32_t* to, int n,
                                            bool opaque) {
    if (n < 8)
        return 0;
    int x = 0;
    for (; x + 8 <= n; x += 8)
        swapRedBlueEight(from + x, to + x, opaque);
    if (x < n)
        swapRedBlueEight(from + n - 8, to + n - 8, opaque);
    return n;
}
#endif

} // namespace

void copyToImage(const Canvas& canvas, const Rect& area, QImage& image) {
    // bits() once: scanLine() checks whether the image is shared on every row.
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = area.top; y < area.bottom; ++y) {
        const Color* from = canvas.ScanLine(y) + area.left;
        auto* to = reinterpret_cast<QRgb*>(bits + (y - area.top) * stride);
        int done = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (hasAvx2)
            done = swapRedBlueAvx2(from, to, area.width(), true);
#endif
        toQRgbRow(from + done, to + done, area.width() - done);
    }
}

Canvas toCanvas(const QImage& image) {
    const QImage rgb32 = image.convertToFormat(QImage::Format_RGB32);
    Canvas canvas(rgb32.width(), rgb32.height());
    // Row by row into the canvas's memory: a full-screen picture is over a million pixels.
    for (int y = 0; y < rgb32.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(rgb32.constScanLine(y));
        Color* to = canvas.ScanLineToWrite(y);
        int done = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (hasAvx2)
            done = swapRedBlueAvx2(from, to, rgb32.width(), false);
#endif
        toColorRow(from + done, to + done, rgb32.width() - done);
    }
    canvas.MarkWritten(canvas.Bounds());
    return canvas;
}

namespace {

// Liberation Sans has Arial's metrics, so texts fit the boxes the design gave them; DejaVu
// Sans stands in where it is missing. No Debian font has a black weight: DejaVu Sans Bold, wide
// and heavy, comes closest. Noto Sans CJK TC draws the Traditional Chinese texts in their
// traditional glyph forms (another CJK face might pick the Japanese or simplified ones).
const QStringList sansFamilies{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
const QStringList heavyFamilies{QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};
const QString chineseFamily = QStringLiteral("Noto Sans CJK TC");

// That face is tens of megabytes, and outside a Chinese locale the program shows no Chinese.
bool chineseShown = true;

} // namespace

void showChineseTexts(bool shown) {
    chineseShown = shown;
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
