#include "plugin_setup.hpp"

#include <algorithm>
#include <cctype>

#include "plugin_library.hpp"

namespace tarvo_render {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// A refused text is easiest to fix when the accepted ones are listed; only worth it for
// parameters with a handful of steps.
std::string accepted_texts(const host::PluginInstance& plugin, const host::ParamInfo& info) {
    if ((info.flags & clap_abi::param_is_stepped) == 0) return {};
    const double steps = info.max_value - info.min_value;
    if (!(steps >= 1.0 && steps <= 24.0)) return {};
    std::string list;
    for (double v = info.min_value; v <= info.max_value; v += 1.0) {
        const auto text = plugin.value_to_text(info.id, v);
        if (!text) return {};
        list += (list.empty() ? "" : ", ") + *text;
    }
    return " (it takes: " + list + ")";
}

}  // namespace

std::uint32_t clap_id_of(std::string_view text) {
    std::uint32_t h = 0;
    for (const char c : text) h = h * 31u + static_cast<unsigned char>(c);
    return h & 0x7fffffffu;
}

std::expected<host::ParamInfo, std::string> find_param(std::span<const host::ParamInfo> params, std::string_view key) {
    const std::uint32_t hashed = clap_id_of(key);
    for (const auto& p : params)
        if (p.id == hashed) return p;
    for (const auto& p : params)
        if (same_ignoring_case(p.name, key)) return p;

    std::string names;
    for (const auto& p : params) names += (names.empty() ? "" : ", ") + p.name;
    if (names.empty()) return std::unexpected("the plug-in has no parameters, so none is called '" + std::string(key) + "'");
    return std::unexpected("no parameter '" + std::string(key) + "' (the plug-in has: " + names + ")");
}

std::expected<std::unique_ptr<host::PluginInstance>, std::string> open_plugin(const std::filesystem::path& path,
                                                                              const std::optional<std::string>& id) {
    auto library = host::PluginLibrary::load(path);
    if (!library) return std::unexpected(library.error());
    std::string chosen;
    if (id) {
        chosen = *id;
    } else {
        const auto offered = (*library)->descriptors();
        if (!offered) return std::unexpected(offered.error());
        if (offered->empty()) return std::unexpected("'" + path.string() + "' offers no plug-ins");
        chosen = offered->front().id;
    }
    return host::PluginInstance::create(*library, chosen);
}

std::expected<std::vector<AppliedSetting>, SettingFailure> apply_settings(host::PluginInstance& plugin,
                                                                          std::span<const ParamSetting> settings) {
    std::vector<AppliedSetting> applied;
    if (settings.empty()) return applied;
    const auto params = plugin.params();
    if (!params) return std::unexpected(SettingFailure{false, params.error()});

    std::vector<host::Event> events;
    std::vector<host::ParamInfo> targets;
    for (const ParamSetting& s : settings) {
        auto info = find_param(*params, s.key);
        if (!info) return std::unexpected(SettingFailure{true, "--set " + s.key + "=" + s.text + ": " + info.error()});
        if (info->flags & clap_abi::param_is_readonly) {
            return std::unexpected(SettingFailure{true, "--set " + s.key + ": '" + info->name + "' is read-only"});
        }
        const auto value = plugin.text_to_value(info->id, s.text);
        if (!value) {
            return std::unexpected(SettingFailure{
                true, "--set " + s.key + ": '" + info->name + "' refuses '" + s.text + "'" + accepted_texts(plugin, *info)});
        }
        events.push_back(host::make_param_value_event(0, info->id, *value));
        targets.push_back(*info);
    }
    if (auto flushed = plugin.flush_params(events); !flushed) return std::unexpected(SettingFailure{false, flushed.error()});

    for (const auto& info : targets) {
        std::string shown = "?";
        if (const auto value = plugin.param_value(info.id)) {
            if (auto text = plugin.value_to_text(info.id, *value)) shown = std::move(*text);
        }
        applied.push_back({info.name, std::move(shown)});
    }
    return applied;
}

}  // namespace tarvo_render
