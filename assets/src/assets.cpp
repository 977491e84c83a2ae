#include "embedded.h"

#include <assets/assets.h>
#include <assets/bmp.h>

namespace assets {

namespace {

// The embedded files are checked by the tests; an empty canvas would show as nothing drawn.
toolkit::Canvas decoded(std::span<const unsigned char> file) {
    return decodeBmp(file).value_or(toolkit::Canvas{});
}

} // namespace

toolkit::Canvas carOff() {
    return decoded(embedded::carOffBmp());
}
toolkit::Canvas carOn() {
    return decoded(embedded::carOnBmp());
}
toolkit::Canvas connectBubble() {
    return decoded(embedded::connectBmp());
}
toolkit::Canvas keyLegend() {
    return decoded(embedded::keyLegendBmp());
}

} // namespace assets
