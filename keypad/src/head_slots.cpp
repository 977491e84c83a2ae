#include <phone_web/head_slots.h>

#include <algorithm>

namespace phone_web {

std::optional<std::uint64_t> HeadSlots::victimFor(const std::string& address) const {
    auto sameAddress = [&address](const Entry& entry) { return entry.address == address; };
    bool ownFull = static_cast<std::size_t>(
                       std::count_if(entries_.begin(), entries_.end(), sameAddress)) >= perAddress_;
    if (!ownFull && entries_.size() < total_) {
        return std::nullopt;
    }
    auto candidate = [&](const Entry& entry) { return !ownFull || sameAddress(entry); };
    for (Standing standing : {Standing::Silent, Standing::Heard, Standing::Answered}) {
        auto victim = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
            return candidate(entry) && entry.standing == standing;
        });
        if (victim != entries_.end()) {
            return victim->id;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> HeadSlots::take(std::uint64_t id, const std::string& address) {
    std::optional<std::uint64_t> evicted = victimFor(address);
    if (evicted) {
        release(*evicted);
    }
    entries_.push_back({id, address});
    return evicted;
}

void HeadSlots::heard(std::uint64_t id) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [id](const Entry& entry) { return entry.id == id; });
    if (found != entries_.end() && found->standing == Standing::Silent) {
        found->standing = Standing::Heard;
    }
}

void HeadSlots::answered(std::uint64_t id) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [id](const Entry& entry) { return entry.id == id; });
    if (found == entries_.end()) {
        return;
    }
    Entry entry = std::move(*found);
    entries_.erase(found);
    entry.standing = Standing::Answered;
    entries_.push_back(std::move(entry));
}

void HeadSlots::release(std::uint64_t id) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [id](const Entry& entry) { return entry.id == id; });
    if (found != entries_.end()) {
        entries_.erase(found);
    }
}

} // namespace phone_web
