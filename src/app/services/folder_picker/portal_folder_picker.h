#pragma once
// The folder picker of the desktop portal (org.freedesktop.portal.FileChooser over D-Bus). Each
// pick runs on a detached thread of its own with its own bus connection, so a dialog left open
// never holds up the UI thread or another pick. The answer is Unavailable when there is no bus, no
// portal, a portal older than version 3, or an error reply: the window then shows its own dialog.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/services/folder_picker/folder_picker.h"

namespace vy::app {

struct PortalPickerOptions {
  // The bus to ask (a D-Bus address); none: the session bus of the environment.
  std::optional<std::string> bus_address;
  // How long the portal may take to answer the queries before the dialog opens.
  std::chrono::milliseconds query_time_limit{5000};
};

std::shared_ptr<FolderPicker> portal_folder_picker(PortalPickerOptions options = {});

// The program's picker: the desktop portal of the session bus.
std::shared_ptr<FolderPicker> system_folder_picker();

}  // namespace vy::app
