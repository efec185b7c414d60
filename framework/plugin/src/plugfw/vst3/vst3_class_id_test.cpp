// Class ids are stored in users' projects: once shipped, a plug-in's may never change. These
// pin the four words of the framework's test plug-in's and of Tarvo's, the same on every
// platform, and their bytes as laid out on Linux.
#include "vst3_class_id.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace {

struct PinnedId {
    std::string_view plugin_id;
    std::array<std::uint32_t, 4> words;
    std::array<std::uint8_t, 16> linux_bytes;
};

std::array<std::uint8_t, 16> bytes_of(const vst3_abi::Uid& uid) {
    std::array<std::uint8_t, 16> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(uid.bytes[i]);
    return out;
}

TEST(Vst3ClassId, IsPinnedForEveryShippedPlugin) {
    const PinnedId pinned[] = {
        {"plugfw.test-plugin",
         {0x8AB17FBF, 0x1E768980, 0xB65BC835, 0xFE409EAD},
         {0x8A, 0xB1, 0x7F, 0xBF, 0x1E, 0x76, 0x89, 0x80, 0xB6, 0x5B, 0xC8, 0x35, 0xFE, 0x40, 0x9E, 0xAD}},
        {"com.github.kelvane.tarvo",
         {0x5262ECDA, 0x2160EC83, 0x2A3E5BD5, 0x55E2F266},
         {0x52, 0x62, 0xEC, 0xDA, 0x21, 0x60, 0xEC, 0x83, 0x2A, 0x3E, 0x5B, 0xD5, 0x55, 0xE2, 0xF2, 0x66}},
    };
    for (const auto& p : pinned) {
        SCOPED_TRACE(p.plugin_id);
        const vst3_abi::Uid id = plugfw::vst3_class_id(p.plugin_id);
        EXPECT_TRUE(id == vst3_abi::make_uid(p.words[0], p.words[1], p.words[2], p.words[3])) << "the words";
        EXPECT_EQ(
            bytes_of(vst3_abi::make_uid(p.words[0], p.words[1], p.words[2], p.words[3], vst3_abi::UidByteOrder::plain)),
            p.linux_bytes);
    }
}

TEST(Vst3ClassId, IsFixedAtCompileTimeAndTellsIdsApart) {
    static_assert(plugfw::vst3_class_id("a") == plugfw::vst3_class_id("a"));
    static_assert(!(plugfw::vst3_class_id("a") == plugfw::vst3_class_id("b")));
    // The two halves come from different offsets, so they differ even for the empty id.
    const auto empty = bytes_of(plugfw::vst3_class_id(""));
    EXPECT_FALSE(std::equal(empty.begin(), empty.begin() + 8, empty.begin() + 8));
}

}  // namespace
