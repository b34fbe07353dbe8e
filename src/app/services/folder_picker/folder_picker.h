#pragma once
// Asks the user for a folder. A pick runs off the UI thread and answers exactly once over a
// one-shot channel, so the UI thread never waits on the desktop; tests inject a scripted picker.

#include <memory>
#include <optional>
#include <string>

#include "core/runtime/oneshot.h"

namespace vy::app {

struct FolderPickAnswer {
  enum class Kind {
    Chosen,       // `folder` holds the chosen folder
    Cancelled,    // the user closed the picker without a choice
    Unavailable,  // no desktop picker answered; the window shows its own folder dialog instead
  };
  Kind kind = Kind::Cancelled;
  std::string folder;
};

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // Starts one pick beginning at `start_folder` (none: the picker's own choice).
  virtual OneShotReceiver<FolderPickAnswer> pick(std::optional<std::string> start_folder) = 0;
};

// A picker that always answers Unavailable: the window's own dialog does every pick.
std::shared_ptr<FolderPicker> own_dialog_folder_picker();

}  // namespace vy::app
