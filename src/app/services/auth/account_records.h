#pragma once
// The gateway's JSON records of the account calls and their strict readers (core/support's record
// reader): every listed key must be there unless optional, keys not listed are ignored.

#include <optional>
#include <string>
#include <vector>

#include "app/state/auth_user.h"
#include "core/support/json_reader.h"

namespace vy::app {

struct AuthResponse {
  std::string token;
};

struct AllowedModelDto {
  std::string provider;
  std::string model;
};

struct AllowedModelsResponse {
  std::vector<AllowedModelDto> models;  // the server's order
};

// The body of a refused request, when it is one.
struct ErrorEnvelope {
  std::optional<std::string> error;
  std::optional<std::string> message;
};

Status read_json(const json::Node& node, AuthResponse& out, const json::Reader& reader);
Status read_json(const json::Node& node, AuthUser& out, const json::Reader& reader);
Status read_json(const json::Node& node, AllowedModelDto& out, const json::Reader& reader);
Status read_json(const json::Node& node, AllowedModelsResponse& out, const json::Reader& reader);
Status read_json(const json::Node& node, ErrorEnvelope& out, const json::Reader& reader);

}  // namespace vy::app
