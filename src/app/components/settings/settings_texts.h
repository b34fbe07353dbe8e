#pragma once
// Every fixed text of the settings panel, its actions' status texts among them: one table of
// English and Russian pairs. The panel has a language rule of its own: Russian for any locale that
// begins with "ru" (settings_russian), so "ru" and "ru-RU" agree. "{}" marks where a value goes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/support/text_table.h"

namespace vy::app {

enum class SettingsText : std::uint8_t {
  ProductLine,
  PanelTitle,
  TabAssistant,
  TabInterface,
  Apply,
  AccessTag,
  AccessTitle,
  AccessDescription,
  AccessNotice,
  CatalogTag,
  CatalogTitle,
  CatalogDescription,
  CatalogEmpty,
  ProvidersTag,
  ProvidersTitle,
  ProvidersDescription,
  ModelsLabel,
  NoModelsForProvider,
  InstructionTag,
  InstructionTitle,
  InstructionDescription,
  InstructionPlaceholder,
  AppearanceTag,
  ThemeTitle,
  ThemeDescription,
  ThemeLight,
  ThemeDark,
  LanguageTag,
  LanguageTitle,
  LanguageDescription,
  LanguageRussian,
  LanguageEnglish,
  UpdatesTag,
  UpdatesTitle,
  UpdatesDescription,
  AutoCheckOn,
  AutoCheckOff,
  VersionLine,
  StatusAssistantSaved,
  StatusModel,
  StatusProviderSwitched,
  StatusAutoUpdateChanged,
};

using SettingsTextRow = TextRow<SettingsText>;

// Every row, in the order of SettingsText.
std::span<const SettingsTextRow> settings_text_table();

std::string_view settings_text(SettingsText id, bool russian);

template <typename... Args>
std::string settings_text(SettingsText id, bool russian, const Args&... args) {
  return fmt::format(fmt::runtime(settings_text(id, russian)), args...);
}

// The panel's language rule: at least two bytes, the first two exactly "ru" (case-sensitive).
bool settings_russian(std::string_view locale);

}  // namespace vy::app
