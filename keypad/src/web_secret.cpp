#include <phone_web/web_secret.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace phone_web {

WebSecret WebSecret::generate() {
    std::array<unsigned char, bytes> random{};
    std::size_t filled = 0;
    while (filled < random.size()) {
        // Blocks only until the kernel's pool is first initialised, never afterwards.
        ssize_t n = ::getrandom(random.data() + filled, random.size() - filled, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw std::runtime_error("the system's random source failed");
        }
        filled += static_cast<std::size_t>(n);
    }
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    unsigned buffer = 0;
    int held = 0;
    for (unsigned char b : random) {
        buffer = (buffer << 8) | b;
        held += 8;
        while (held >= 6) {
            held -= 6;
            text.push_back(alphabet[(buffer >> held) & 0x3f]);
        }
    }
    if (held > 0) {
        text.push_back(alphabet[(buffer << (6 - held)) & 0x3f]);
    }
    return WebSecret(std::move(text));
}

bool WebSecret::matches(std::string_view candidate) const {
    if (candidate.size() != text_.size() || text_.empty()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < text_.size(); ++i) {
        difference |= static_cast<unsigned char>(text_[i] ^ candidate[i]);
    }
    return difference == 0;
}

} // namespace phone_web
