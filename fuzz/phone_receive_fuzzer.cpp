// Feeds arbitrary text to the phone link in arbitrary pieces. However the text is cut, the
// link must end with the key state that the last complete, not overlong line gives.
#include <phone/phone_link.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

struct KeyState {
    char key = 0;
    bool pressed = false;
};

// The same rules, written byte by byte.
KeyState expected(std::string_view text) {
    KeyState state;
    std::string line;
    bool overlong = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!overlong && !line.empty()) {
                if (line.rfind("+CKEV:", 0) == 0)
                    state = {line.size() > 7 ? line[7] : '\0', line.back() == '1'};
                else
                    state = {};
            }
            line.clear();
            overlong = false;
        } else if (!overlong) {
            line += c;
            if (line.size() > phone::TPhoneLink::MaxLineLength) {
                line.clear();
                overlong = true;
            }
        }
    }
    return state;
}

void check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first two bytes choose how the rest is cut.
    std::uint32_t cut = data[0] | (data[1] << 8);
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    phone::TPhoneLink pieces{nullptr};
    std::size_t at = 0;
    while (at < text.size()) {
        cut = cut * 1103515245u + 12345u;
        const std::size_t limit = (cut >> 16) & 1 ? 4200 : 17;
        const std::size_t n = 1 + (cut >> 8) % limit;
        pieces.Receive(std::string(text.substr(at, n)));
        at += n;
    }
    phone::TPhoneLink whole{nullptr};
    whole.Receive(std::string(text));

    const KeyState want = expected(text);
    check(pieces.Key == want.key && pieces.Pressed == want.pressed);
    check(whole.Key == want.key && whole.Pressed == want.pressed);
    return 0;
}
