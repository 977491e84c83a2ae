#include <toolkit/canvas.h>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using toolkit::Canvas;
using toolkit::Color;
using toolkit::Rect;

namespace {

Canvas patterned(int w, int h, Color salt) {
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c.SetPixel(x, y, static_cast<Color>((x * 7 + y * 131) ^ salt) & 0xFFFFFF);
    return c;
}

TEST(Canvas, OutsideTheBitmapWritesAreIgnoredAndReadsGiveZero) {
    Canvas c(4, 3, 0x123456);
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {INT_MIN, INT_MAX}}) {
        c.SetPixel(x, y, 0xFFFFFF);
        EXPECT_EQ(c.Pixel(x, y), 0u) << x << "," << y;
    }
    for (Color p : c.Pixels())
        EXPECT_EQ(p, 0x123456u);
}

TEST(Canvas, AWriteChangesOnlyItsPixel) {
    for (auto [x, y] : {std::pair{0, 0}, {3, 2}, {1, 1}}) {
        Canvas c(4, 3, 0x123456);
        c.SetPixel(x, y, 0xFFFFFF);
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(c.Pixel(i, j), i == x && j == y ? 0xFFFFFFu : 0x123456u) << i << "," << j;
    }
}

// A picture handed over whole (the desktop's, converted once) is the canvas's own: read in
// place, all of it news to a repaint, and shared and written like any other picture.
TEST(Canvas, TakesOverAWholePicture) {
    std::vector<Color> pixels(4 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<Color>(i + 1);
    Canvas picture(4, 3, pixels);
    EXPECT_EQ(picture.Pixels(), pixels);
    EXPECT_EQ(picture.Pixel(3, 2), 12u);
    EXPECT_EQ(picture.TakeChangedArea(), (Rect{0, 0, 4, 3}));

    Canvas pane(4, 3);
    pane.BlockCopy(0, 0, 4, 3, picture, 0, 0);
    picture.SetPixel(2, 1, 0xABCDEF);
    pane.SetPixel(0, 0, 0x123456);
    EXPECT_EQ(pane.Pixel(2, 1), 7u);
    EXPECT_EQ(picture.Pixel(0, 0), 1u);
    EXPECT_EQ(picture.Pixel(2, 1), 0xABCDEFu);
}

TEST(Canvas, BlockCopyCopiesExactlyItsRectangle) {
    const Canvas source = patterned(10, 8, 0);
    Canvas dest(12, 9, 0xABCDEF);
    dest.BlockCopy(3, 2, 4, 5, source, 1, 2);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool inside = x >= 3 && x < 7 && y >= 2 && y < 7;
            EXPECT_EQ(dest.Pixel(x, y), inside ? source.Pixel(x - 2, y) : 0xABCDEFu)
                << x << "," << y;
        }
}

TEST(Canvas, BlockCopyClipsAgainstBothBitmaps) {
    const Canvas source = patterned(5, 5, 0x77);
    struct Case {
        int x, y, w, h, sx, sy;
    };
    for (Case k : {Case{-2, -2, 5, 5, 0, 0}, Case{4, 4, 10, 10, 0, 0}, Case{0, 0, 6, 6, 3, 3},
                   Case{0, 0, 6, 6, -3, -1}, Case{INT_MAX - 1, 0, INT_MAX, 3, 0, 0},
                   Case{INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, 0}}) {
        Canvas dest(6, 6, 0x10);
        dest.BlockCopy(k.x, k.y, k.w, k.h, source, k.sx, k.sy);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                const long long srcX = static_cast<long long>(x) - k.x + k.sx;
                const long long srcY = static_cast<long long>(y) - k.y + k.sy;
                const bool inside = x >= k.x && static_cast<long long>(x) < 0LL + k.x + k.w &&
                                    y >= k.y && static_cast<long long>(y) < 0LL + k.y + k.h &&
                                    srcX >= 0 && srcX < 5 && srcY >= 0 && srcY < 5;
                EXPECT_EQ(dest.Pixel(x, y),
                          inside ? source.Pixel(static_cast<int>(srcX), static_cast<int>(srcY))
                                 : 0x10u)
                    << k.x << "," << k.y << " at " << x << "," << y;
            }
    }
}

// A pane that is restored whole from the same picture again and again must always equal the
// picture plus what was drawn since, however little the restore really copies.
TEST(Canvas, PartialRestoreAlwaysEqualsAFullRestore) {
    Canvas background = patterned(64, 48, 0x5A5A);
    Canvas fast(64, 48);
    Canvas plain(64, 48);
    plain.SetPartialRestore(false);
    unsigned seed = 1;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int frame = 0; frame < 200; ++frame) {
        if (frame % 37 == 36) // the picture itself changes now and then
            background.SetPixel(static_cast<int>(next() % 64), static_cast<int>(next() % 48), 1);
        for (Canvas* c : {&fast, &plain})
            c->BlockCopy(0, 0, 64, 48, background, 0, 0);
        ASSERT_EQ(fast.Pixels(), plain.Pixels()) << "frame " << frame;
        const int x0 = static_cast<int>(next() % 80) - 8;
        const int y0 = static_cast<int>(next() % 60) - 6;
        for (int i = 0; i < 20; ++i) {
            const int x = x0 + static_cast<int>(next() % 12);
            const int y = y0 + static_cast<int>(next() % 12);
            fast.SetPixel(x, y, 0xFF00FF);
            plain.SetPixel(x, y, 0xFF00FF);
        }
        if (frame % 10 == 0) { // something else drawn on the pane, like an overlay
            const Canvas overlay = patterned(8, 8, 0x3);
            fast.BlockCopy(x0, y0, 8, 8, overlay, 0, 0);
            plain.BlockCopy(x0, y0, 8, 8, overlay, 0, 0);
        }
    }
}

// A pane restored from a full-screen picture on every frame holds the rows near its drawing,
// not a second picture; neither side ever sees the other's writes.
TEST(Canvas, APaneSharesItsPictureAndHoldsOnlyTheRowsDrawnOnIt) {
    Canvas background = patterned(64, 48, 0x2B);
    const std::vector<Color> picture = background.Pixels();
    Canvas pane(64, 48);
    pane.BlockCopy(0, 0, 64, 48, background, 0, 0);
    EXPECT_EQ(pane.OwnRowCount(), 0);
    EXPECT_EQ(pane.Pixels(), picture);

    for (int frame = 0; frame < 30; ++frame) {
        pane.BlockCopy(0, 0, 64, 48, background, 0, 0);
        const int top = frame % 40;
        Canvas expected = patterned(64, 48, 0x2B);
        for (int y = top; y < top + 5; ++y) {
            pane.ScanLineToWrite(y)[frame] = 0xFF00FF;
            expected.SetPixel(frame, y, 0xFF00FF);
        }
        pane.MarkWritten(Rect{frame, top, frame + 1, top + 5});
        ASSERT_EQ(pane.Pixels(), expected.Pixels()) << "frame " << frame;
        // This drawing's rows and the last one's, restored but kept for the next.
        ASSERT_GE(pane.OwnRowCount(), 5) << "frame " << frame;
        ASSERT_LE(pane.OwnRowCount(), 10) << "frame " << frame;
    }
    EXPECT_EQ(background.Pixels(), picture);

    background.SetPixel(3, 4, 0x123456);
    EXPECT_EQ(pane.Pixel(3, 4), picture[4 * 64 + 3]);
    pane.BlockCopy(0, 0, 64, 48, background, 0, 0);
    EXPECT_EQ(pane.Pixel(3, 4), 0x123456u);

    // Copies and moves keep the pictures they were given.
    Canvas copy = pane;
    Canvas moved = std::move(pane);
    copy.SetPixel(0, 0, 0x1);
    EXPECT_EQ(moved.Pixels(), background.Pixels());
    EXPECT_EQ(copy.Pixel(0, 0), 0x1u);
}

TEST(Canvas, ReportsTheAreaChangedSinceItWasLastTaken) {
    const Canvas background(100, 100, 0x1);
    Canvas pane(100, 100);
    pane.BlockCopy(0, 0, 100, 100, background, 0, 0);
    EXPECT_EQ(pane.TakeChangedArea(), (Rect{0, 0, 100, 100}));
    EXPECT_TRUE(pane.TakeChangedArea().empty());

    pane.SetPixel(10, 20, 5);
    pane.SetPixel(15, 22, 5);
    EXPECT_EQ(pane.TakeChangedArea(), (Rect{10, 20, 16, 23}));

    // The next restore touches only the old drawing; with a new one the changed area covers
    // both.
    pane.BlockCopy(0, 0, 100, 100, background, 0, 0);
    pane.SetPixel(50, 50, 5);
    EXPECT_EQ(pane.TakeChangedArea(), (Rect{10, 20, 51, 51}));
}

// Pixels written straight into the rows count, once reported, as SetPixel's do: they are
// repainted and the next restore takes them away.
TEST(Canvas, DirectWritesCountOnceReported) {
    const Canvas background = patterned(40, 30, 0x99);
    Canvas pane(40, 30);
    pane.BlockCopy(0, 0, 40, 30, background, 0, 0);
    pane.TakeChangedArea();

    pane.ScanLineToWrite(12)[7] = 0xABCDEF;
    pane.ScanLineToWrite(14)[9] = 0xABCDEF;
    pane.MarkWritten(Rect{7, 12, 10, 15});
    EXPECT_EQ(pane.Pixel(7, 12), 0xABCDEFu);
    EXPECT_EQ(pane.TakeChangedArea(), (Rect{7, 12, 10, 15}));

    pane.MarkWritten(Rect{-5, 25, 3, 40}); // clipped to the bitmap
    EXPECT_EQ(pane.TakeChangedArea(), (Rect{0, 25, 3, 30}));

    pane.BlockCopy(0, 0, 40, 30, background, 0, 0);
    EXPECT_EQ(pane.Pixels(), background.Pixels());
}

} // namespace
