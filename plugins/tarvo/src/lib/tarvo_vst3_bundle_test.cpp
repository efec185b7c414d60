// The Tarvo.vst3 folder users copy into their VST3 folder (the stripped one when the build makes
// it), opened as hosts open it: by the folder, the module looked up where this platform's lies.
// A copy step that misplaces or damages the module fails here, not on a user's machine.
#include <host/vst3_instance.hpp>
#include <host/vst3_module.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include <host/process_block.hpp>

namespace {

TEST(TarvoVst3Bundle, AHostOpensTheFolderAndRunsTarvo) {
    const std::filesystem::path bundle = TARVO_VST3_BUNDLE;
    const auto module = host::Vst3Module::load(bundle);
    ASSERT_TRUE(module.has_value()) << module.error();
    EXPECT_EQ((*module)->binary_path(), std::filesystem::absolute(host::Vst3Module::bundle_binary(bundle)));

    const auto tarvo = (*module)->find_component_class("Tarvo");
    ASSERT_TRUE(tarvo.has_value()) << tarvo.error();
    auto created = host::Vst3Instance::create(*module, tarvo->class_id);
    ASSERT_TRUE(created.has_value()) << created.error();
    host::Vst3Instance& instance = **created;

    constexpr std::uint32_t frames = 512;
    ASSERT_TRUE(instance.activate(48000.0, frames).has_value());
    EXPECT_EQ(instance.latency(), 3224u) << "the lookahead the manual states";
    ASSERT_TRUE(instance.start_processing().has_value());

    // One block, every output sample written (the first 67 ms are the lookahead's silence).
    const auto channels = static_cast<std::size_t>(instance.active_input_channels().at(0));
    std::vector<std::vector<float>> in(channels, std::vector<float>(frames, 0.25f));
    std::vector<std::vector<float>> out(channels, std::vector<float>(frames, NAN));
    host::ProcessBlock block;
    block.frames = frames;
    block.inputs.emplace_back();
    block.outputs.emplace_back();
    for (std::size_t c = 0; c < channels; ++c) {
        block.inputs[0].emplace_back(in[c]);
        block.outputs[0].emplace_back(out[c]);
    }
    const auto result = instance.process(block);
    ASSERT_TRUE(result.has_value()) << result.error();
    for (const auto& channel : out) {
        for (const float sample : channel) ASSERT_TRUE(std::isfinite(sample));
    }
}

}  // namespace
