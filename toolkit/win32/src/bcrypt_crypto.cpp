#include <toolkit/crypto.h>

#include <windows.h>
// BCrypt's header takes its types from <windows.h>.
#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace toolkit {

namespace {

[[noreturn]] void hmacFailed() {
    std::fputs("deskcar: the system's HMAC-SHA256 failed\n", stderr);
    std::abort();
}

[[noreturn]] void sha1Failed() {
    std::fputs("deskcar: the system's SHA-1 failed\n", stderr);
    std::abort();
}

// BCrypt, loaded at its first use rather than with the program: only the keypad page needs
// it, and under Wine loading it loads GnuTLS and its libraries too (about 2 MB, and their
// start-up). From the system folder only, so that no DLL of that name beside the program or
// in the working folder stands in for it.
struct Bcrypt {
    decltype(&BCryptOpenAlgorithmProvider) openAlgorithmProvider = nullptr;
    decltype(&BCryptCreateHash) createHash = nullptr;
    decltype(&BCryptHashData) hashData = nullptr;
    decltype(&BCryptFinishHash) finishHash = nullptr;
    decltype(&BCryptDestroyHash) destroyHash = nullptr;
    decltype(&BCryptGenRandom) genRandom = nullptr;

    bool loaded() const {
        return openAlgorithmProvider != nullptr && createHash != nullptr && hashData != nullptr &&
               finishHash != nullptr && destroyHash != nullptr && genRandom != nullptr;
    }
};

template <typename Function> void find(HMODULE module, const char* name, Function& function) {
    // The cast through a generic function pointer is how GetProcAddress's result is typed.
    function =
        reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

const Bcrypt& bcrypt() {
    static const Bcrypt loaded = [] {
        Bcrypt functions;
        HMODULE module = LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr)
            return functions;
        find(module, "BCryptOpenAlgorithmProvider", functions.openAlgorithmProvider);
        find(module, "BCryptCreateHash", functions.createHash);
        find(module, "BCryptHashData", functions.hashData);
        find(module, "BCryptFinishHash", functions.finishHash);
        find(module, "BCryptDestroyHash", functions.destroyHash);
        find(module, "BCryptGenRandom", functions.genRandom);
        return functions;
    }();
    return loaded;
}

// Opened once: the provider is the costly part, and it is safe to keep for the process.
BCRYPT_ALG_HANDLE hmacProvider() {
    static BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        if (!bcrypt().loaded() ||
            !BCRYPT_SUCCESS(bcrypt().openAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM,
                                                           nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
            hmacFailed();
        }
        return opened;
    }();
    return provider;
}

BCRYPT_ALG_HANDLE sha1Provider() {
    static BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        if (!bcrypt().loaded() || !BCRYPT_SUCCESS(bcrypt().openAlgorithmProvider(
                                      &opened, BCRYPT_SHA1_ALGORITHM, nullptr, 0))) {
            sha1Failed();
        }
        return opened;
    }();
    return provider;
}

PUCHAR bytesOf(std::string_view text) {
    // BCrypt reads these and never writes them; its signatures just lack the const.
    return reinterpret_cast<PUCHAR>(const_cast<char*>(text.data()));
}

} // namespace

std::array<std::uint8_t, 32> hmacSha256(std::string_view key, std::string_view message) {
    if (key.size() > ULONG_MAX || message.size() > ULONG_MAX) {
        hmacFailed();
    }
    std::array<std::uint8_t, 32> mac{};
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!BCRYPT_SUCCESS(bcrypt().createHash(hmacProvider(), &hash, nullptr, 0, bytesOf(key),
                                            static_cast<ULONG>(key.size()), 0))) {
        hmacFailed();
    }
    const bool done =
        BCRYPT_SUCCESS(
            bcrypt().hashData(hash, bytesOf(message), static_cast<ULONG>(message.size()), 0)) &&
        BCRYPT_SUCCESS(bcrypt().finishHash(hash, mac.data(), static_cast<ULONG>(mac.size()), 0));
    bcrypt().destroyHash(hash);
    if (!done) {
        hmacFailed();
    }
    return mac;
}

std::array<std::uint8_t, 20> sha1(std::string_view message) {
    if (message.size() > ULONG_MAX) {
        sha1Failed();
    }
    std::array<std::uint8_t, 20> digest{};
    // Created, fed and finished rather than BCryptHash, which Windows gained only with 10.
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!BCRYPT_SUCCESS(bcrypt().createHash(sha1Provider(), &hash, nullptr, 0, nullptr, 0, 0))) {
        sha1Failed();
    }
    const bool done = BCRYPT_SUCCESS(bcrypt().hashData(hash, bytesOf(message),
                                                       static_cast<ULONG>(message.size()), 0)) &&
                      BCRYPT_SUCCESS(bcrypt().finishHash(hash, digest.data(),
                                                         static_cast<ULONG>(digest.size()), 0));
    bcrypt().destroyHash(hash);
    if (!done) {
        sha1Failed();
    }
    return digest;
}

bool randomBytes(std::span<std::uint8_t> out) {
    if (!bcrypt().loaded())
        return false;
    while (!out.empty()) {
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size(), ULONG_MAX));
        if (!BCRYPT_SUCCESS(
                bcrypt().genRandom(nullptr, out.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            return false;
        }
        out = out.subspan(chunk);
    }
    return true;
}

} // namespace toolkit
