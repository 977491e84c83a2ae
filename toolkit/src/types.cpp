/*
 * Intersects and unites rectangles, with Rect{} as the one result for nothing.
 */
#include <toolkit/types.h>

#include <algorithm>

namespace toolkit {

Rect Rect::intersected(const Rect& other) const {
    Rect r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
           std::min(bottom, other.bottom)};
    // Spans 0 to 10 and 20 to 30 give left 20 and right 10, which becomes Rect{}.
    return r.empty() ? Rect{} : r;
}

Rect Rect::united(const Rect& other) const {
    if (empty())
        return other.empty() ? Rect{} : other;
    if (other.empty())
        return *this;
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
}

} // namespace toolkit
