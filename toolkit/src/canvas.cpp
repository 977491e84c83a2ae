#include <toolkit/canvas.h>

#include <algorithm>
#include <cstring>

namespace toolkit {

std::uint64_t Canvas::nextId() {
    static std::uint64_t counter = 0;
    return ++counter;
}

Canvas::Canvas(int width, int height, Color fill) {
    SetSize(width, height, fill);
}

Canvas::Canvas(const Canvas& other) : partialRestore_(other.partialRestore_) {
    replacePicture(other.width_, other.height_, other.pixels_);
}

Canvas& Canvas::operator=(const Canvas& other) {
    if (this != &other)
        replacePicture(other.width_, other.height_, other.pixels_);
    return *this;
}

Canvas::Canvas(Canvas&& other) noexcept : partialRestore_(other.partialRestore_) {
    *this = std::move(other);
}

Canvas& Canvas::operator=(Canvas&& other) noexcept {
    if (this != &other) {
        replacePicture(other.width_, other.height_, std::move(other.pixels_));
        other.replacePicture(0, 0, {});
    }
    return *this;
}

void Canvas::SetSize(int width, int height, Color fill) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    replacePicture(width, height,
                   std::vector<Color>(static_cast<std::size_t>(width) * height, fill));
}

void Canvas::replacePicture(int width, int height, std::vector<Color> pixels) {
    width_ = width;
    height_ = height;
    pixels_ = std::move(pixels);
    // A new picture: all of it is news to a repaint, and none of it is known to match the
    // canvas this one was last restored from.
    changed_ = Bounds();
    dirty_ = none;
    restoredFrom_ = 0;
    ++generation_;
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
        const Color* from = source.pixels_.data() +
                            static_cast<std::size_t>(sy + (y - dest.top)) * source.width_ + sx;
        Color* to = pixels_.data() + static_cast<std::size_t>(y) * width_ + dest.left;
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
    const Rect stale = sameSource ? (dirty_.empty() ? Rect{} : dirty_.intersected(dest)) : dest;
    if (!stale.empty()) {
        copyRows(stale, source, stale.left, stale.top);
        changed_ = changed_.empty() ? stale : changed_.united(stale);
        ++generation_;
    }
    dirty_ = none;
    restoredFrom_ = source.id_;
    restoredGeneration_ = source.generation_;
}

} // namespace toolkit
