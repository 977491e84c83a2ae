/*
 * Computes message digests through Qt's hash classes and fills buffers with random bytes; the
 * functions share no state, and a digest of the wrong length ends the process instead of reaching
 * the caller.
 */
#include <toolkit/crypto.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace toolkit {

// Qt takes the message first and the key second, the reverse of this function's order; swapped,
// they would still compile.
std::array<std::uint8_t, 32> hmacSha256(std::string_view key, std::string_view message) {
    // Views, not copies: the key is the keypad's secret.
    const QByteArray mac = QMessageAuthenticationCode::hash(
        QByteArray::fromRawData(message.data(), static_cast<qsizetype>(message.size())),
        QByteArray::fromRawData(key.data(), static_cast<qsizetype>(key.size())),
        QCryptographicHash::Sha256);
    std::array<std::uint8_t, 32> out{};
    // The copy below writes as many bytes as the digest has: a longer one would overrun the array,
    // a shorter one leave zeros at its end.
    if (mac.size() != static_cast<qsizetype>(out.size())) {
        std::fputs("deskcar: the system's HMAC-SHA256 failed\n", stderr);
        std::abort();
    }
    std::copy(mac.begin(), mac.end(), out.begin());
    return out;
}

std::array<std::uint8_t, 20> sha1(std::string_view message) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(message.data(), static_cast<qsizetype>(message.size())),
        QCryptographicHash::Sha1);
    std::array<std::uint8_t, 20> out{};
    if (digest.size() != static_cast<qsizetype>(out.size())) {
        std::fputs("deskcar: the system's SHA-1 failed\n", stderr);
        std::abort();
    }
    std::copy(digest.begin(), digest.end(), out.begin());
    return out;
}

bool randomBytes(std::span<std::uint8_t> out) {
    // The system's source (getrandom, or the OS's own): never a seeded generator.
    QRandomGenerator* system = QRandomGenerator::system();
    // Each word gives up to four bytes, lowest first: a 6-byte span takes four from the first and
    // two from the second, whose upper half is dropped.
    while (!out.empty()) {
        const quint32 word = system->generate();
        const std::size_t n = std::min<std::size_t>(out.size(), sizeof word);
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = static_cast<std::uint8_t>(word >> (8 * i));
        }
        out = out.subspan(n);
    }
    return true;
}

} // namespace toolkit
