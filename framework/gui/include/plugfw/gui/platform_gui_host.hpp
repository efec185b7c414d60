#pragma once
// The editor window for the OS this is built for, as the framework's
// PluginDefinition::create_gui_host expects it.

#include <plugfw/gui_host.hpp>

#include <memory>

namespace plugfw::gui {

std::unique_ptr<GuiHost> create_platform_gui_host(const GuiHostContext& context);

}  // namespace plugfw::gui
