#include <app/car.h>

#include <algorithm>
#include <cmath>

namespace {

// An angle index stands for this many radians: close to, but not, one degree.
constexpr double radiansPerIndex = 0.0175;

// A turned 119 x 54 rectangle spans at most 119 + 54 pixels either way, whatever the angle.
constexpr int maxBoxSide = Car::SpriteWidth + Car::SpriteHeight;

int clampTo(long long value, int lo, int hi) {
    return static_cast<int>(std::clamp<long long>(value, lo, hi));
}

// The first j in [lo, hi] from which `holds(j)` is true, for a predicate that stays true once
// it holds (hi if it never does). It walks from `guess`, the real j where the predicate turns,
// so a close guess costs two tests; a poor one costs time, never the answer.
template <class Pred> int firstHolding(int lo, int hi, double guess, Pred holds) {
    int j = guess <= lo ? lo : guess >= hi ? hi : static_cast<int>(std::ceil(guess));
    while (j > lo && holds(j - 1))
        --j;
    while (j < hi && !holds(j))
        ++j;
    return j;
}

struct Span {
    int begin = 0;
    int end = 0;
};

// The j in [lo, hi) with lower < f(j) < upper, for f monotone in j (non-decreasing when
// `rising`), which makes them one run. `near(t)` guesses where f crosses t.
template <class F, class Near>
Span between(int lo, int hi, F f, bool rising, double lower, double upper, Near near) {
    if (rising)
        return {firstHolding(lo, hi, near(lower), [&](int j) { return f(j) > lower; }),
                firstHolding(lo, hi, near(upper), [&](int j) { return f(j) >= upper; })};
    return {firstHolding(lo, hi, near(upper), [&](int j) { return f(j) < upper; }),
            firstHolding(lo, hi, near(lower), [&](int j) { return f(j) <= lower; })};
}

void capture(const toolkit::Canvas& picture, Sprite& sprite) {
    // Beyond the right and bottom edges counts as car, so the car may touch those edges.
    const auto blackAt = [&picture](int x, int y) {
        return x < picture.Width() && y < picture.Height() && picture.Pixel(x, y) == 0;
    };
    for (int x = 1; x < Car::SpriteWidth; ++x)
        for (int y = 1; y < Car::SpriteHeight; ++y) {
            const toolkit::Colour colour = picture.Pixel(x, y);
            bool keep = true;
            if (colour != 0)
                for (int yy = y - 1; yy <= y + 1; ++yy)
                    for (int xx = x - 1; xx <= x + 1; ++xx)
                        if (blackAt(xx, yy))
                            keep = false;
            if (keep)
                sprite[x][y] = colour;
        }
}

} // namespace

Car::Car(toolkit::Image& background, const toolkit::Control& window)
    : background_(background), window_(window) {}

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

    // One step towards the car's rear; the double sums are exact, and trunc applies to the
    // whole sum, so negative positions round towards zero too.
    const int ax = static_cast<int>(static_cast<double>(StepLength) * SinTable[Heading] + CarX);
    const int ay = static_cast<int>(static_cast<double>(StepLength) * CosTable[Heading] + CarY);
    if (Direction == +1) {
        CarX = ax;
        CarY = ay;
    } else if (Direction == -1) {
        CarX = 2 * CarX - ax;
        CarY = 2 * CarY - ay;
    }

    int Angle = 270 - Heading;
    if (Angle < 0)
        Angle += 360;
    DrawCar(Target, CarX, CarY, Angle);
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
    const CarBox box = turnedBox(Angle);
    toolkit::Canvas& pane = Target.GetCanvas();
    // The whole pane, as every frame must also erase whatever else was drawn on it; the canvas
    // copies only what was written since its last restore from the same snapshot.
    pane.BlockCopy(0, 0, window_.Width(), window_.Height(), background_.GetCanvas(), 0, 0);
    drawTurned(pane, box, X, Y);
    Target.Repaint();
}

// Box pixel (i, j) shows sprite pixel (u, v) with
//   u = trunc((i + minX)·c + (j + minY)·s),  v = trunc((j + minY)·c − (i + minX)·s)
// in double precision. The loops below evaluate exactly these expressions, with the products
// that depend on one of i or j alone taken once. Each box pixel lands on its own pane pixel,
// so the order of the writes does not matter: they go row by row, along the pane's memory.
// Rather than test every box pixel, each row visits only the run of columns where u and v fall
// inside the sprite and the pane column exists: u and v are monotone in i (a rounded sum of a
// monotone rounded product), so that run is one interval, and its ends are found by testing
// those same expressions.
//
// The pixels go straight into the pane's rows, and the area they cover is reported once, as
// writing them one by one would have reported it.
void Car::drawTurned(toolkit::Canvas& pane, const CarBox& box, int X, int Y) const {
    const int W = box.W;
    const int H = box.H;
    const int hw = W >> 1;
    const int hh = H >> 1;
    const double c = box.c;
    const double s = box.s;
    const double minX = box.minX;
    const double minY = box.minY;
    const toolkit::Colour* const maskPixels = SpriteOff.data();
    const toolkit::Colour* const colourPixels = (LampPhase ? SpriteOff : SpriteOn).data();

    // Pane positions in 64 bits: a car far off the pane must not overflow them.
    const long long left = static_cast<long long>(X) - hw;
    const long long top = static_cast<long long>(Y) - hh;
    const int iBegin = clampTo(-left, 0, W);
    const int iEnd = clampTo(pane.Width() - left, 0, W);
    // Box row j lands on pane row top + j, or top + H - j when mirrored.
    const long long rowBase = box.mirrored ? top + H : top;
    const int jBegin = box.mirrored ? clampTo(rowBase - pane.Height() + 1, 0, H)
                                    : clampTo(-rowBase, 0, H);
    const int jEnd =
        box.mirrored ? clampTo(rowBase + 1, 0, H) : clampTo(pane.Height() - rowBase, 0, H);
    if (iBegin >= iEnd || jBegin >= jEnd)
        return;

    std::array<double, maxBoxSide> colC;
    std::array<double, maxBoxSide> colS;
    for (int i = iBegin; i < iEnd; ++i) {
        colC[i] = (static_cast<double>(i) + minX) * c;
        colS[i] = (static_cast<double>(i) + minX) * s;
    }
    const double invS = s != 0 ? 1 / s : 0;
    const double invC = c != 0 ? 1 / c : 0;

    // The box columns and rows that received pixels.
    int iFirst = W;
    int iLast = -1;
    int jFirst = H;
    int jLast = -1;
    for (int j = jBegin; j < jEnd; ++j) {
        const double row = static_cast<double>(j) + minY;
        const double rowS = row * s;
        const double rowC = row * c;
        const auto u = [&](int i) { return colC[i] + rowS; };
        const auto v = [&](int i) { return rowC - colS[i]; };
        // A guess at the column where u or v crosses t; with no slope, one that decides at once.
        const auto nearU = [&](double t) {
            return c != 0 ? (t - rowS) * invC - minX : (u(iBegin) > t ? iBegin : iEnd);
        };
        const auto nearV = [&](double t) {
            return s != 0 ? (rowC - t) * invS - minX : (v(iBegin) > t ? iBegin : iEnd);
        };
        // trunc(f) lies in 0..n-1 exactly when -1 < f < n.
        const Span inU = between(iBegin, iEnd, u, c >= 0, -1.0, SpriteWidth, nearU);
        const Span inV = between(iBegin, iEnd, v, s <= 0, -1.0, SpriteHeight, nearV);
        const int from = std::max(inU.begin, inV.begin);
        const int to = std::min(inU.end, inV.end);

        // In passes that the compiler can vectorise, all but the second: the sprite pixel of
        // each box pixel of the run; its mask and colour; the colour laid over the row where
        // the mask is set. Nothing branches on the mask, which changes at every edge of the car.
        std::array<int, maxBoxSide> at;
        for (int i = from; i < to; ++i)
            at[i] = static_cast<int>(u(i)) * SpriteHeight + static_cast<int>(v(i));
        std::array<toolkit::Colour, maxBoxSide> mask;
        std::array<toolkit::Colour, maxBoxSide> colour;
        for (int i = from; i < to; ++i) {
            mask[i] = maskPixels[at[i]];
            colour[i] = colourPixels[at[i]];
        }
        toolkit::Colour* const rowPixels =
            pane.ScanLineToWrite(static_cast<int>(box.mirrored ? rowBase - j : rowBase + j)) + left;
        for (int i = from; i < to; ++i) {
            const toolkit::Colour keep = mask[i] == 0 ? ~toolkit::Colour{0} : 0;
            rowPixels[i] = (colour[i] & ~keep) | (rowPixels[i] & keep);
        }
        int first = from;
        while (first < to && mask[first] == 0)
            ++first;
        int last = to - 1;
        while (last >= first && mask[last] == 0)
            --last;
        if (first <= last) {
            jFirst = std::min(jFirst, j);
            jLast = j;
            iFirst = std::min(iFirst, first);
            iLast = std::max(iLast, last);
        }
    }
    if (jLast < 0)
        return;
    const long long rowA = box.mirrored ? rowBase - jLast : rowBase + jFirst;
    const long long rowB = box.mirrored ? rowBase - jFirst : rowBase + jLast;
    pane.MarkWritten(toolkit::Rect{static_cast<int>(left + iFirst), static_cast<int>(rowA),
                                   static_cast<int>(left + iLast + 1), static_cast<int>(rowB + 1)});
}
