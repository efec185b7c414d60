// How hosts see Tarvo: descriptor, port layouts and the note input.
#include "tarvo_plugin.hpp"

#include <clapfw/definition.hpp>

namespace {

using namespace clap_abi;

constexpr const char* FEATURES[] = {"audio-effect", "chorus", "stereo", "mono", nullptr};

const clap_plugin_descriptor_t DESCRIPTOR{
    .clap_version = clap_abi::version,
    .id = "com.github.kelvane.tarvo",
    .name = "Tarvo",
    .vendor = "Kelvane",
    .url = "",
    .manual_url = nullptr,
    .support_url = nullptr,
    .version = "0.2.0",
    .description = "Adds a detuned copy whose beating stays on the tempo grid on every note",
    .features = FEATURES,
};

constexpr clapfw::AudioLayout LAYOUTS[] = {
    {.id = 0, .name = "Stereo", .channels = 2},
    {.id = 1, .name = "Mono", .channels = 1},
};

const clapfw::PluginDefinition DEFINITION{
    .descriptor = &DESCRIPTOR,
    .layouts = LAYOUTS,
    .note_input_name = "Note Input",
    .create = [] { return std::unique_ptr<clapfw::Plugin>(new tarvo::TarvoPlugin()); },
};

}  // namespace

const clapfw::PluginDefinition& clapfw::plugin_definition() { return DEFINITION; }
