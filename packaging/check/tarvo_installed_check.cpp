// tarvo_installed_check: Tarvo where a package or an installer put it, loaded the way hosts load
// it, by the project's host library. The packaging tests (scripts/test-packages.sh) run it against
// the Debian package's tree and, under Wine, against what the Windows installer wrote into
// C:\Program Files\Common Files.
//
//   tarvo_installed_check --clap FILE --vst3 BUNDLE [--version-resource FILE]...
//
// Each format must name this build's version, and a bass line through it must come out whole
// (every sample finite) and changed (the detuned copy mixed in), the same in both formats. On
// Windows, --version-resource reads a file's version resource as Explorer's Details tab does
// (the installer's own, the installed plug-in's) and holds it against this build's version.
// Exit status 0 when everything holds, 1 otherwise; each check prints one line.
#include <host/loaded_plugin.hpp>
#include <host/plugin_library.hpp>
#include <host/process_block.hpp>
#include <host/vst3_module.hpp>
#include <tarvo/shell/tarvo_plugin.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr double SAMPLE_RATE = 48000.0;
constexpr std::uint32_t BLOCK = 512;
constexpr std::size_t FRAMES = 96000;

int failures = 0;
// Said with every version check, so that a failing one names what was wanted.
const std::string expecting = " (this build: " TARVO_PROJECT_VERSION ")";

void report(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

// A saw at A1 (55 Hz), the kind of bass Tarvo is made for, the same in both channels.
std::vector<float> bass_line() {
    std::vector<float> saw(FRAMES);
    for (std::size_t i = 0; i < FRAMES; ++i) {
        const double phase = std::fmod(55.0 * static_cast<double>(i) / SAMPLE_RATE, 1.0);
        saw[i] = static_cast<float>(0.4 * (2.0 * phase - 1.0));
    }
    return saw;
}

// The bass line through one instance, in host-sized blocks over a playing 120 BPM transport.
// Empty when the instance refused to run.
std::vector<std::vector<float>> render(host::LoadedPlugin& plugin, const std::vector<float>& input,
                                       std::uint32_t& latency) {
    if (const auto activated = plugin.activate(SAMPLE_RATE, BLOCK); !activated) {
        report(false, "activate: " + activated.error());
        return {};
    }
    const auto reported = plugin.latency();
    latency = reported ? *reported : 0;
    if (const auto started = plugin.start_processing(); !started) {
        report(false, "start processing: " + started.error());
        return {};
    }
    std::vector<std::vector<float>> output(2, std::vector<float>(FRAMES));
    host::Transport transport{.tempo = 120.0};
    for (std::size_t done = 0; done < FRAMES; done += BLOCK) {
        const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(BLOCK, FRAMES - done));
        host::ProcessBlock block;
        block.frames = frames;
        block.inputs = {
            {std::span<const float>(input.data() + done, frames), std::span<const float>(input.data() + done, frames)}};
        block.outputs = {
            {std::span<float>(output[0].data() + done, frames), std::span<float>(output[1].data() + done, frames)}};
        block.transport = transport;
        if (const auto result = plugin.process(block); !result) {
            report(false, "process: " + result.error());
            return {};
        }
        transport.song_pos_beats += frames * transport.tempo / 60.0 / SAMPLE_RATE;
    }
    plugin.stop_processing();
    plugin.deactivate();
    return output;
}

// What the bass line must look like after Tarvo: every sample finite, and past the latency the
// dry line plus a copy that beats against it, so neither silence nor the dry line alone.
void check_sound(std::string_view format, const std::vector<std::vector<float>>& output,
                 const std::vector<float>& input, std::uint32_t latency) {
    const std::string name(format);
    bool finite = true;
    for (const auto& channel : output)
        for (const float sample : channel) finite = finite && std::isfinite(sample);
    report(finite, name + ": every output sample is finite");
    report(latency > 0 && latency < FRAMES / 4, name + ": latency " + std::to_string(latency) + " frames");
    if (!finite || latency == 0 || latency >= FRAMES / 4) return;

    double input_power = 0.0;
    double output_power = 0.0;
    double difference = 0.0;
    for (std::size_t i = latency + 4800; i < FRAMES; ++i) {
        const float dry = input[i - latency];
        input_power += double(dry) * dry;
        output_power += double(output[0][i]) * output[0][i];
        difference = std::max(difference, double(std::fabs(output[0][i] - dry)));
    }
    const double ratio = std::sqrt(output_power / input_power);
    char text[160];
    std::snprintf(text, sizeof text, "%s: level %.2f times the dry line's, at most %.3f from it", name.c_str(), ratio,
                  difference);
    report(ratio > 0.5 && ratio < 3.0 && difference > 0.01, text);
}

std::string path_text(const std::filesystem::path& path) { return path.string(); }

// Tarvo.clap: the one descriptor, Tarvo's id and this build's version, then the sound.
std::vector<std::vector<float>> check_clap(const std::filesystem::path& file, const std::vector<float>& input) {
    const auto library = host::PluginLibrary::load(file);
    if (!library) {
        report(false, "CLAP: load " + path_text(file) + ": " + library.error());
        return {};
    }
    const auto descriptors = (*library)->descriptors();
    if (!descriptors || descriptors->size() != 1) {
        report(false, "CLAP: " + path_text(file) + " offers one plug-in");
        return {};
    }
    const auto& descriptor = descriptors->front();
    report(descriptor.id == tarvo::PLUGIN_ID && descriptor.version == TARVO_PROJECT_VERSION,
           "CLAP: " + path_text(file) + " is " + descriptor.id + " " + descriptor.version + expecting);
    auto plugin = host::LoadedPlugin::open(host::PluginFormat::clap, file, tarvo::PLUGIN_ID);
    if (!plugin) {
        report(false, "CLAP: instance: " + plugin.error());
        return {};
    }
    std::uint32_t latency = 0;
    auto output = render(**plugin, input, latency);
    if (!output.empty()) check_sound("CLAP", output, input, latency);
    return output;
}

// The Tarvo.vst3 folder, opened by the folder: the module for this platform inside it, Tarvo's
// class with this build's version, then the sound.
std::vector<std::vector<float>> check_vst3(const std::filesystem::path& bundle, const std::vector<float>& input) {
    const auto module = host::Vst3Module::load(bundle);
    if (!module) {
        report(false, "VST3: load " + path_text(bundle) + ": " + module.error());
        return {};
    }
    const auto expected_binary = std::filesystem::absolute(host::Vst3Module::bundle_binary(bundle));
    report((*module)->binary_path() == expected_binary, "VST3: module " + path_text((*module)->binary_path()));
    const auto tarvo = (*module)->find_component_class("Tarvo");
    if (!tarvo) {
        report(false, "VST3: " + tarvo.error());
        return {};
    }
    report(tarvo->version == TARVO_PROJECT_VERSION,
           "VST3: " + path_text(bundle) + " is Tarvo " + tarvo->version + expecting);
    auto plugin = host::LoadedPlugin::open(host::PluginFormat::vst3, bundle, "Tarvo");
    if (!plugin) {
        report(false, "VST3: instance: " + plugin.error());
        return {};
    }
    std::uint32_t latency = 0;
    auto output = render(**plugin, input, latency);
    if (!output.empty()) check_sound("VST3", output, input, latency);
    return output;
}

#ifdef _WIN32
// The product version in a file's version resource, as Explorer's Details tab shows it: the
// string of the first language the resource lists.
std::string product_version(const std::filesystem::path& file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return "(no version resource)";
    std::vector<std::uint8_t> data(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return "(unreadable version resource)";
    struct Translation {
        WORD language;
        WORD code_page;
    };
    void* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &translations, &length) ||
        length < sizeof(Translation)) {
        return "(no translation table)";
    }
    const auto* first = static_cast<const Translation*>(translations);
    wchar_t key[96];
    swprintf(key, 96, L"\\StringFileInfo\\%04x%04x\\ProductVersion", first->language, first->code_page);
    void* value = nullptr;
    if (!VerQueryValueW(data.data(), key, &value, &length) || length == 0) return "(no ProductVersion)";
    const auto* wide = static_cast<const wchar_t*>(value);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), bytes, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(bytes) - 1);
    return text;
}
#endif

int usage() {
    std::fprintf(stderr, "usage: tarvo_installed_check --clap FILE --vst3 BUNDLE [--version-resource FILE]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path clap;
    std::filesystem::path vst3;
    std::vector<std::filesystem::path> versioned;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc) return usage();
        const char* value = argv[++i];
        if (option == "--clap") {
            clap = value;
        } else if (option == "--vst3") {
            vst3 = value;
        } else if (option == "--version-resource") {
            versioned.emplace_back(value);
        } else {
            return usage();
        }
    }
    if (clap.empty() || vst3.empty()) return usage();

#ifdef _WIN32
    for (const auto& file : versioned) {
        const std::string version = product_version(file);
        report(version == TARVO_PROJECT_VERSION, "version resource of " + path_text(file) + ": " + version + expecting);
    }
#else
    if (!versioned.empty()) {
        std::fprintf(stderr, "--version-resource reads Windows files' resources; it runs in the Windows build\n");
        return 2;
    }
#endif

    const auto input = bass_line();
    const auto through_clap = check_clap(clap, input);
    const auto through_vst3 = check_vst3(vst3, input);
    if (!through_clap.empty() && !through_vst3.empty()) {
        // Two doors to one plug-in. A CLAP song position is fixed-point and VST3's a double, so
        // the copy's tap may land a hair apart; anything audible is a different plug-in.
        double apart = 0.0;
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < FRAMES; ++i)
                apart = std::max(apart, double(std::fabs(through_clap[c][i] - through_vst3[c][i])));
        char text[96];
        std::snprintf(text, sizeof text, "CLAP and VST3 sound the same (at most %.2g apart)", apart);
        report(apart < 1e-3, text);
    }
    std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
    return failures == 0 ? 0 : 1;
}
