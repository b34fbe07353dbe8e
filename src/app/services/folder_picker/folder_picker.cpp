/*
 * Supplies a picker that asks no desktop service and leaves the choice to the window.
 */
#include "app/services/folder_picker/folder_picker.h"

namespace vy::app {

namespace {

class OwnDialogFolderPicker final : public FolderPicker {
 public:
  OneShotReceiver<FolderPickAnswer> pick(std::optional<std::string>) override {
    auto [sender, receiver] = oneshot<FolderPickAnswer>();
    sender.send(FolderPickAnswer{FolderPickAnswer::Kind::Unavailable, {}});
    // A structured binding is not moved implicitly on return, so the move is spelled out.
    return std::move(receiver);
  }
};

}  // namespace

std::shared_ptr<FolderPicker> own_dialog_folder_picker() {
  return std::make_shared<OwnDialogFolderPicker>();
}

}  // namespace vy::app
