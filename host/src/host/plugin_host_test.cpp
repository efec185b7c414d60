// The host against a plug-in it was not written alongside: ZamDelay from Debian's zam-plugins,
// built with another framework (DPF) against an older CLAP (1.1.1).
//
// Two limits of that build shape what is tested here: it has no state extension (so the
// state round trip is exercised with the probe plug-in instead), and its wrapper ignores a
// transport event placed in the event list, so the transport travels in clap_process.transport,
// where every host puts it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <host/plugin_instance.hpp>

namespace host {
namespace {

using testing::HasSubstr;

constexpr char zam_delay_id[] = "com.zamaudio.ZamDelay";

std::filesystem::path zam_delay_path() { return std::filesystem::path(TARVO_THIRD_PARTY_CLAP_DIR) / "ZamDelay.clap"; }

std::vector<float> sine(std::uint32_t frames, double phase_offset) {
    std::vector<float> samples(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        samples[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * (phase_offset + i) / 48000.0));
    }
    return samples;
}

class ZamDelay : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(zam_delay_path()))
            << zam_delay_path() << " is missing: install the Debian package zam-plugins "
            << "(scripts/install-deps.sh does)";
        auto library = PluginLibrary::load(zam_delay_path());
        ASSERT_TRUE(library.has_value()) << library.error();
        library_ = *library;
        auto instance = PluginInstance::create(library_, zam_delay_id);
        ASSERT_TRUE(instance.has_value()) << instance.error();
        delay_ = std::move(*instance);
    }

    void TearDown() override {
        if (delay_ != nullptr) expect_no_complaints();
    }

    void expect_no_complaints() {
        for (const LogMessage& m : delay_->host().calls().log) {
            EXPECT_LT(m.severity, clap_abi::log_warning) << m.text;
        }
    }

    clap_abi::clap_id param_named(const std::string& name) {
        const auto params = delay_->params();
        for (const ParamInfo& p : *params) {
            if (p.name == name) return p.id;
        }
        ADD_FAILURE() << "ZamDelay has no parameter '" << name << "'";
        return clap_abi::invalid_id;
    }

    // One block of a 440 Hz sine; fails unless the plug-in wrote every output frame with a
    // finite sample (the outputs start as NaN). Returns the input and the output of channel 0.
    struct Block {
        std::vector<float> input;
        std::vector<float> output;
    };
    Block run(std::uint32_t frames, std::span<const Event> events, std::optional<Transport> transport) {
        PortBuffers in(delay_->active_inputs(), frames);
        PortBuffers out(delay_->active_outputs(), frames);
        in.channel(0, 0) = sine(frames, static_cast<double>(frames_done_));
        out.fill(std::nanf(""));
        const auto result = delay_->process({frames, in.const_spans(), out.spans(), transport, events});
        frames_done_ += frames;
        EXPECT_TRUE(result.has_value()) << result.error();
        if (!result) return {};
        EXPECT_NE(result->status, clap_abi::process_error);
        for (std::size_t port = 0; port < out.port_count(); ++port) {
            for (std::size_t channel = 0; channel < out.channel_count(port); ++channel) {
                const auto& samples = out.channel(port, channel);
                EXPECT_EQ(samples.size(), frames);
                EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float s) { return std::isfinite(s); }))
                    << "port " << port << " channel " << channel << " of a " << frames << "-frame block";
            }
        }
        return {in.channel(0, 0), out.channel(0, 0)};
    }

    std::shared_ptr<const PluginLibrary> library_;
    std::unique_ptr<PluginInstance> delay_;
    std::uint64_t frames_done_ = 0;
};

TEST_F(ZamDelay, DescribesItselfItsPortsAndItsParametersSanely) {
    const auto descriptors = library_->descriptors();
    ASSERT_TRUE(descriptors.has_value()) << descriptors.error();
    ASSERT_EQ(descriptors->size(), 1u);
    const PluginDescriptor& d = delay_->descriptor();
    EXPECT_EQ(d.id, zam_delay_id);
    EXPECT_EQ(d.name, "ZamDelay");
    EXPECT_FALSE(d.vendor.empty());
    EXPECT_THAT(d.features, testing::Contains(std::string(clap_abi::feature_audio_effect)));
    EXPECT_TRUE(clap_abi::version_is_compatible(d.clap_version));

    for (bool is_input : {true, false}) {
        SCOPED_TRACE(is_input ? "inputs" : "outputs");
        const auto ports = delay_->audio_ports(is_input);
        ASSERT_TRUE(ports.has_value()) << ports.error();
        ASSERT_FALSE(ports->empty());
        EXPECT_EQ(std::count_if(ports->begin(), ports->end(), [](const AudioPortInfo& p) { return p.is_main(); }), 1);
        for (const AudioPortInfo& p : *ports) {
            EXPECT_FALSE(p.name.empty());
            EXPECT_GT(p.channel_count, 0u);
        }
    }

    const auto params = delay_->params();
    ASSERT_TRUE(params.has_value()) << params.error();
    ASSERT_FALSE(params->empty());
    for (const ParamInfo& p : *params) {
        SCOPED_TRACE(p.name);
        EXPECT_FALSE(p.name.empty());
        EXPECT_LT(p.min_value, p.max_value);
        EXPECT_GE(p.default_value, p.min_value);
        EXPECT_LE(p.default_value, p.max_value);
        const auto value = delay_->param_value(p.id);
        ASSERT_TRUE(value.has_value()) << value.error();
        EXPECT_GE(*value, p.min_value);
        EXPECT_LE(*value, p.max_value);

        const auto text = delay_->value_to_text(p.id, *value);
        ASSERT_TRUE(text.has_value()) << text.error();
        EXPECT_FALSE(text->empty());
        if ((p.flags & clap_abi::param_is_readonly) == 0) {
            const auto parsed = delay_->text_to_value(p.id, *text);
            ASSERT_TRUE(parsed.has_value()) << parsed.error();
            EXPECT_NEAR(*parsed, *value, 1e-6 * std::max(1.0, std::abs(*value))) << *text;
        }
    }

    // This build has no state extension; the host must say so rather than fail obscurely.
    EXPECT_THAT(delay_->save_state().error(), HasSubstr("'clap.state'"));
}

TEST_F(ZamDelay, ProcessesBlocksOfAnyAllowedLengthAt48kHz) {
    ASSERT_TRUE(delay_->activate(48000.0, 1, 512).has_value());
    ASSERT_TRUE(delay_->start_processing().has_value());
    for (std::uint32_t frames : {512u, 256u, 1u, 333u, 512u}) {
        SCOPED_TRACE(frames);
        run(frames, {}, Transport{});
    }
}

// "Delaytime" is a read-only output parameter through which ZamDelay reports the delay it
// uses; with "Sync BPM" on that is one beat at the host's tempo, so it shows whether the
// transport and the parameter event both reached the plug-in.
TEST_F(ZamDelay, FollowsTheTransportTempoOnceASyncParameterEventSwitchesItOn) {
    const clap_abi::clap_id sync = param_named("Sync BPM");
    const clap_abi::clap_id delay_time = param_named("Delaytime");
    ASSERT_TRUE(delay_->activate(48000.0, 1, 512).has_value());
    ASSERT_TRUE(delay_->start_processing().has_value());

    run(512, {}, Transport{.tempo = 90.0});
    const double unsynced = *delay_->param_value(delay_time);
    EXPECT_NEAR(unsynced, *delay_->param_value(param_named("Time")), 1e-6);

    struct Step {
        double tempo;
        double beat_ms;
    };
    const std::vector<Event> sync_on = {make_param_value_event(0, sync, 1.0)};
    bool first = true;
    for (const Step step : {Step{90.0, 60000.0 / 90.0}, Step{150.0, 400.0}}) {
        SCOPED_TRACE(step.tempo);
        Transport transport{.tempo = step.tempo, .song_pos_beats = 4.0, .song_pos_seconds = 2.0};
        run(512, first ? std::span<const Event>(sync_on) : std::span<const Event>(), transport);
        first = false;
        EXPECT_EQ(delay_->param_value(sync), 1.0);
        EXPECT_NEAR(*delay_->param_value(delay_time), step.beat_ms, 0.01);
    }
}

TEST_F(ZamDelay, ADryWetEventOfZeroPassesTheInputThroughUnchanged) {
    const clap_abi::clap_id dry_wet = param_named("Dry/Wet");
    ASSERT_TRUE(delay_->activate(48000.0, 1, 512).has_value());
    ASSERT_TRUE(delay_->start_processing().has_value());

    const Block wet = run(512, {}, std::nullopt);  // default mix: input and echo blended
    EXPECT_GT(std::abs(wet.output[100] - wet.input[100]), 1e-3);

    const std::vector<Event> dry = {make_param_value_event(0, dry_wet, 0.0)};
    for (int block = 0; block < 3; ++block) {
        const Block b = run(512, block == 0 ? std::span<const Event>(dry) : std::span<const Event>(), std::nullopt);
        for (std::size_t i = 0; i < b.output.size(); ++i) {
            ASSERT_NEAR(b.output[i], b.input[i], 1e-6) << "block " << block << " frame " << i;
        }
    }
    EXPECT_EQ(delay_->param_value(dry_wet), 0.0);
}

TEST_F(ZamDelay, SurvivesADeactivateReactivateCycleAndTearsDownWhileProcessing) {
    ASSERT_TRUE(delay_->activate(48000.0, 1, 512).has_value());
    ASSERT_TRUE(delay_->start_processing().has_value());
    run(256, {}, Transport{});
    delay_->deactivate();
    EXPECT_FALSE(delay_->is_active());

    ASSERT_TRUE(delay_->activate(44100.0, 64, 1024).has_value());
    ASSERT_TRUE(delay_->start_processing().has_value());
    ASSERT_TRUE(delay_->reset().has_value());
    run(1024, {}, Transport{});
    expect_no_complaints();
    // The destructor stops processing, deactivates and destroys; the library unloads last.
    delay_.reset();
    library_.reset();
}

}  // namespace
}  // namespace host
