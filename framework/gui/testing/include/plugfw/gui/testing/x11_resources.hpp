#pragma once
// The X server's resource database (the RESOURCE_MANAGER property xrdb sets),
// as a desktop fills it from its settings: for the cases that play a user's
// Xft.dpi on the test's private X server. X11 only.

#include <optional>
#include <string>

namespace plugfw::gui::testing {

// Replaces the database for as long as it lives and puts the previous one back
// after. Connections opened meanwhile read it; open ones keep what they read.
class ScopedXResources {
public:
    explicit ScopedXResources(const std::string& resources);
    ~ScopedXResources();
    ScopedXResources(const ScopedXResources&) = delete;
    ScopedXResources& operator=(const ScopedXResources&) = delete;

private:
    std::optional<std::string> previous_;
};

}  // namespace plugfw::gui::testing
