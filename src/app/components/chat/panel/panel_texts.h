#pragma once
// The chat panel's texts: English and Russian pairs, the Russian one used when the UI locale is
// exactly "ru-RU". Texts with "{}" are templates filled in order (fill_panel_text).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/text_table.h"

namespace vy::app {

enum class PanelText : std::uint8_t {
  // Message list.
  RoleSystem,
  RoleUser,
  RoleAssistant,
  GroupFailed,
  GroupRunning,
  GroupDone,
  GroupStopped,
  GroupProgress,
  GroupOmitted,
  ActivityRunning,
  ActivitySuccess,
  ActivityFailed,
  ActivityStopped,
  AssistantResponse,
  StateStreaming,
  StateReady,
  StateError,
  // Reasoning block.
  ReasoningTitle,
  ReasoningHidden,
  // Welcome card and presets.
  WelcomeTitle,
  WelcomeDescription,
  WelcomeScope,
  WelcomeClosing,
  PresetPlanLabel,
  PresetPlanPrompt,
  PresetArchitectureLabel,
  PresetArchitecturePrompt,
  PresetValidateLabel,
  PresetValidatePrompt,
  // Thread bar and the panel without a workspace.
  NewDialog,
  NoWorkspaceHeading,
  NoWorkspaceLine,
  NoWorkspaceInput,
  NoWorkspaceModel,
  // Proposal card.
  CardHint,
  CardSelectedFile,
  CardDefaultStatus,
  CardApply,
  CardApplyAutoFix,
  CardRework,
  CardDiscard,
  CardComparing,
  // Composer.
  WorkingApply,
  WorkingAssistant,
  WorkingStats,
  ChooserNoModel,
};

using PanelTextRow = TextRow<PanelText>;

// Every row, in the order of PanelText.
std::span<const PanelTextRow> panel_text_table();

std::string_view panel_text(PanelText id, bool russian);

// The template with each "{}" replaced by the next value; surplus slots stay empty.
std::string fill_panel_text(PanelText id, bool russian, const std::vector<std::string>& values);

// The Russian flag of the panel: the locale is exactly the five bytes "ru-RU".
bool panel_locale_is_russian(std::string_view locale);

}  // namespace vy::app
