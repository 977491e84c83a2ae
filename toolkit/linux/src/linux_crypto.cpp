/*
 * Computes MACs and digests through OpenSSL's one-shot calls and draws random bytes from the
 * kernel; the functions share no state, so they may be called in any order.
 */
#include <toolkit/crypto.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace toolkit {

std::array<std::uint8_t, 32> hmacSha256(std::string_view key, std::string_view message) {
    std::array<std::uint8_t, 32> mac{};
    unsigned length = 0;
    // HMAC's key may be empty; OpenSSL wants a non-null pointer for it all the same.
    static constexpr unsigned char none = 0;
    const void* keyBytes = key.empty() ? &none : static_cast<const void*>(key.data());
    // The call hands back the MAC's length, and one other than 32 counts as failure just as a null
    // result does.
    if (HMAC(EVP_sha256(), keyBytes, static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac.data(),
             &length) == nullptr ||
        length != mac.size()) {
        std::fputs("deskcar: the system's HMAC-SHA256 failed\n", stderr);
        std::abort();
    }
    return mac;
}

std::array<std::uint8_t, 20> sha1(std::string_view message) {
    std::array<std::uint8_t, 20> digest{};
    unsigned length = 0;
    // EVP_Digest returns 1 on success; the null engine selects OpenSSL's default implementation.
    if (EVP_Digest(message.data(), message.size(), digest.data(), &length, EVP_sha1(), nullptr) !=
            1 ||
        length != digest.size()) {
        std::fputs("deskcar: the system's SHA-1 failed\n", stderr);
        std::abort();
    }
    return digest;
}

bool randomBytes(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked: if 300 are wanted and 256 come, the next turn
    // asks for 44 at offset 256. An empty span succeeds without a call.
    while (filled < out.size()) {
        // Blocks only until the kernel's pool is first initialised, never afterwards.
        ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
        // A signal came before any byte was written, so the same range is asked for again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // On failure the first `filled` bytes of `out` have already been overwritten.
        if (n <= 0) {
            return false;
        }
        filled += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace toolkit
