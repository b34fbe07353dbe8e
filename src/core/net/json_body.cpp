/*
 * Parses a body with nlohmann::json and turns the parser's exceptions into HttpError values. Both
 * public functions share one template and differ only in the JSON type they build.
 */
#include "core/net/json_body.h"

#include <nlohmann/json.hpp>

namespace vy::net {
namespace {

template <typename Json>
std::expected<Json, HttpError> decode(std::string_view body) {
  try {
    return Json::parse(body);
  } catch (const std::exception& parse_error) {
    HttpError error;
    error.kind = HttpErrorKind::Decode;
    error.detail = parse_error.what();
    // The url stays empty, because only the body text is known here.
    error.during_body = true;
    return std::unexpected(std::move(error));
  }
}

}  // namespace

std::expected<nlohmann::json, HttpError> decode_json_body(std::string_view body) {
  return decode<nlohmann::json>(body);
}

std::expected<nlohmann::ordered_json, HttpError> decode_ordered_json_body(std::string_view body) {
  return decode<nlohmann::ordered_json>(body);
}

}  // namespace vy::net
