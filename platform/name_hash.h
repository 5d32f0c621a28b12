#pragma once
// The hash of a case-folded name in every table of names that others can choose (a document's
// sections and keys, the names in a folder): keyed, the key drawn at random once per process, so
// that names anyone may send or plant cannot be chosen to meet in one slot and make every
// look-up read them all, as they can under the library's unseeded std::hash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel::platform::detail {

std::uint64_t NameHash(std::string_view folded);

struct NameHasher {
    std::size_t operator()(const std::string& folded) const {
        return static_cast<std::size_t>(NameHash(folded));
    }
};

}  // namespace zel::platform::detail
