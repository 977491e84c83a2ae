#include <phone_web/head_slots.h>

#include <algorithm>

namespace phone_web {

std::optional<std::uint64_t> HeadSlots::take(std::uint64_t id, const std::string& address) {
    std::optional<std::uint64_t> evicted;
    auto sameAddress = [&address](const Entry& entry) { return entry.address == address; };
    auto victim = entries_.end();
    if (static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), sameAddress)) >=
        perAddress_) {
        victim = std::find_if(entries_.begin(), entries_.end(), sameAddress);
    } else if (entries_.size() >= total_) {
        victim = entries_.begin();
    }
    if (victim != entries_.end()) {
        evicted = victim->id;
        entries_.erase(victim);
    }
    entries_.push_back({id, address});
    return evicted;
}

void HeadSlots::release(std::uint64_t id) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [id](const Entry& entry) { return entry.id == id; });
    if (found != entries_.end()) {
        entries_.erase(found);
    }
}

} // namespace phone_web
