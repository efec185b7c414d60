// How hosts see Tarvo: descriptor, port layouts and the note input.
#include <tarvo/shell/tarvo_plugin.hpp>

#include <tarvo/ui/tarvo_editor.hpp>

#include <plugfw/definition.hpp>
#include <plugfw/gui/platform_gui_host.hpp>

namespace {

using namespace clap_abi;

// The feature list ends with nullptr because CLAP reads it as a null-terminated array.
constexpr const char* FEATURES[] = {"audio-effect", "chorus", "stereo", "mono", nullptr};

const clap_plugin_descriptor_t DESCRIPTOR{
    .clap_version = clap_abi::version,
    .id = tarvo::PLUGIN_ID,
    .name = "Tarvo",
    .vendor = "Kelvane",
    .url = "",
    .manual_url = nullptr,
    .support_url = nullptr,
    .version = TARVO_VERSION,  // the project version, from CMake
    .description = "Adds a detuned copy whose beating stays on the tempo grid on every note",
    .features = FEATURES,
};

// Ids 0 and 1 are the two layouts a host may pick. With Mono, process feeds silence to the
// engine's right input and writes no right output.
constexpr plugfw::AudioLayout LAYOUTS[] = {
    {.id = 0, .name = "Stereo", .channels = 2},
    {.id = 1, .name = "Mono", .channels = 1},
};

const plugfw::PluginDefinition DEFINITION{
    .descriptor = &DESCRIPTOR,
    .layouts = LAYOUTS,
    .note_input_name = "Note Input",
    .create =
        [] {
            // The editor gets the plug-in's own parameter set and status queue, so both read the
            // same state the process bridge writes.
            auto plugin = std::make_unique<tarvo::TarvoPlugin>();
            plugin->attach_editor(
                std::make_unique<tarvo::TarvoEditor>(plugin->shared_params(), plugin->status_queue()));
            // Upcast only after attach_editor, while the concrete TarvoPlugin is still at hand.
            return std::unique_ptr<plugfw::Plugin>(std::move(plugin));
        },
    .create_gui_host = plugfw::gui::create_platform_gui_host,
    .vst3_subcategories = "Fx|Modulation",
};

}  // namespace

// The framework's single entry point; it returns the static definition, which lives for the whole
// program.
const plugfw::PluginDefinition& plugfw::plugin_definition() { return DEFINITION; }
