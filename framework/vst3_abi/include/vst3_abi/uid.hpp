#pragma once

#include <cstddef>
#include <cstdint>

#include <vst3_abi/platform.hpp>
#include <vst3_abi/types.hpp>

namespace vst3_abi {

// Sixteen bytes naming an interface or a class, as the ABI stores and passes them: a method
// taking `const TUID` receives a pointer to the first byte.
using TUID = char8[16];

// How the four 32-bit words an id is written as become its sixteen bytes. COM stores the first
// word and the two halves of the second little-endian (a GUID's Data1, Data2 and Data3), the
// rest as written; the other platforms store every word as written, most significant byte first.
enum class UidByteOrder { com, plain };

inline constexpr UidByteOrder native_uid_byte_order = VST3_ABI_COM_COMPATIBLE ? UidByteOrder::com : UidByteOrder::plain;

// An id as a value: built at compile time, compared, and copied into the ABI's buffers.
struct Uid {
    TUID bytes;

    friend constexpr bool operator==(const Uid&, const Uid&) = default;

    // Ids arrive from the other side as bare bytes (a TUID or an FIDString); null matches nothing.
    constexpr bool matches(const char8* other) const noexcept {
        if (other == nullptr) return false;
        for (std::size_t i = 0; i < sizeof(TUID); ++i) {
            if (bytes[i] != other[i]) return false;
        }
        return true;
    }

    // For the methods that hand an id out (IComponent::getControllerClassId, PClassInfo::cid).
    constexpr void copy_to(char8* out) const noexcept {
        for (std::size_t i = 0; i < sizeof(TUID); ++i) out[i] = bytes[i];
    }
};

// The id written as four words (the published form: 0xE831FF31, 0xF2D54301, ...), in the byte
// order of the platform being built for unless told otherwise.
constexpr Uid make_uid(std::uint32_t l1, std::uint32_t l2, std::uint32_t l3, std::uint32_t l4,
                       UidByteOrder order = native_uid_byte_order) noexcept {
    const auto byte = [](std::uint32_t word, int shift) { return static_cast<char8>((word >> shift) & 0xFFu); };
    Uid uid{};
    if (order == UidByteOrder::com) {
        const char8 head[8] = {byte(l1, 0),  byte(l1, 8),  byte(l1, 16), byte(l1, 24),
                               byte(l2, 16), byte(l2, 24), byte(l2, 0),  byte(l2, 8)};
        for (std::size_t i = 0; i < 8; ++i) uid.bytes[i] = head[i];
    } else {
        const char8 head[8] = {byte(l1, 24), byte(l1, 16), byte(l1, 8), byte(l1, 0),
                               byte(l2, 24), byte(l2, 16), byte(l2, 8), byte(l2, 0)};
        for (std::size_t i = 0; i < 8; ++i) uid.bytes[i] = head[i];
    }
    const char8 tail[8] = {byte(l3, 24), byte(l3, 16), byte(l3, 8), byte(l3, 0),
                           byte(l4, 24), byte(l4, 16), byte(l4, 8), byte(l4, 0)};
    for (std::size_t i = 0; i < 8; ++i) uid.bytes[8 + i] = tail[i];
    return uid;
}

}  // namespace vst3_abi
