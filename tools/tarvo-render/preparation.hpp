#pragma once
// Getting a run ready, the same for one file and for a batch: the files' roles checked,
// the plug-in loaded, and an instance with the state, the settings and the automation in
// place. The first instance answers for the whole run: a setting or automation it
// refuses stops the run before any file is written, and the state it saves is the run's.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <host/plugin_instance.hpp>
#include <host/plugin_library.hpp>
#include "automation.hpp"
#include "file_roles.hpp"
#include "options.hpp"
#include "pending_file.hpp"
#include "plan.hpp"
#include "plugin_setup.hpp"
#include "stop.hpp"

namespace tarvo_render {

// One plug-in instance with the state, the settings and the automation in place.
struct PreparedPlugin {
    std::unique_ptr<host::PluginInstance> plugin;
    std::vector<AppliedSetting> settings;
    std::vector<ParamAutomation> automation;
    // Texts the plug-in took only in another spelling, for the user to hear of once.
    std::vector<std::string> respelled;
};

struct Preparation {
    std::shared_ptr<const host::PluginLibrary> library;
    std::string plugin_id;
    std::optional<std::vector<std::uint8_t>> state;  // --load-state's bytes
    PreparedPlugin first;
    std::optional<PendingFile> state_file;  // --save-state's, from the first instance, not yet in place
};

// Every role the run's files play, in the order a clash is reported: `leading`, the files
// every render reads (the plan's, --load-state's, the plug-in), `trailing`, then the
// --save-state file. Checked before anything is loaded, so a clash writes nothing.
std::expected<void, Stop> check_files(const Options& o, const Plan& plan, std::vector<FileRole> leading,
                                      std::vector<FileRole> trailing);

// The state read, the plug-in loaded and its first instance prepared; the spellings it
// took are added to `warnings`.
std::expected<Preparation, Stop> prepare(const Options& o, const Plan& plan, std::vector<std::string>& warnings);

// Another instance, prepared as the first was, for a file of its own.
std::expected<PreparedPlugin, Stop> prepare_another(const Preparation& p, const Options& o, const Plan& plan);

}  // namespace tarvo_render
