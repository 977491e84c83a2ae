#include "desktop_notice.h"

#include "app/toolkit_texts.h"

#include <algorithm>

namespace {

// Just below the key legend (8..264, 8..104), far above the car's start (512,384) and the
// port selector (355..502, 384..438), and at the top of the screen, which even a small display
// shows.
constexpr int noticeLeft = 12;
constexpr int noticeTop = 112;
constexpr int noticeHeight = 18;

// The program's words may be Chinese: the font's fallbacks give those their glyphs.
const toolkit::Font noticeFont{"DejaVu Sans", -14, true, toolkit::rgb(255, 255, 255)};
const toolkit::Font shadowFont{"DejaVu Sans", -14, true, toolkit::rgb(20, 30, 45)};

// A slate-blue wash, darker towards the bottom: plainly a backdrop, not a broken screen.
void wash(toolkit::Canvas& picture, const toolkit::Rect& area) {
    const int height = picture.Height();
    const toolkit::Rect r = area.intersected(picture.Bounds());
    for (int y = r.top; y < r.bottom; ++y) {
        const int shade = height > 1 ? y * 48 / (height - 1) : 0;
        const toolkit::Color color = toolkit::rgb(70 - shade / 2, 110 - shade, 150 - shade);
        for (int x = r.left; x < r.right; ++x)
            picture.SetPixel(x, y, color);
    }
}

// From the notice's start to where no monitor shows its row any more (a small display).
int readableWidth(const toolkit::Canvas& picture, const toolkit::DesktopFailure& failure) {
    int right = picture.Width() - noticeLeft;
    const toolkit::Rect row{noticeLeft, noticeTop, right, noticeTop + noticeHeight};
    for (const toolkit::Rect& part : failure.uncovered) {
        if (!part.intersected(row).empty() && part.left > noticeLeft)
            right = std::min(right, part.left - noticeLeft);
    }
    return right - noticeLeft;
}

} // namespace

void drawDesktopNotice(toolkit::Application& app, toolkit::Canvas& picture,
                       const toolkit::DesktopFailure& failure) {
    if (failure.kind == toolkit::DesktopFailure::Kind::NotOnAnyMonitor)
        for (const toolkit::Rect& part : failure.uncovered)
            wash(picture, part);
    else
        wash(picture, picture.Bounds());
    const std::string notice = texts::desktopFailure(app, failure);
    const int width = readableWidth(picture, failure);
    app.DrawText(picture, noticeLeft + 1, noticeTop + 1, notice, shadowFont, width);
    app.DrawText(picture, noticeLeft, noticeTop, notice, noticeFont, width);
}
