#pragma once
// Where the last frame put each interactive control, for tests that click and
// hover through ImGui's real input path. Without an installed probe recording
// costs one branch.

#include <imgui.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace common::ui {

struct ItemRect {
    ImVec2 min;
    ImVec2 max;
    ImVec2 centre() const noexcept { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
    float width() const noexcept { return max.x - min.x; }
    float height() const noexcept { return max.y - min.y; }
};

class LayoutProbe {
public:
    // Installs itself for the calling thread until destroyed.
    LayoutProbe();
    ~LayoutProbe();
    LayoutProbe(const LayoutProbe&) = delete;
    LayoutProbe& operator=(const LayoutProbe&) = delete;

    // Forgets the previous frame's controls; call before a frame.
    void clear() { items_.clear(); }
    std::optional<ItemRect> find(std::string_view key) const;
    bool has(std::string_view key) const { return find(key).has_value(); }
    const std::map<std::string, ItemRect, std::less<>>& items() const noexcept { return items_; }

    void record(std::string_view key, ItemRect rect);

private:
    std::map<std::string, ItemRect, std::less<>> items_;
    LayoutProbe* previous_;
};

// Records ImGui's last item under `key` (for example "knob:Depth").
void probe_last_item(std::string_view key);
// The key is `prefix` followed by `name`; joined only while a probe listens.
void probe_last_item(std::string_view prefix, std::string_view name);
void probe_rect(std::string_view key, ImVec2 min, ImVec2 max);

}  // namespace common::ui
