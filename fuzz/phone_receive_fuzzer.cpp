// Feeds arbitrary text to the phone session in arbitrary pieces. However the text is cut, the
// session must queue the reports that the complete, not overlong, well-formed lines give, in
// order, and end with the last of them as its key state.
#include <phone/session.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

bool isKey(std::string_view field) {
    if (field.size() == 1)
        return (field[0] > ' ' && field[0] < 0x7f) || field[0] == 27;
    if (field.size() == 2)
        return (field[0] == 27 && field[1] == 0x14) ||
               (field[0] == ':' && field[1] > ' ' && field[1] < 0x7f);
    return false;
}

// The same rules, written byte by byte.
std::vector<phone::KeyReport> expected(std::string_view text) {
    std::vector<phone::KeyReport> reports;
    std::string line;
    bool overlong = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            const std::string prefix = "+CKEV: ";
            if (!overlong && line.size() >= prefix.size() + 3 && line.rfind(prefix, 0) == 0 &&
                line[line.size() - 2] == ',' && (line.back() == '0' || line.back() == '1') &&
                isKey(
                    std::string_view(line).substr(prefix.size(), line.size() - prefix.size() - 2)))
                reports.push_back({line[prefix.size()], line.back() == '1'});
            line.clear();
            overlong = false;
        } else if (!overlong) {
            line += c;
            if (line.size() > phone::Session::MaxLineLength) {
                line.clear();
                overlong = true;
            }
        }
    }
    return reports;
}

void matches(phone::Session& session, const std::vector<phone::KeyReport>& want) {
    const phone::KeyReport last = want.empty() ? phone::KeyReport{} : want.back();
    check(session.last() == last);
    std::vector<phone::KeyReport> newest(
        want.end() - static_cast<long>(std::min(want.size(), phone::Session::MaxPendingReports)),
        want.end());
    check(session.takeReports() == newest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first two bytes choose how the rest is cut.
    std::uint32_t cut = data[0] | (data[1] << 8);
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    phone::Session pieces;
    pieces.start(0);
    std::size_t at = 0;
    while (at < text.size()) {
        cut = cut * 1103515245u + 12345u;
        const std::size_t limit = (cut >> 16) & 1 ? 4200 : 17;
        const std::size_t n = 1 + (cut >> 8) % limit;
        pieces.receive(text.substr(at, n));
        at += n;
    }
    phone::Session whole;
    whole.start(0);
    whole.receive(text);

    const std::vector<phone::KeyReport> want = expected(text);
    matches(pieces, want);
    matches(whole, want);
    return 0;
}
