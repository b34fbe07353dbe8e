// A language server that follows a script. Environment:
//   FAKE_LSP_SCRIPT  a JSON file {"<method>": [action, ...], ...}: what to do when a message with
//                    that method arrives (requests and notifications alike);
//   FAKE_LSP_LOG     a file that gets every received body, one per line, as it arrived;
//   FAKE_LSP_PIDS    a file that gets this process's pid when it starts.
// Actions: {"reply": value}, {"reply_error": {"code", "message"}}, {"respond": members} (a
// response with the request's id and these members), {"send": message},
// {"raw": "bytes"}, {"sleep_ms": n}, {"exit": code}, {"mute": true} (no answer), {"hold": true}
// (answer later), {"release_held": true} (answer every held request, newest first, with
// {"id": id}). In sent messages and replies, "${uri}" stands for the incoming params'
// textDocument.uri and "${root}" for the first workspace folder's uri of "initialize".
// Without a rule, "initialize" gets {"capabilities": {}}, "exit" ends the process and every other
// request gets null.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

std::string root_uri;
std::vector<Json> held;

bool read_exact(char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::read(0, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::optional<std::string> read_body() {
  std::string line;
  size_t length = 0;
  bool any = false;
  for (;;) {
    char c = 0;
    if (!read_exact(&c, 1)) return std::nullopt;
    if (c != '\n') {
      line += c;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      if (any) break;
      continue;
    }
    any = true;
    const auto colon = line.find(':');
    if (colon != std::string::npos && line.substr(0, colon) == "Content-Length")
      length = std::stoul(line.substr(colon + 1));
    line.clear();
  }
  std::string body(length, '\0');
  if (!read_exact(body.data(), length)) return std::nullopt;
  return body;
}

void write_raw(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(1, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::exit(3);
    done += static_cast<size_t>(n);
  }
}

void send(const Json& message) {
  const std::string body = message.dump();
  write_raw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

void substitute(Json& value, const std::string& uri) {
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    for (const auto& [key, with] : {std::pair<std::string, std::string>{"${uri}", uri},
                                    std::pair<std::string, std::string>{"${root}", root_uri}}) {
      for (size_t at = text.find(key); at != std::string::npos;
           at = text.find(key, at + with.size()))
        text.replace(at, key.size(), with);
    }
    value = text;
  } else if (value.is_structured()) {
    for (auto& item : value) substitute(item, uri);
  }
}

void reply(const Json& id, Json result) {
  send(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

}  // namespace

int main() {
  Json script = Json::object();
  if (const char* path = std::getenv("FAKE_LSP_SCRIPT"); path != nullptr && *path != '\0') {
    std::ifstream in(path);
    script = Json::parse(in);
  }
  std::ofstream log;
  if (const char* path = std::getenv("FAKE_LSP_LOG"); path != nullptr && *path != '\0')
    log.open(path, std::ios::app);
  if (const char* path = std::getenv("FAKE_LSP_PIDS"); path != nullptr && *path != '\0') {
    std::ofstream pids(path, std::ios::app);
    pids << ::getpid() << "\n";
  }

  while (auto body = read_body()) {
    if (log.is_open()) log << *body << std::endl;
    Json message = Json::parse(*body, nullptr, false);
    if (!message.is_object() || !message.contains("method")) continue;
    const std::string method = message["method"].get<std::string>();
    const bool is_request = message.contains("id");
    const Json id = is_request ? message["id"] : Json();
    std::string uri;
    if (message.contains("params") && message["params"].is_object()) {
      const Json& params = message["params"];
      if (params.contains("textDocument") && params["textDocument"].contains("uri"))
        uri = params["textDocument"]["uri"].get<std::string>();
      if (method == "initialize" && params.contains("workspaceFolders") &&
          params["workspaceFolders"].is_array() && !params["workspaceFolders"].empty())
        root_uri = params["workspaceFolders"][0]["uri"].get<std::string>();
    }
    bool answered = !is_request;
    if (script.contains(method)) {
      for (Json action : script[method]) {
        substitute(action, uri);
        if (action.contains("reply")) {
          reply(id, action["reply"]);
          answered = true;
        } else if (action.contains("reply_error")) {
          send(Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", action["reply_error"]}});
          answered = true;
        } else if (action.contains("respond")) {
          Json response{{"jsonrpc", "2.0"}, {"id", id}};
          for (auto& [key, value] : action["respond"].items()) response[key] = value;
          send(response);
          answered = true;
        } else if (action.contains("send")) {
          send(action["send"]);
        } else if (action.contains("raw")) {
          write_raw(action["raw"].get<std::string>());
        } else if (action.contains("sleep_ms")) {
          std::this_thread::sleep_for(std::chrono::milliseconds(action["sleep_ms"].get<int>()));
        } else if (action.contains("exit")) {
          return action["exit"].get<int>();
        } else if (action.contains("mute")) {
          answered = true;
        } else if (action.contains("hold")) {
          held.push_back(id);
          answered = true;
        } else if (action.contains("release_held")) {
          for (auto it = held.rbegin(); it != held.rend(); ++it) reply(*it, Json{{"id", *it}});
          held.clear();
        }
      }
    } else if (method == "exit") {
      return 0;
    }
    if (!answered) {
      reply(id, method == "initialize" ? Json{{"capabilities", Json::object()}} : Json(nullptr));
    }
  }
  return 0;
}
