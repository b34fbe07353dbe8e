#pragma once
// What the panel's controls do: the handlers the chat view binds when it draws the panel. Each
// runs on the UI thread, on the live view, and asks for a redraw.

#include <functional>
#include <string>

#include "app/llm_bridge/architect_run.h"

namespace vy::app {

struct PanelActions {
  std::function<void(const std::string& group_key)> toggle_group;
  std::function<void(const std::string& reasoning_key)> toggle_reasoning;
  std::function<void(std::string prompt, ArchitectRequestKind kind)> send_preset;
  std::function<void()> open_history;
  std::function<void()> new_chat;
  std::function<void(const std::string& path)> select_file;
  std::function<void()> apply;
  std::function<void()> apply_auto_fix;
  std::function<void()> rework;
  std::function<void()> discard;
  std::function<void()> send;
  std::function<void()> stop;
  std::function<void()> open_model_picker;
};

}  // namespace vy::app
