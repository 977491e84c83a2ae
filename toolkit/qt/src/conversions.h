#pragma once

#include <toolkit/canvas.h>
#include <toolkit/font.h>
#include <toolkit/types.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <string>

// The one place where the program's forms of colours, pictures, fonts and texts meet Qt's.
namespace toolkit::qt {

inline QColor toQColor(Color color) {
    return QColor(static_cast<int>(redOf(color)), static_cast<int>(greenOf(color)),
                  static_cast<int>(blueOf(color)));
}

inline QRect toQRect(const Rect& r) {
    return QRect(r.left, r.top, r.width(), r.height());
}

// The program's texts are UTF-8.
inline QString toQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Copies `area` of `canvas` (inside it) to the top-left corner of `image` (Format_RGB32, at
// least the area's size), turning 0x00BBGGRR into 0xFFRRGGBB.
void copyToImage(const Canvas& canvas, const Rect& area, QImage& image);
// The same into rows of 32-bit pixels that start at `topLeft`, `stride` bytes apart.
void copyToRows(const Canvas& canvas, const Rect& area, uchar* topLeft, qsizetype stride);

// Any image as a canvas of its size.
Canvas toCanvas(const QImage& image);
// Rows of 32-bit 0x??RRGGBB pixels, `stride` bytes apart, as a canvas of their size.
Canvas canvasFromRgbRows(const uchar* bits, int width, int height, qsizetype stride);

// The nearest face Debian offers for one of the program's fonts, with a Traditional Chinese
// face behind it for the characters the Latin faces lack while the program shows its Chinese
// texts.
QFont toQFont(const Font& font);

// `font` with the same Traditional Chinese face behind it.
QFont withChineseFallback(const QFont& font);

// Whether the program's Chinese texts are shown (they are until the English ones take their
// place): only then do the controls' fonts name the Traditional Chinese face.
void showChineseTexts(bool shown);
// The Chinese face behind the fonts from now on is the one with the Simplified glyph forms.
void drawChineseInSimplifiedForms();

} // namespace toolkit::qt
