// vy_model_script_server: the scripted model service as a program, for runs of the real IDE (and
// people watching one) against a model that answers as told. It serves on a loopback port, prints
// its base URL as one line on standard output, and stays up until it is killed or its standard
// input (a pipe or a terminal) closes; started with any other input it stays up until killed.
//
//   vy_model_script_server [--wire deepseek|ollama|ollama-native|gateway] SCRIPT.json
//
// The script is a JSON list of turns; request N gets turn N, and the last turn answers every
// request after it:
//   {"text": "Hello", "reasoning": "…"}           an answer (reasoning where the wire carries it)
//   {"text": ["Hel", "lo"], "delay_ms": 200}       streamed in these pieces, each after the delay
//   {"tool": "get_file_tree", "args": {}}          a tool call
//   {"status": 503}                                a failure with that status
//   {"text": ["Hel", "lo"], "cut_after": 1}        the connection closes after the first piece
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/scripted_model_server.h"

namespace {

using nlohmann::ordered_json;
using vy::test::ModelTurn;
using vy::test::ModelWire;

constexpr const char* kUsage =
    "usage: vy_model_script_server [--wire deepseek|ollama|ollama-native|gateway] SCRIPT.json\n";

std::optional<ModelWire> wire_named(const std::string& name) {
  if (name == "deepseek") return ModelWire::DeepSeek;
  if (name == "ollama") return ModelWire::OllamaCompat;
  if (name == "ollama-native") return ModelWire::OllamaNative;
  if (name == "gateway") return ModelWire::Gateway;
  return std::nullopt;
}

// One turn of the script, or the reason it cannot be one.
std::optional<ModelTurn> turn_from(const ordered_json& entry, std::string& error) {
  if (!entry.is_object()) {
    error = "a turn is not an object";
    return std::nullopt;
  }
  for (const auto& [key, value] : entry.items()) {
    if (key != "text" && key != "reasoning" && key != "tool" && key != "args" && key != "status" &&
        key != "delay_ms" && key != "cut_after") {
      error = "unknown member \"" + key + "\"";
      return std::nullopt;
    }
  }
  const int kinds =
      int(entry.contains("text")) + int(entry.contains("tool")) + int(entry.contains("status"));
  if (kinds != 1) {
    error = "a turn has exactly one of \"text\", \"tool\" and \"status\"";
    return std::nullopt;
  }
  ModelTurn turn;
  if (auto text = entry.find("text"); text != entry.end()) {
    if (text->is_string()) {
      turn = ModelTurn::text(text->get<std::string>());
    } else if (text->is_array() && !text->empty() &&
               std::all_of(text->begin(), text->end(),
                           [](const auto& p) { return p.is_string(); })) {
      std::string whole;
      for (const auto& piece : *text) whole += piece.get<std::string>();
      turn = ModelTurn::text(std::move(whole));
      for (const auto& piece : *text) turn.pieces.push_back(piece.get<std::string>());
    } else {
      error = "\"text\" is a string or a list of strings";
      return std::nullopt;
    }
    if (auto reasoning = entry.find("reasoning"); reasoning != entry.end()) {
      if (!reasoning->is_string()) {
        error = "\"reasoning\" is a string";
        return std::nullopt;
      }
      turn.reasoning = reasoning->get<std::string>();
    }
  } else if (auto tool = entry.find("tool"); tool != entry.end()) {
    const auto args = entry.find("args");
    if (!tool->is_string() || (args != entry.end() && !args->is_object())) {
      error = "\"tool\" is a name and \"args\" an object";
      return std::nullopt;
    }
    turn = ModelTurn::call(tool->get<std::string>(),
                           args == entry.end() ? ordered_json::object() : *args);
  } else {
    const auto& status = entry.at("status");
    if (!status.is_number_integer() || status.get<int>() < 100 || status.get<int>() > 599 ||
        status.get<int>() == 200) {
      error = "\"status\" is a failure's HTTP status";
      return std::nullopt;
    }
    turn = ModelTurn::failure(status.get<int>());
  }
  if (auto cut = entry.find("cut_after"); cut != entry.end()) {
    if (!cut->is_number_unsigned() || turn.pieces.empty() ||
        cut->get<std::size_t>() >= turn.pieces.size()) {
      error = "\"cut_after\" is a count of the pieces of \"text\", fewer than all";
      return std::nullopt;
    }
    turn.cut = true;
    turn.cut_after_pieces = cut->get<std::size_t>();
  }
  if (auto delay = entry.find("delay_ms"); delay != entry.end()) {
    if (!delay->is_number_integer() || delay->get<long long>() < 0) {
      error = "\"delay_ms\" is a whole number of milliseconds";
      return std::nullopt;
    }
    turn.chunk_delay = std::chrono::milliseconds(delay->get<long long>());
  }
  return turn;
}

std::optional<std::vector<ModelTurn>> read_script(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const ordered_json script = ordered_json::parse(text.str(), nullptr, false);
  if (!script.is_array() || script.empty()) {
    error = path + " is not a JSON list of turns";
    return std::nullopt;
  }
  std::vector<ModelTurn> turns;
  for (std::size_t i = 0; i < script.size(); ++i) {
    auto turn = turn_from(script[i], error);
    if (!turn) {
      error = "turn " + std::to_string(i + 1) + ": " + error;
      return std::nullopt;
    }
    turns.push_back(std::move(*turn));
  }
  return turns;
}

}  // namespace

int main(int argc, char** argv) {
  ModelWire wire = ModelWire::DeepSeek;
  std::optional<std::string> script_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--wire" && i + 1 < argc) {
      const auto named = wire_named(argv[++i]);
      if (!named) {
        std::cerr << "vy_model_script_server: unknown wire '" << argv[i] << "'\n" << kUsage;
        return 2;
      }
      wire = *named;
    } else if (!arg.starts_with("-") && !script_path) {
      script_path = arg;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (!script_path) {
    std::cerr << kUsage;
    return 2;
  }
  std::string error;
  const auto turns = read_script(*script_path, error);
  if (!turns) {
    std::cerr << "vy_model_script_server: " << error << "\n";
    return 2;
  }
  vy::test::ScriptedModelServer server(wire, [&turns](const vy::test::ModelExchange& asked) {
    return (*turns)[std::min(asked.index, turns->size() - 1)];
  });
  std::cout << server.url() << std::endl;
  // Up until standard input ends (the parent closed the pipe or went away) or a signal ends the
  // program. An input that is no pipe or terminal (/dev/null of a job started in the background)
  // would end at once, so then only a signal ends it.
  struct stat input {};
  const bool watch_input =
      ::fstat(STDIN_FILENO, &input) == 0 &&
      (S_ISFIFO(input.st_mode) || S_ISSOCK(input.st_mode) || ::isatty(STDIN_FILENO) == 1);
  if (!watch_input) {
    for (;;) ::pause();
  }
  char buffer[256];
  while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  return 0;
}
