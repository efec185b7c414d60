/*
 * Gets plug-in instances ready to render. prepare reads the --load-state bytes, loads the library
 * once, picks the plug-in id and builds the first PreparedPlugin. prepare_another builds further
 * instances from the same library, id and state bytes. Each instance is created, given the state,
 * then the --set values, and then has its automation resolved against its parameters. The settings
 * are applied after the state, so they override it. The --save-state bytes come from the first
 * instance after its settings and go into a PendingFile that is written here but committed
 * elsewhere. check_files lists every file's role in a fixed order to refuse clashes and outputs it
 * may not write.
 */
#include "preparation.hpp"

#include <span>

#include "file_bytes.hpp"
#include "wav_io.hpp"

namespace tarvo_render {
namespace {

namespace fs = std::filesystem;

// The plug-in only answers yes or no, so the file itself is looked at for the common
// mistakes, and anything the plug-in logged is passed on.
std::string why_state_was_refused(const fs::path& file, std::span<const std::uint8_t> bytes,
                                  const host::PluginInstance& plugin, std::size_t log_before) {
    // Only entries added from log_before on are joined with "; ", which are the messages logged
    // while loading this state.
    std::string logged;
    const auto log = plugin.host().calls().log;
    for (std::size_t i = log_before; i < log.size(); ++i) logged += (logged.empty() ? "" : "; ") + log[i].text;
    std::string why;
    const std::string name = plugin.descriptor().name.empty() ? "the plug-in" : plugin.descriptor().name;
    // Checked in order: empty, audio file, the executable-file signature, then a generic refusal
    // that names the plug-in, or "the plug-in" when it has no name.
    if (bytes.empty()) {
        why = "the file is empty";
    } else if (is_audio_file(file)) {
        why = "it is an audio file, not a saved state";
    } else if (bytes.size() >= 4 && bytes[0] == 0x7f && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F') {
        why = "it is a program or plug-in, not a saved state";
    } else {
        why = name + " did not accept it: it is not a state " + name + " saved, or it is damaged";
    }
    return logged.empty() ? why : why + " (the plug-in said: " + logged + ")";
}

// The span and every lambda refer to the instance and its parameter list, so the target must not
// outlive either.
AutomationTarget automation_target(host::PluginInstance& instance, std::span<const host::ParamInfo> params) {
    return {
        params,
        [&instance](const host::ParamInfo& info) {
            return ParamTexts{
                [&instance, id = info.id](double value) -> std::optional<std::string> {
                    auto text = instance.value_to_text(id, value);
                    return text ? std::optional(std::move(*text)) : std::nullopt;
                },
                [&instance, id = info.id](std::string_view text) -> std::optional<double> {
                    const auto value = instance.text_to_value(id, text);
                    return value ? std::optional(*value) : std::nullopt;
                },
            };
        },
        [&instance](const host::ParamInfo& info) -> std::optional<double> {
            const auto value = instance.param_value(info.id);
            return value ? std::optional(*value) : std::nullopt;
        },
    };
}

std::expected<void, Stop> load_state(host::PluginInstance& instance, const Options& o,
                                     const std::optional<std::vector<std::uint8_t>>& state) {
    if (!state) return {};
    // The log's size is taken before loading so the refusal quotes only what this load produced.
    const std::size_t log_before = instance.host().calls().log.size();
    if (auto ok = instance.load_state(*state); !ok) {
        // state is present only when read_state read --load-state, so o.load_state holds a value
        // here.
        return stop(exit_failure, "loading the state in '" + *o.load_state +
                                      "': " + why_state_was_refused(*o.load_state, *state, instance, log_before));
    }
    return {};
}

std::expected<PreparedPlugin, Stop> prepare_plugin(const std::shared_ptr<const host::PluginLibrary>& library,
                                                   const std::string& plugin_id, const Options& o, const Plan& plan,
                                                   const std::optional<std::vector<std::uint8_t>>& state) {
    // The attentive profile, with the host name and the output position taken from the options.
    host::HostProfile host = host::profiles::attentive;
    if (o.host_name) host.host_name = *o.host_name;
    host.position_of_output = o.output_position;
    auto plugin = host::PluginInstance::create(library, plugin_id, host);
    if (!plugin) return stop(exit_failure, plugin.error());
    PreparedPlugin p;
    p.plugin = std::move(*plugin);
    host::PluginInstance& instance = *p.plugin;
    if (auto ok = load_state(instance, o, state); !ok) return std::unexpected(ok.error());

    auto applied = apply_settings(instance, o.settings);
    // A key or text the plug-in does not know is a usage error. A failure inside the plug-in is
    // exit_failure.
    if (!applied) return stop(applied.error().user_error ? exit_usage : exit_failure, applied.error().message);
    p.settings = std::move(*applied);
    for (const auto& setting : p.settings) {
        // Settings whose text the plug-in read under another spelling are noted for warnings.
        if (!setting.read_as.empty())
            p.respelled.push_back("--set " + setting.typed + ": read as '" + setting.read_as + "'");
    }

    if (!plan.automation.empty()) {
        // Parameters are listed only when there is automation. resolve_automation appends its own
        // respellings to the same list.
        const auto params = instance.params();
        if (!params) return stop(exit_failure, params.error());
        auto automation = resolve_automation(plan.automation, automation_target(instance, *params), &p.respelled);
        if (!automation) return stop(exit_usage, automation.error());
        p.automation = std::move(*automation);
    }
    return p;
}

std::expected<std::shared_ptr<const host::PluginLibrary>, Stop> load_library(const fs::path& path) {
    auto library = host::PluginLibrary::load(path);
    if (!library) return stop(exit_failure, library.error());
    return *library;
}

std::expected<std::string, Stop> chosen_plugin_id(const host::PluginLibrary& library, const fs::path& path,
                                                  const Options& o) {
    // A given --plugin-id is returned unchecked, and creating the instance reports an unknown one.
    if (o.plugin_id) return *o.plugin_id;
    const auto offered = library.descriptors();
    if (!offered) return stop(exit_failure, offered.error());
    if (offered->empty()) return stop(exit_failure, "'" + path.string() + "' offers no plug-ins");
    return offered->front().id;
}

std::expected<std::optional<std::vector<std::uint8_t>>, Stop> read_state(const Options& o) {
    // An empty optional means there is no state to load, so load_state does nothing.
    if (!o.load_state) return std::optional<std::vector<std::uint8_t>>();
    auto bytes = read_file_bytes(*o.load_state);
    if (!bytes) return stop(exit_failure, bytes.error());
    return std::optional(std::move(*bytes));
}

// Saved from the prepared plug-in, written out only once the render is complete, like
// every other file.
std::expected<std::optional<PendingFile>, Stop> pending_state(const Options& o, host::PluginInstance& plugin) {
    // The state is taken after the settings were applied, so it includes them. The file is created
    // and filled now, and committed only after rendering.
    if (!o.save_state) return std::optional<PendingFile>();
    const auto bytes = plugin.save_state();
    if (!bytes) return stop(exit_failure, "saving the plug-in's state: " + bytes.error());
    auto file = PendingFile::create(*o.save_state);
    if (!file) return stop(exit_failure, file.error());
    if (auto ok = file->write_all(*bytes); !ok) return stop(exit_failure, ok.error());
    return std::optional(std::move(*file));
}

}  // namespace

std::expected<void, Stop> check_files(const Options& o, const Plan& plan, std::vector<FileRole> leading,
                                      std::vector<FileRole> trailing) {
    // Roles in a fixed order: leading, the files read, --load-state, the plug-in, trailing, then
    // --save-state. check_roles_distinct sees them all together.
    std::vector<FileRole> roles = std::move(leading);
    roles.insert(roles.end(), plan.read_files.begin(), plan.read_files.end());
    if (o.load_state) roles.push_back({"the --load-state file", *o.load_state, false});
    roles.push_back({"the plug-in", plan.plugin_path, false});
    roles.insert(roles.end(), trailing.begin(), trailing.end());
    if (o.save_state) roles.push_back({"the --save-state file", *o.save_state, true});

    if (auto ok = check_roles_distinct(roles); !ok) return stop(exit_usage, ok.error());
    for (const auto& role : roles) {
        // Only written roles are checked for writability, with --overwrite deciding whether an
        // existing file is allowed.
        if (!role.written) continue;
        if (auto ok = check_writable(role, o.overwrite); !ok) return stop(exit_usage, ok.error());
    }
    return {};
}

std::expected<Preparation, Stop> prepare(const Options& o, const Plan& plan, std::vector<std::string>& warnings) {
    Preparation p;
    auto state = read_state(o);
    if (!state) return std::unexpected(state.error());
    p.state = std::move(*state);
    auto library = load_library(plan.plugin_path);
    if (!library) return std::unexpected(library.error());
    p.library = std::move(*library);
    auto id = chosen_plugin_id(*p.library, plan.plugin_path, o);
    if (!id) return std::unexpected(id.error());
    p.plugin_id = std::move(*id);

    auto first = prepare_plugin(p.library, p.plugin_id, o, plan, p.state);
    if (!first) return std::unexpected(first.error());
    p.first = std::move(*first);
    // Only the first instance's respellings become warnings. prepare_another's are left in its own
    // PreparedPlugin.
    warnings.insert(warnings.end(), p.first.respelled.begin(), p.first.respelled.end());
    auto state_file = pending_state(o, *p.first.plugin);
    if (!state_file) return std::unexpected(state_file.error());
    // emplace because PendingFile's move assignment is deleted.
    if (*state_file) p.state_file.emplace(std::move(**state_file));
    return p;
}

std::expected<PreparedPlugin, Stop> prepare_another(const Preparation& p, const Options& o, const Plan& plan) {
    // Each call creates a fresh instance with the same library, id, state, settings and automation
    // as the first.
    return prepare_plugin(p.library, p.plugin_id, o, plan, p.state);
}

}  // namespace tarvo_render
