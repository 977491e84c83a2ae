#include <toolkit/canvas.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace toolkit {

std::uint64_t Canvas::nextId() {
    static std::uint64_t counter = 0;
    return ++counter;
}

Canvas::Canvas(int width, int height, Color fill) {
    SetSize(width, height, fill);
}

Canvas::Canvas(int width, int height, std::vector<Color> pixels) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    pixels.resize(static_cast<std::size_t>(width) * height);
    replacePicture(width, height, std::move(pixels));
}

Canvas::Canvas(const Canvas& other) : partialRestore_(other.partialRestore_) {
    replacePicture(other.width_, other.height_, other.Pixels());
}

Canvas& Canvas::operator=(const Canvas& other) {
    if (this != &other)
        replacePicture(other.width_, other.height_, other.Pixels());
    return *this;
}

Canvas::Canvas(Canvas&& other) noexcept : partialRestore_(other.partialRestore_) {
    *this = std::move(other);
}

Canvas& Canvas::operator=(Canvas&& other) noexcept {
    if (this != &other) {
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        picture_ = std::move(other.picture_);
        rows_ = std::move(other.rows_);
        ownRows_ = std::move(other.ownRows_);
        ownRowCount_ = std::exchange(other.ownRowCount_, 0);
        ownTop_ = other.ownTop_;
        ownBottom_ = other.ownBottom_;
        uniform_ = std::exchange(other.uniform_, false);
        spareRows_ = std::move(other.spareRows_);
        other.rows_.clear();
        other.ownRows_.clear();
        other.spareRows_.clear();
        newPicture();
        other.newPicture();
    }
    return *this;
}

void Canvas::SetSize(int width, int height, Color fill) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    replacePicture(width, height, std::vector<Color>(static_cast<std::size_t>(width), fill));
    uniform_ = true;
    for (int y = 0; y < height_; ++y)
        rows_[y] = picture_->data();
}

std::vector<Color> Canvas::Pixels() const {
    std::vector<Color> pixels(static_cast<std::size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y)
        std::copy_n(rows_[y], width_, pixels.data() + static_cast<std::size_t>(y) * width_);
    return pixels;
}

// pixels: the whole picture, or one row if the caller then makes the canvas uniform.
void Canvas::replacePicture(int width, int height, std::vector<Color> pixels) {
    if (width != width_)
        spareRows_.clear();
    width_ = width;
    height_ = height;
    adoptPixels(std::move(pixels));
    newPicture();
}

void Canvas::adoptPixels(std::vector<Color> pixels) {
    picture_ = std::make_shared<std::vector<Color>>(std::move(pixels));
    uniform_ = false;
    rows_.resize(height_);
    for (int y = 0; y < height_; ++y)
        rows_[y] = picture_->data() + static_cast<std::size_t>(y) * width_;
    ownRows_.clear();
    ownRows_.resize(height_);
    ownRowCount_ = 0;
}

void Canvas::newPicture() {
    // A new picture: all of it is news to a repaint, and none of it is known to match the
    // canvas this one was last restored from.
    changed_ = Bounds();
    dirty_ = none;
    restoredFrom_ = 0;
    ++generation_;
}

void Canvas::sharePicture(const Canvas& source) {
    for (int y = 0; y < height_; ++y) {
        if (ownRows_[y] != nullptr)
            spareRows_.push_back(std::move(ownRows_[y]));
    }
    ownRowCount_ = 0;
    // Frees the old picture if this canvas held it alone.
    picture_ = source.picture_;
    uniform_ = source.uniform_;
    rows_ = source.rows_;
}

Color* Canvas::spreadPicture(int y) {
    adoptPixels(Pixels());
    return rows_[y];
}

Color* Canvas::takeOwnRow(int y) {
    Row row;
    if (spareRows_.empty()) {
        row = std::make_unique_for_overwrite<Color[]>(static_cast<std::size_t>(width_));
    } else {
        row = std::move(spareRows_.back());
        spareRows_.pop_back();
    }
    std::copy_n(rows_[y], width_, row.get());
    rows_[y] = row.get();
    ownRows_[y] = std::move(row);
    ownTop_ = ownRowCount_ == 0 ? y : std::min(ownTop_, y);
    ownBottom_ = ownRowCount_ == 0 ? y + 1 : std::max(ownBottom_, y + 1);
    ++ownRowCount_;
    return rows_[y];
}

void Canvas::giveBackRow(int y) {
    spareRows_.push_back(std::move(ownRows_[y]));
    rows_[y] = picture_->data() + (uniform_ ? 0 : static_cast<std::size_t>(y) * width_);
    --ownRowCount_;
}

Rect Canvas::TakeChangedArea() {
    Rect area = changed_.empty() ? Rect{} : changed_.intersected(Bounds());
    changed_ = none;
    return area;
}

void Canvas::markWritten(const Rect& area) {
    if (area.empty())
        return;
    dirty_ = dirty_.empty() ? area : dirty_.united(area);
    changed_ = changed_.empty() ? area : changed_.united(area);
    ++generation_;
}

void Canvas::copyRows(const Rect& dest, const Canvas& source, int sx, int sy) {
    const std::size_t bytes = static_cast<std::size_t>(dest.width()) * sizeof(Color);
    for (int y = dest.top; y < dest.bottom; ++y) {
        // The row to write first: taking it may move this canvas's own row, if it is the
        // source too.
        Color* to = writableRow(y) + dest.left;
        const Color* from = source.rows_[sy + (y - dest.top)] + sx;
        std::memmove(to, from, bytes);
    }
}

void Canvas::BlockCopy(int x, int y, int width, int height, const Canvas& source, int sx, int sy) {
    // Clip in 64 bits: positions near the ends of the integer range must not wrap.
    const long long x0 = std::max<long long>({x, 0LL, static_cast<long long>(x) - sx});
    const long long y0 = std::max<long long>({y, 0LL, static_cast<long long>(y) - sy});
    const long long x1 =
        std::min<long long>({static_cast<long long>(x) + std::max(width, 0), width_,
                             static_cast<long long>(x) - sx + source.width_});
    const long long y1 =
        std::min<long long>({static_cast<long long>(y) + std::max(height, 0), height_,
                             static_cast<long long>(y) - sy + source.height_});
    if (x1 <= x0 || y1 <= y0)
        return;
    const Rect dest{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
                    static_cast<int>(y1)};
    const int srcLeft = static_cast<int>(x0 - x + sx);
    const int srcTop = static_cast<int>(y0 - y + sy);

    const bool restoresWhole = dest == Bounds() && x == sx && y == sy && &source != this;
    if (!restoresWhole) {
        copyRows(dest, source, srcLeft, srcTop);
        markWritten(dest);
        return;
    }

    // Copying the whole of an unchanged source that this canvas was last restored from: only
    // what was written here since then can differ.
    const bool sameSource =
        partialRestore_ && restoredFrom_ == source.id_ && restoredGeneration_ == source.generation_;
    if (sameSource) {
        const Rect stale = dirty_.empty() ? Rect{} : dirty_.intersected(dest);
        if (!stale.empty()) {
            copyRows(stale, source, stale.left, stale.top);
            changed_ = changed_.empty() ? stale : changed_.united(stale);
            ++generation_;
        }
        // Rows written before the last restore and not since match the source again. Those
        // just restored stay this canvas's own: the next drawing near them would take them
        // back at the cost of a whole row.
        if (picture_ == source.picture_ && ownRowCount_ > 0) {
            const int top = ownTop_;
            const int bottom = ownBottom_;
            ownTop_ = bottom;
            ownBottom_ = top;
            for (int y = top; y < bottom; ++y) {
                if (ownRows_[y] == nullptr)
                    continue;
                if (y < stale.top || y >= stale.bottom) {
                    giveBackRow(y);
                } else {
                    ownTop_ = std::min(ownTop_, y);
                    ownBottom_ = std::max(ownBottom_, y + 1);
                }
            }
        }
    } else {
        if (partialRestore_ && source.whole() && source.width_ == width_ &&
            source.height_ == height_ && source.picture_ != nullptr) {
            sharePicture(source);
        } else if (picture_.use_count() == 1 && !uniform_) {
            copyRows(dest, source, 0, 0);
        } else {
            // Row by row into a shared picture would take every row: one new picture instead.
            std::vector<Color> pixels(static_cast<std::size_t>(width_) * height_);
            for (int row = 0; row < height_; ++row)
                std::copy_n(source.rows_[row], width_,
                            pixels.data() + static_cast<std::size_t>(row) * width_);
            adoptPixels(std::move(pixels));
        }
        changed_ = changed_.empty() ? dest : changed_.united(dest);
        ++generation_;
    }
    dirty_ = none;
    restoredFrom_ = source.id_;
    restoredGeneration_ = source.generation_;
}

} // namespace toolkit
