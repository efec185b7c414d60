#pragma once
// What the tests that load both builds of Tarvo share: the format a table row runs against,
// named as GoogleTest prints it, a new instance of the built plug-in in that format behind the
// host library's format-neutral face, and the bytes of its saved state. TARVO_CLAP_PATH and
// TARVO_VST3_PATH (a bundle or the module in it), defined by the test target, name the files
// under test.

#include <host/loaded_plugin.hpp>
#include <host/vst3_module.hpp>
#include <tarvo/shell/testing/tarvo_clap_testing.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::testing {

using Format = host::PluginFormat;

// The two rows of every table over the formats, as the test names show them.
inline const auto BOTH_FORMATS = ::testing::Values(Format::clap, Format::vst3);

inline std::string format_test_name(const ::testing::TestParamInfo<Format>& info) {
    return info.param == Format::clap ? "Clap" : "Vst3";
}

// A saved state as Tarvo writes it: the JSON's length in 8 little-endian bytes, then the JSON.
// `claimed` is the length the prefix gives, for blobs that lie about it.
inline std::vector<std::uint8_t> state_blob(std::string_view json, std::uint64_t claimed) {
    // Sized once and filled in place: with insert() at the end of an 8-byte vector,
    // GCC 12 at -O3 sees a copy past its end that cannot happen (-Warray-bounds).
    std::vector<std::uint8_t> out(8 + json.size());
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(claimed >> (8 * i));
    std::copy(json.begin(), json.end(), out.begin() + 8);
    return out;
}
inline std::vector<std::uint8_t> state_blob(std::string_view json) { return state_blob(json, json.size()); }

// The state of a new instance, byte for byte, in either format.
inline const std::string DEFAULT_STATE_JSON =
    R"({"version":"0.2.0","params":{"bends":{"bool":false},"bypass":{"bool":false},"depth":{"f32":70.0},)"
    R"("gate":{"f32":-48.0},"harmonic":{"i32":4},"low_cut":{"f32":100.0},"note":{"i32":29},"output":{"f32":0.0},)"
    R"("phase":{"f32":0.0},"rate":{"string":"1-8"},"scale":{"string":"free"},"snap":{"bool":false},)"
    R"("source":{"string":"audio"},"width":{"f32":0.0}},"fields":{"editor":"{\"size\":[980,716]}"}})";

inline std::shared_ptr<const host::Vst3Module> tarvo_vst3_module() {
    static const auto module = host::Vst3Module::load(TARVO_VST3_PATH);
    if (!module) {
        ADD_FAILURE() << module.error();
        return nullptr;
    }
    return *module;
}

// A new instance in `format`, or null after reporting why there is none. The file is loaded
// once per test process, as a host keeps a module loaded while it holds instances. A host name
// is what the host calls itself (CLAP clap_host_t::name, VST3 IHostApplication::getName);
// without one, the host library's own.
inline std::unique_ptr<host::LoadedPlugin> open_tarvo(Format format, std::string_view host_name = {}) {
    if (format == Format::clap) {
        host::HostProfile profile = host::profiles::attentive;
        profile.host_name = host_name;
        auto instance = host::PluginInstance::create(tarvo_library(), PLUGIN_ID, profile);
        if (!instance) {
            ADD_FAILURE() << instance.error();
            return nullptr;
        }
        return host::LoadedPlugin::wrap(std::move(*instance));
    }
    const auto module = tarvo_vst3_module();
    if (!module) return nullptr;
    const auto found = module->find_component_class("Tarvo");
    if (!found) {
        ADD_FAILURE() << found.error();
        return nullptr;
    }
    auto instance = host_name.empty() ? host::Vst3Instance::create(module, found->class_id)
                                      : host::Vst3Instance::create(module, found->class_id, host_name);
    if (!instance) {
        ADD_FAILURE() << instance.error();
        return nullptr;
    }
    return host::LoadedPlugin::wrap(std::move(*instance));
}

// A test over both formats: GetParam() is the row's format, and open() makes an instance in it.
class FormatTest : public ::testing::TestWithParam<Format> {
protected:
    [[nodiscard]] std::unique_ptr<host::LoadedPlugin> open() const {
        auto plugin = open_tarvo(GetParam());
        if (!plugin) ADD_FAILURE() << "no " << host::format_name(GetParam()) << " instance";
        return plugin;
    }
};

}  // namespace tarvo::testing
