#include "platform/name_hash.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <random>

namespace zel::platform::detail {
namespace {

// Drawn when the program starts, so that nobody outside can choose names that meet in a table.
const unsigned char* NameKey() {
    static const auto key = [] {
        std::array<unsigned char, crypto_shorthash_KEYBYTES> k{};
        if (sodium_init() >= 0) {
            crypto_shorthash_keygen(k.data());
        } else {
            std::random_device random;
            for (unsigned char& b : k) b = static_cast<unsigned char>(random());
        }
        return k;
    }();
    return key.data();
}

}  // namespace

std::uint64_t NameHash(std::string_view folded) {
    unsigned char out[crypto_shorthash_BYTES];
    crypto_shorthash(out, reinterpret_cast<const unsigned char*>(folded.data()), folded.size(),
                     NameKey());
    std::uint64_t hash = 0;
    std::memcpy(&hash, out, sizeof hash);
    return hash;
}

}  // namespace zel::platform::detail
