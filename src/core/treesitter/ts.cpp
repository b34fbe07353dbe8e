/*
 * Compiles query source into a Query whose copies share one TSQuery, reports a failed compile as
 * an error text, and translates between capture indexes and names.
 */
#include "core/treesitter/ts.h"

#include <string>

#include "core/treesitter/parse_arena.h"

namespace vy::ts {

namespace {
const char* query_error_name(TSQueryError error) {
  switch (error) {
    case TSQueryErrorSyntax:
      return "syntax";
    case TSQueryErrorNodeType:
      return "node type";
    case TSQueryErrorField:
      return "field";
    case TSQueryErrorCapture:
      return "capture";
    case TSQueryErrorStructure:
      return "structure";
    case TSQueryErrorLanguage:
      return "language";
    default:
      return "unknown";
  }
}
}  // namespace

vy::Result<Query> Query::compile(const TSLanguage* language, std::string_view source) {
  const OutsideParseArena outside;
  uint32_t error_offset = 0;
  TSQueryError error_type = TSQueryErrorNone;
  TSQuery* raw = ts_query_new(language, source.data(), static_cast<uint32_t>(source.size()),
                              &error_offset, &error_type);
  if (raw == nullptr) {
    // The offset counts bytes into `source`, so an error at the very start reads "query syntax
    // error at offset 0".
    return vy::fail("query " + std::string(query_error_name(error_type)) + " error at offset " +
                    std::to_string(error_offset));
  }
  Query query;
  query.query_ = std::shared_ptr<TSQuery>(raw, Deleter{});
  return query;
}

std::string_view Query::capture_name(uint32_t index) const {
  uint32_t length = 0;
  const char* name = ts_query_capture_name_for_id(query_.get(), index, &length);
  // The view points into the query's own storage, so it must not be used after the last Query
  // sharing it is gone.
  return name ? std::string_view(name, length) : std::string_view{};
}

// Scans the names in index order: with captures @a and @b, "b" gives 1 (names carry no @).
std::optional<uint32_t> Query::capture_index(std::string_view name) const {
  for (uint32_t i = 0; i < capture_count(); ++i) {
    if (capture_name(i) == name) return i;
  }
  return std::nullopt;
}

}  // namespace vy::ts
