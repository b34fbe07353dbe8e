/*
 * Finds and replaces headers by name and fills a request's JSON body. Both set_json_body overloads
 * serialise and hand the text to set_json_text, which goes through set_header, so an earlier
 * Content-Type is replaced rather than doubled.
 */
#include "core/net/http_message.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace vy::net {
namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The size test must come first: std::equal reads as many characters from b as a holds.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::optional<std::string> find_header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

HttpRequest& HttpRequest::set_header(std::string_view name, std::string value) {
  // Removes every match, then appends, so a replaced header moves to the end of the sending order:
  // setting A on {A, B} leaves {B, A}.
  std::erase_if(headers,
                [&](const auto& header) { return equals_ignoring_ascii_case(header.first, name); });
  headers.emplace_back(std::string(name), std::move(value));
  return *this;
}

// Invalid UTF-8 inside a string becomes U+FFFD instead of throwing: serialising never fails.
HttpRequest& HttpRequest::set_json_body(const nlohmann::json& json) {
  return set_json_text(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

HttpRequest& HttpRequest::set_json_body(const nlohmann::ordered_json& json) {
  return set_json_text(json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

HttpRequest& HttpRequest::set_json_text(std::string text) {
  body = std::move(text);
  return set_header("Content-Type", "application/json");
}

}  // namespace vy::net
