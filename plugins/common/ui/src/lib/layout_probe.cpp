/*
 * Keeps a chain of layout probes for each thread. Constructing a LayoutProbe makes it the one that
 * receives rectangles, and its destructor puts the previous one back, so probes must end in the
 * reverse of the order they began. The free functions record a rectangle under a text key in the
 * current probe, either the last ImGui item's or one that is passed in; with no probe they do
 * nothing.
 */
#include <common/ui/layout_probe.hpp>

namespace common::ui {
namespace {

thread_local LayoutProbe* installed = nullptr;

}  // namespace

LayoutProbe::LayoutProbe() : previous_(installed) { installed = this; }

LayoutProbe::~LayoutProbe() { installed = previous_; }

std::optional<ItemRect> LayoutProbe::find(std::string_view key) const {
    const auto it = items_.find(key);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

// Recording a key again replaces its earlier rectangle.
void LayoutProbe::record(std::string_view key, ItemRect rect) { items_.insert_or_assign(std::string(key), rect); }

void probe_last_item(std::string_view key) {
    if (installed == nullptr) return;
    installed->record(key, {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

// Prefix and name are joined with nothing between them: "note:" and "B" give "note:B".
void probe_last_item(std::string_view prefix, std::string_view name) {
    if (installed == nullptr) return;
    std::string key(prefix);
    key += name;
    installed->record(key, {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

void probe_rect(std::string_view key, ImVec2 min, ImVec2 max) {
    if (installed == nullptr) return;
    installed->record(key, {min, max});
}

}  // namespace common::ui
