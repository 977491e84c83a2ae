#pragma once

#include <toolkit/types.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace toolkit {

// A drawing bitmap of 0x00BBGGRR pixels: pixel read and write, and block copy.
//
// It keeps two records of what was written to it:
// - the changed area, since the backend last took it, so a repaint shows only that;
// - the area that differs from the canvas it was last restored from: a block copy of the
//   whole canvas from that same, unchanged source copies only that area. The result is the
//   same as a full copy, so callers may restore a whole pane on every frame at no cost.
//
// A block copy of a whole canvas of the same size shares the source's picture instead of
// copying it; each side then copies a row of its own only when it writes that row, and a
// restore from the same source gives rows that match it again back to the shared picture. A
// pane over a full-screen picture so holds the rows around what was drawn on it, not a second
// full-screen picture.
class Canvas {
public:
    Canvas() = default;
    Canvas(int width, int height, Color fill = clBlack);
    // Takes over a whole picture, its rows one after another (width x height pixels).
    Canvas(int width, int height, std::vector<Color> pixels);
    Canvas(const Canvas& other);
    Canvas& operator=(const Canvas& other);
    Canvas(Canvas&& other) noexcept;
    Canvas& operator=(Canvas&& other) noexcept;

    int Width() const { return width_; }
    int Height() const { return height_; }
    Rect Bounds() const { return {0, 0, width_, height_}; }

    // Outside the bitmap a read gives 0 and a write has no effect.
    Color Pixel(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            return 0;
        return rows_[y][x];
    }
    void SetPixel(int x, int y, Color color) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            return;
        writableRow(y)[x] = color;
        touch(x, y);
    }

    // Source copy of the width x height rectangle at sx,sy of `source` to x,y of this canvas.
    // Parts that fall outside either bitmap are not copied.
    void BlockCopy(int x, int y, int width, int height, const Canvas& source, int sx, int sy);

    // A new size; the picture is cleared to black.
    void SetSize(int width, int height, Color fill = clBlack);

    // The area changed since the last call (empty if none), for a repaint of just that.
    Rect TakeChangedArea();
    Rect ChangedArea() const { return changed_; }

    const Color* ScanLine(int y) const { return rows_[y]; }
    // All rows, one after another: a copy, for comparing whole pictures.
    std::vector<Color> Pixels() const;

    // Drawing many pixels at once, at a fraction of SetPixel's cost: write row y (0 <= y <
    // Height()) through ScanLineToWrite, then report the area written with MarkWritten, which
    // records it as SetPixel records each pixel. Unreported writes go unseen by repaints and
    // restores.
    Color* ScanLineToWrite(int y) { return writableRow(y); }
    void MarkWritten(const Rect& area) { markWritten(area.intersected(Bounds())); }

    // Turns the partial restore and the sharing off, for checking that they never change a
    // picture: every whole copy then copies every pixel.
    void SetPartialRestore(bool on) { partialRestore_ = on; }

    // The rows this canvas holds apart from its shared picture (for measuring what sharing
    // saves).
    int OwnRowCount() const { return ownRowCount_; }

private:
    static void widen(Rect& area, int x, int y) {
        if (x < area.left)
            area.left = x;
        if (x >= area.right)
            area.right = x + 1;
        if (y < area.top)
            area.top = y;
        if (y >= area.bottom)
            area.bottom = y + 1;
    }
    void touch(int x, int y) {
        widen(dirty_, x, y);
        widen(changed_, x, y);
        ++generation_;
    }
    Color* writableRow(int y) {
        if (ownRows_[y] == nullptr && (uniform_ || picture_.use_count() > 1))
            return uniform_ ? spreadPicture(y) : takeOwnRow(y);
        return rows_[y];
    }
    Color* spreadPicture(int y);
    Color* takeOwnRow(int y);
    void giveBackRow(int y);
    // Whether every row is still in the picture, which another canvas may then share.
    bool whole() const { return ownRowCount_ == 0; }
    void markWritten(const Rect& area);
    void replacePicture(int width, int height, std::vector<Color> pixels);
    void adoptPixels(std::vector<Color> pixels);
    void newPicture();
    void sharePicture(const Canvas& source);
    void copyRows(const Rect& dest, const Canvas& source, int sx, int sy);

    static std::uint64_t nextId();

    using Row = std::unique_ptr<Color[]>;

    int width_ = 0;
    int height_ = 0;
    // The picture, maybe shared with other canvases copied whole from this one or it from
    // them; nobody writes to it while it is shared.
    std::shared_ptr<std::vector<Color>> picture_;
    // Where each row's pixels are: in the picture, or in the row of its own in ownRows_.
    std::vector<Color*> rows_;
    std::vector<Row> ownRows_;
    int ownRowCount_ = 0;
    // The own rows lie in [ownTop_, ownBottom_) when there are any.
    int ownTop_ = 0;
    int ownBottom_ = 0;
    // A canvas given a size holds one row of its colour for all of them until it is written
    // to: a full-screen one is often replaced whole, or shared, before that.
    bool uniform_ = false;
    // Rows given back, kept for the next ones taken: a pane takes and gives back a few rows
    // on every frame.
    std::vector<Row> spareRows_;

    // An empty rectangle that any touched pixel widens.
    static constexpr Rect none{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    Rect changed_ = none;
    Rect dirty_ = none;

    // Each canvas has its own id and counts its writes, so a restore can tell that its source
    // is the same picture as last time.
    std::uint64_t id_ = nextId();
    std::uint64_t generation_ = 0;
    std::uint64_t restoredFrom_ = 0;
    std::uint64_t restoredGeneration_ = 0;
    bool partialRestore_ = true;
};

} // namespace toolkit
