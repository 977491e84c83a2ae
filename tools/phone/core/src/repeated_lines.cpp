/*
 * Lets the first line of a kind through and counts its repeats, which due() later hands out as one
 * sum per kind. due() also drops ended windows, so the next line of that kind passes again.
 */
#include <phone_web/repeated_lines.h>

namespace phone_web {

bool RepeatedLines::admit(const std::string& kind, std::int64_t nowMs) {
    auto found = windows_.find(kind);
    if (found == windows_.end() || nowMs - found->second.startMs >= windowMs) {
        if (found != windows_.end() && found->second.repeated > 0) {
            // An ended second whose sum was not yet asked for: this line joins it.
            ++found->second.repeated;
            return false;
        }
        windows_[kind] = Window{nowMs};
        return true;
    }
    ++found->second.repeated;
    return false;
}

std::vector<RepeatedLines::Summary> RepeatedLines::due(std::int64_t nowMs) {
    std::vector<Summary> sums;
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (nowMs - it->second.startMs < windowMs) {
            ++it;
            continue;
        }
        // A window without repeats has nothing to report, but is still erased below.
        if (it->second.repeated > 0) {
            sums.push_back({it->first, it->second.repeated});
        }
        it = windows_.erase(it);
    }
    return sums;
}

} // namespace phone_web
