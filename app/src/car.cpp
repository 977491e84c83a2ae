#include "draw_run.h"
#include "off_pane_marker.h"
#include "turned_sprite.h"

#include <app/car.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// An angle index stands for this many radians: close to, but not, one degree.
constexpr double radiansPerIndex = 0.0175;

int clampTo(long long value, int lo, int hi) {
    return static_cast<int>(std::clamp<long long>(value, lo, hi));
}

// Writes a run of sprite pixels to a row of the pane where the mask is set. The caller trims
// the run to its first and last set pixel, so inside it the mask is almost always set and the
// branch costs next to nothing; with the lamps off the mask is also the colour.
template <bool lampsOff>
void drawRun(toolkit::Color* row, const std::uint16_t* at, int n, const toolkit::Color* mask,
             const toolkit::Color* colors) {
    for (int k = drawRunWide(row, at, n, mask, lampsOff ? mask : colors); k < n; ++k) {
        const toolkit::Color shown = mask[at[k]];
        if (shown != 0)
            row[k] = lampsOff ? shown : colors[at[k]];
    }
}

void capture(const toolkit::Canvas& picture, Sprite& sprite) {
    // Beyond the right and bottom edges counts as car, so the car may touch those edges.
    const auto blackAt = [&picture](int x, int y) {
        return x < picture.Width() && y < picture.Height() && picture.Pixel(x, y) == 0;
    };
    for (int x = 1; x < Car::SpriteWidth; ++x)
        for (int y = 1; y < Car::SpriteHeight; ++y) {
            const toolkit::Color color = picture.Pixel(x, y);
            bool keep = true;
            if (color != 0)
                for (int yy = y - 1; yy <= y + 1; ++yy)
                    for (int xx = x - 1; xx <= x + 1; ++xx)
                        if (blackAt(xx, yy))
                            keep = false;
            if (keep)
                sprite[x][y] = color;
        }
}

} // namespace

Car::Car(toolkit::Image& background, const toolkit::Control& window)
    : background_(background), window_(window) {}

Car::~Car() = default;

void Car::InitCarState() {
    InitTicks = 0;
    StepLength = 10;
    CarX = 512;
    CarY = 384;
    Heading = 0;
    TurnRate = 0;
    Direction = 0;
    LampPhase = true;
}

void Car::BuildAngleTables() {
    for (int i = 0; i < AngleCount; ++i) {
        const float a = static_cast<float>(i * radiansPerIndex);
        SinTable[i] = static_cast<float>(std::sin(static_cast<double>(a)));
        CosTable[i] = static_cast<float>(std::cos(static_cast<double>(a)));
    }
}

void Car::CaptureSprites(const toolkit::Canvas& carOff, const toolkit::Canvas& carOn) {
    capture(carOff, SpriteOff);
    capture(carOn, SpriteOn);
}

void Car::MoveCar(toolkit::Image& Target) {
    Heading = Heading + Direction * TurnRate;
    if (Heading > 360)
        Heading -= 360;
    if (Heading < 0)
        Heading += 360;

    // One step towards the car's rear; the double sums are exact (the position is held well
    // within a double's 53 bits), and trunc applies to the whole sum, so negative positions
    // round towards zero too.
    const auto ax =
        static_cast<std::int64_t>(static_cast<double>(StepLength) * SinTable[Heading] + CarX);
    const auto ay =
        static_cast<std::int64_t>(static_cast<double>(StepLength) * CosTable[Heading] + CarY);
    if (Direction == +1) {
        CarX = ax;
        CarY = ay;
    } else if (Direction == -1) {
        CarX = 2 * CarX - ax;
        CarY = 2 * CarY - ay;
    }
    CarX = std::clamp(CarX, -CarLimit, CarLimit);
    CarY = std::clamp(CarY, -CarLimit, CarLimit);

    int Angle = 270 - Heading;
    if (Angle < 0)
        Angle += 360;
    drawFrame(Target, CarX, CarY, Angle, true);
}

CarBox Car::turnedBox(int Angle) const {
    CarBox box;
    // The caller keeps to 0-359; anything else is taken as the same turn modulo 360, so that
    // no angle can index outside the tables.
    int angle = Angle % 360;
    if (angle < 0)
        angle += 360;
    box.mirrored = angle > 180;
    box.a = box.mirrored ? 360 - angle : angle;
    box.c = CosTable[box.a];
    box.s = SinTable[box.a];

    // Each corner coordinate is exact in double and rounded to single once.
    const double c = box.c;
    const double s = box.s;
    const float p1x = static_cast<float>(-54.0 * s);
    const float p1y = static_cast<float>(54.0 * c);
    const float p2x = static_cast<float>(119.0 * c - 54.0 * s);
    const float p2y = static_cast<float>(54.0 * c + 119.0 * s);
    const float p3x = static_cast<float>(119.0 * c);
    const float p3y = static_cast<float>(119.0 * s);
    box.minX = std::min({p1x, p2x, p3x, 0.0f});
    box.minY = std::min({p1y, p2y, p3y, 0.0f});
    box.maxX = std::max({p1x, p2x, p3x});
    box.maxY = std::max({p1y, p2y, p3y});

    box.W = box.a > 90 && box.a < 180
                ? static_cast<int>(std::ceil(-static_cast<double>(box.minX)))
                : static_cast<int>(std::ceil(static_cast<double>(box.maxX) - box.minX));
    box.H = static_cast<int>(std::ceil(static_cast<double>(box.maxY) - box.minY));
    return box;
}

void Car::DrawCar(toolkit::Image& Target, int X, int Y, int Angle) {
    drawFrame(Target, X, Y, Angle, false);
}

void Car::drawFrame(toolkit::Image& Target, std::int64_t X, std::int64_t Y, int Angle,
                    bool markOffPane) {
    const CarBox box = turnedBox(Angle);
    const TurnedSprite& turned = turnedSprite(box);
    toolkit::Canvas& pane = Target.GetCanvas();
    // The whole pane, as every frame must also erase whatever else was drawn on it; the canvas
    // copies only what was written since its last restore from the same snapshot.
    pane.BlockCopy(0, 0, window_.Width(), window_.Height(), background_.GetCanvas(), 0, 0);
    const bool shown = drawTurned(pane, turned, box.mirrored, X, Y);
    const bool centreOnPane = X >= 0 && Y >= 0 && X < pane.Width() && Y < pane.Height();
    if (markOffPane && !shown && !centreOnPane)
        drawOffPaneMarker(pane, X, Y);
    Target.Repaint();
}

const TurnedSprite& Car::turnedSprite(const CarBox& box) {
    std::unique_ptr<TurnedSprite>& made = turned_[box.a];
    // Tables built afresh would make their own.
    if (!made || !made->MadeFrom(box.c, box.s))
        made = std::make_unique<TurnedSprite>(box);
    return *made;
}

// Each box pixel lands on its own pane pixel, so the order of the writes does not matter:
// they go row by row, along the pane's memory, straight into its rows; the area they cover is
// reported once, as writing them one by one would have reported it.
bool Car::drawTurned(toolkit::Canvas& pane, const TurnedSprite& turned, bool mirrored,
                     std::int64_t X, std::int64_t Y) const {
    const int W = turned.Box().W;
    const int H = turned.Box().H;
    const int hw = W >> 1;
    const int hh = H >> 1;

    // Pane positions in 64 bits: a car far off the pane must not overflow them.
    const long long left = X - hw;
    const long long top = Y - hh;
    const int iBegin = clampTo(-left, 0, W);
    const int iEnd = clampTo(pane.Width() - left, 0, W);
    // Box row j lands on pane row top + j, or top + H - j when mirrored.
    const long long rowBase = mirrored ? top + H : top;
    const int jBegin =
        mirrored ? clampTo(rowBase - pane.Height() + 1, 0, H) : clampTo(-rowBase, 0, H);
    const int jEnd = mirrored ? clampTo(rowBase + 1, 0, H) : clampTo(pane.Height() - rowBase, 0, H);
    if (iBegin >= iEnd || jBegin >= jEnd)
        return false;

    const toolkit::Color* const mask = SpriteOff.data();
    const toolkit::Color* const colors = SpriteOn.data();
    // The box columns and rows that received pixels.
    int iFirst = W;
    int iLast = -1;
    int jFirst = H;
    int jLast = -1;
    for (int j = jBegin; j < jEnd; ++j) {
        const int from = std::max(turned.From(j), iBegin);
        const int to = std::min(turned.To(j), iEnd);
        if (from >= to)
            continue;
        const std::uint16_t* const at = turned.SpriteAt(j) + (from - turned.From(j));
        const int n = to - from;
        int first = 0;
        while (first < n && mask[at[first]] == 0)
            ++first;
        if (first == n)
            continue;
        int last = n - 1;
        while (mask[at[last]] == 0)
            --last;
        toolkit::Color* const row =
            pane.ScanLineToWrite(static_cast<int>(mirrored ? rowBase - j : rowBase + j)) +
            (left + from);
        if (LampPhase)
            drawRun<true>(row + first, at + first, last + 1 - first, mask, colors);
        else
            drawRun<false>(row + first, at + first, last + 1 - first, mask, colors);
        jFirst = std::min(jFirst, j);
        jLast = j;
        iFirst = std::min(iFirst, from + first);
        iLast = std::max(iLast, from + last);
    }
    if (jLast < 0)
        return false;
    const long long rowA = mirrored ? rowBase - jLast : rowBase + jFirst;
    const long long rowB = mirrored ? rowBase - jFirst : rowBase + jLast;
    pane.MarkWritten(toolkit::Rect{static_cast<int>(left + iFirst), static_cast<int>(rowA),
                                   static_cast<int>(left + iLast + 1), static_cast<int>(rowB + 1)});
    return true;
}
