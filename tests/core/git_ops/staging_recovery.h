#pragma once
// What a later start could do with a transaction folder that a killed process left behind, using
// nothing but that folder: with a plan, every moved-aside file goes back and every target that did
// not exist before is removed; without one, nothing had been changed (or everything was done).

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace vy::test {

// True when the folder held a plan (and the undo was made).
inline bool recover_staging_folder(const std::filesystem::path& tx) {
  namespace fs = std::filesystem;
  const fs::path root = tx.parent_path().parent_path();
  std::ifstream in(tx / "plan.json", std::ios::binary);
  bool had_plan = false;
  if (in) {
    std::stringstream text;
    text << in.rdbuf();
    const auto plan = nlohmann::json::parse(text.str());
    for (const auto& entry : plan.at("changes")) {
      const fs::path backup = tx / "__backup" / entry.at("key").get<std::string>();
      const fs::path target = root / entry.at("target").get<std::string>();
      std::error_code error;
      if (fs::exists(fs::symlink_status(backup, error))) {
        fs::rename(backup, target);
      } else if (!entry.at("existed").get<bool>()) {
        fs::remove(target, error);
      }
    }
    had_plan = true;
  }
  fs::remove_all(tx);
  return had_plan;
}

}  // namespace vy::test
