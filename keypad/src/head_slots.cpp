/*
 * Keeps the places of connections that have not yet proved themselves and chooses which must make
 * way for a newcomer. entries_ is ordered by the start of each entry's grace, since enter() and
 * answered() append with the current time, so the first match in a search is the oldest; callers
 * must pass times that do not go back.
 */
#include <phone_web/head_slots.h>

#include <algorithm>

namespace phone_web {

std::optional<std::uint64_t> HeadSlots::victimFor(const std::string& address,
                                                  std::int64_t nowUs) const {
    auto sameAddress = [&address](const Entry& entry) { return entry.address == address; };
    // An address that has used up its own places can only push out its own entries, not those of
    // others.
    const bool ownFull = static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                                sameAddress)) >= perAddress_;
    if (!ownFull && entries_.size() < total_) {
        return std::nullopt;
    }
    // The first entry that qualifies, which is the oldest because of the order of entries_.
    auto oldest = [&](auto&& makesWay) -> std::optional<std::uint64_t> {
        auto victim = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
            return (!ownFull || sameAddress(entry)) && makesWay(entry);
        });
        return victim == entries_.end() ? std::nullopt : std::optional(victim->id);
    };
    // Entries past their grace go first, the silent before the heard before the answered, however
    // old each is.
    for (Standing standing : {Standing::Silent, Standing::Heard, Standing::Answered}) {
        const std::int64_t graceUs =
            standing == Standing::Answered ? answeredGraceUs : silentGraceUs;
        if (auto victim = oldest([&](const Entry& entry) {
                return entry.standing == standing && nowUs - entry.sinceUs >= graceUs;
            })) {
            return victim;
        }
    }
    // With all within their grace the newcomer is let in beyond perAddress_ and total_. Only at
    // ceiling_ does the grace no longer protect anyone.
    if (entries_.size() < ceiling_) {
        return std::nullopt;
    }
    // A browser sends its head whole: one that has begun and not ended is likelier a flood's
    // than one that has not begun yet.
    for (Standing standing : {Standing::Heard, Standing::Silent, Standing::Answered}) {
        if (auto victim =
                oldest([standing](const Entry& entry) { return entry.standing == standing; })) {
            return victim;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> HeadSlots::take(std::uint64_t id, const std::string& address,
                                             std::int64_t nowUs) {
    std::optional<std::uint64_t> evicted = victimFor(address, nowUs);
    if (evicted) {
        // The victim leaves before the newcomer enters, so the newcomer cannot be chosen itself.
        release(*evicted);
    }
    enter(id, address, nowUs);
    return evicted;
}

void HeadSlots::enter(std::uint64_t id, const std::string& address, std::int64_t nowUs) {
    entries_.push_back({id, address, nowUs});
}

void HeadSlots::heard(std::uint64_t id) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [id](const Entry& entry) { return entry.id == id; });
    // Keeps sinceUs, so a first byte does not renew the grace, and leaves an answered entry as it
    // is.
    if (found != entries_.end() && found->standing == Standing::Silent) {
        found->standing = Standing::Heard;
    }
}

void HeadSlots::answered(std::uint64_t id, std::int64_t nowUs) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [id](const Entry& entry) { return entry.id == id; });
    if (found == entries_.end()) {
        return;
    }
    // Taken out and appended again because its grace starts anew; changed in place, it would break
    // the order by time.
    Entry entry = std::move(*found);
    entries_.erase(found);
    entry.standing = Standing::Answered;
    entry.sinceUs = nowUs;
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
