#pragma once
// What the tests that load the built Tarvo.clap share: the plug-in's id, its parameters'
// CLAP ids by their string ids (the framework's own hash), and new instances from the
// library, loaded once per test process. TARVO_CLAP_PATH, defined by the test target,
// names the .clap under test.

#include <host/plugin_instance.hpp>
#include <host/plugin_library.hpp>
#include <tarvo/shell/tarvo_plugin.hpp>

#include <plugfw/param.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

namespace tarvo::testing {

using tarvo::PLUGIN_ID;

constexpr clap_abi::clap_id param_id(std::string_view id) noexcept { return plugfw::clap_param_id(id); }

inline std::shared_ptr<const host::PluginLibrary> tarvo_library() {
    static const auto library = host::PluginLibrary::load(TARVO_CLAP_PATH);
    if (!library) {
        ADD_FAILURE() << library.error();
        return nullptr;
    }
    return *library;
}

// A new instance, or null after reporting why there is none.
inline std::unique_ptr<host::PluginInstance> create_instance() {
    auto instance = host::PluginInstance::create(tarvo_library(), PLUGIN_ID);
    if (!instance) {
        ADD_FAILURE() << instance.error();
        return nullptr;
    }
    return std::move(*instance);
}

}  // namespace tarvo::testing
