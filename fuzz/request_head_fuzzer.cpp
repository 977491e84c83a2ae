// A connection's first bytes, cut three ways, read as the keypad server reads a request head:
// everything that has come, up to one byte over the bound, parsed again after each read until
// the head is whole or malformed. The head, its length and the guard's verdict must not depend
// on the cut; a whole head ends at its first blank line within the bound and, written out
// again, reads back the same. With its first byte odd, the input is instead a run of
// connections taking and giving back head places, which must never hold more than their
// bounds nor evict anything but a connection still waiting.
#include "lib/pieces.h"

#include <phone_tool/ascii_case.h>
#include <phone_web/head_slots.h>
#include <phone_web/request_guard.h>
#include <phone_web/request_head.h>

#include <algorithm>
#include <deque>
#include <string>

namespace {

using phone_web::HeadSlots;
using phone_web::RequestGuard;
using phone_web::RequestHead;

constexpr std::string_view authority = "127.0.0.1:8080";

struct Judged {
    RequestHead::Status status = RequestHead::Status::Incomplete;
    std::size_t length = 0;
    std::string method, target, version;
    std::vector<std::pair<std::string, std::string>> fields;
    RequestGuard::Verdict verdict = RequestGuard::Verdict::Forbidden;
    friend bool operator==(const Judged&, const Judged&) = default;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string writtenOut(const RequestHead& head) {
    std::string text = head.method + " " + head.target + " " + head.version + "\r\n";
    for (const auto& [name, value] : head.fields) {
        text += name + ": " + value + "\r\n";
    }
    return text + "\r\n";
}

void checkWhole(const RequestHead::Parsed& parsed, std::string_view bytes) {
    fuzz::check(parsed.length <= RequestHead::maxBytes && parsed.length <= bytes.size(),
                "a head is within the bound and what has come");
    fuzz::check(bytes.substr(0, parsed.length).find("\r\n\r\n") == parsed.length - 4,
                "a head ends at its first blank line");
    const RequestHead& head = parsed.head;
    fuzz::check(head.version == "HTTP/1.1" || head.version == "HTTP/1.0", "an HTTP/1.x version");
    for (const auto& [name, value] : head.fields) {
        fuzz::check(!name.empty() && phone_tool::asciiLowered(name) == name &&
                        name.find_first_of(": \t\r\n") == std::string::npos,
                    "a field name is a lower-case token");
        fuzz::check(value.find_first_of("\r\n") == std::string::npos &&
                        (value.empty() || (!isBlank(value.front()) && !isBlank(value.back()))),
                    "a field value is one line without its surrounding blanks");
    }
    const std::string again = writtenOut(head);
    if (again.size() <= RequestHead::maxBytes) {
        const RequestHead::Parsed reread = RequestHead::parse(again);
        fuzz::check(reread.status == RequestHead::Status::Complete &&
                        reread.length == again.size() && reread.head.method == head.method &&
                        reread.head.target == head.target && reread.head.version == head.version &&
                        reread.head.fields == head.fields,
                    "a head written out reads back the same");
    }
}

Judged readHead(const std::vector<std::string_view>& reads) {
    std::string buffered;
    Judged judged;
    for (std::string_view read : reads) {
        buffered += read;
        const std::string_view peeked =
            std::string_view(buffered).substr(0, RequestHead::maxBytes + 1);
        RequestHead::Parsed parsed = RequestHead::parse(peeked);
        if (parsed.status == RequestHead::Status::Incomplete) {
            fuzz::check(peeked.size() < RequestHead::maxBytes &&
                            peeked.find("\r\n\r\n") == std::string_view::npos,
                        "a head is incomplete only while it may still end within the bound");
            continue;
        }
        judged.status = parsed.status;
        if (parsed.status == RequestHead::Status::Malformed) {
            return judged;
        }
        checkWhole(parsed, peeked);
        judged.length = parsed.length;
        judged.verdict = RequestGuard::judge(parsed.head, authority);
        if (judged.verdict == RequestGuard::Verdict::Page ||
            judged.verdict == RequestGuard::Verdict::Keys) {
            const std::optional<std::string> host = parsed.head.field("host");
            fuzz::check(parsed.head.method == "GET" && host &&
                            phone_tool::equalsIgnoringAsciiCase(*host, authority),
                        "only a GET to this very address is served");
        }
        judged.method = std::move(parsed.head.method);
        judged.target = std::move(parsed.head.target);
        judged.version = std::move(parsed.head.version);
        judged.fields = std::move(parsed.head.fields);
        return judged;
    }
    return judged;
}

// The places as their header tells them: when an address holds all its places, one of its
// own makes way, else when all places are held, any: of those past their grace, the oldest
// that has sent nothing, else the oldest that has sent bytes; else, only once the very most
// are held, the oldest that has sent bytes, else the oldest that has sent nothing, whatever
// their age.
struct Waiting {
    std::uint64_t id;
    std::string address;
    std::int64_t sinceUs;
    bool heard = false;
};

std::optional<std::uint64_t> victimAmong(const std::deque<Waiting>& waiting,
                                         const std::string& address, std::size_t perAddress,
                                         std::size_t total, std::size_t ceiling,
                                         std::int64_t nowUs) {
    const auto own = static_cast<std::size_t>(std::count_if(
        waiting.begin(), waiting.end(), [&](const Waiting& w) { return w.address == address; }));
    if (own < perAddress && waiting.size() < total) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> heardPast, heardAny, silentAny;
    for (const Waiting& w : waiting) {
        if (own >= perAddress && w.address != address) {
            continue;
        }
        const bool past = nowUs - w.sinceUs >= HeadSlots::silentGraceUs;
        if (!w.heard && past) {
            return w.id;
        }
        if (w.heard && past && !heardPast) {
            heardPast = w.id;
        }
        std::optional<std::uint64_t>& any = w.heard ? heardAny : silentAny;
        any = any ? any : w.id;
    }
    if (heardPast) {
        return heardPast;
    }
    if (waiting.size() < ceiling) {
        return std::nullopt;
    }
    return heardAny ? heardAny : silentAny;
}

void takeAndRelease(fuzz::Reader& input) {
    const std::size_t perAddress = 1 + input.byte() % 6;
    const std::size_t total = 1 + input.byte() % 12;
    const std::size_t ceiling = total + input.byte() % 8;
    HeadSlots slots(perAddress, total, ceiling);
    std::deque<Waiting> waiting;
    std::uint64_t nextId = 1;
    std::int64_t nowUs = 0;
    while (!input.empty()) {
        const std::uint8_t op = input.byte();
        const std::size_t pick = waiting.empty() ? 0 : (op >> 2) % waiting.size();
        switch (op & 3) {
        case 0: {
            const std::string address = "127.0.0." + std::to_string(2 + (op >> 2) % 5);
            const std::optional<std::uint64_t> victim =
                victimAmong(waiting, address, perAddress, total, ceiling, nowUs);
            fuzz::check(slots.victimFor(address, nowUs) == victim,
                        "past their grace the oldest silent one, else the oldest heard; at the "
                        "very most, the oldest heard, else the oldest silent one");
            const std::uint64_t id = nextId++;
            fuzz::check(slots.take(id, address, nowUs) == victim,
                        "the one told is the one that goes");
            if (victim) {
                std::erase_if(waiting, [&](const Waiting& w) { return w.id == *victim; });
            }
            waiting.push_back({id, address, nowUs});
            break;
        }
        case 1:
            // Up to a little more than a grace at once.
            nowUs += (op >> 2) * (HeadSlots::silentGraceUs / 50);
            break;
        case 2:
            if (!waiting.empty()) {
                slots.heard(waiting[pick].id);
                waiting[pick].heard = true;
            }
            break;
        default:
            if (!waiting.empty()) {
                slots.release(waiting[pick].id);
                waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(pick));
            } else {
                // A connection that never held a place goes: nothing changes.
                slots.release(nextId + op);
            }
            break;
        }
        fuzz::check(slots.size() == waiting.size() && slots.size() <= ceiling,
                    "the places hold the waiting connections, within the very most");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader input(data, size);
    if (input.byte() & 1) {
        takeAndRelease(input);
        return 0;
    }
    const std::uint16_t seed = input.u16();
    fuzz::sameHoweverCut(input.rest(), seed, readHead);
    return 0;
}
