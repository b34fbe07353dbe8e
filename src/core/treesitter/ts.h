#pragma once
// Small owning wrappers over the tree-sitter C API. Nodes (TSNode) are plain values and used
// directly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "core/support/result.h"

namespace vy::ts {

class Tree {
 public:
  Tree() = default;
  explicit Tree(TSTree* tree) : tree_(tree) {}
  TSTree* get() const { return tree_.get(); }
  explicit operator bool() const { return tree_ != nullptr; }
  TSNode root() const { return ts_tree_root_node(tree_.get()); }
  // Gives up ownership without deleting (a tree in a ParseArena goes with the arena).
  TSTree* release() { return tree_.release(); }

 private:
  struct Deleter {
    void operator()(TSTree* t) const { ts_tree_delete(t); }
  };
  std::unique_ptr<TSTree, Deleter> tree_;
};

class Parser {
 public:
  Parser() : parser_(ts_parser_new()) {}
  TSParser* get() const { return parser_.get(); }
  // False when the grammar's ABI version is not one this runtime supports.
  bool set_language(const TSLanguage* language) {
    return ts_parser_set_language(parser_.get(), language);
  }
  // No tree only when no language is set (or parsing was cancelled).
  Tree parse(std::string_view source) {
    return Tree(ts_parser_parse_string(parser_.get(), nullptr, source.data(),
                                       static_cast<uint32_t>(source.size())));
  }
  // The same with a progress callback, which cancels the parse by returning true.
  Tree parse(std::string_view source, TSParseOptions options) {
    struct Whole {
      std::string_view text;
    } whole{source};
    TSInput input{};
    input.payload = &whole;
    input.encoding = TSInputEncodingUTF8;
    input.read = [](void* payload, uint32_t byte, TSPoint, uint32_t* read) -> const char* {
      std::string_view text = static_cast<Whole*>(payload)->text;
      if (byte >= text.size()) {
        *read = 0;
        return "";
      }
      *read = static_cast<uint32_t>(text.size() - byte);
      return text.data() + byte;
    };
    return Tree(ts_parser_parse_with_options(parser_.get(), nullptr, input, options));
  }

 private:
  struct Deleter {
    void operator()(TSParser* p) const { ts_parser_delete(p); }
  };
  std::unique_ptr<TSParser, Deleter> parser_;
};

// A compiled query. Immutable once built, so one instance may be shared between threads; compiled
// outside any open ParseArena, since it outlives the parse that first needs it.
class Query {
 public:
  static vy::Result<Query> compile(const TSLanguage* language, std::string_view source);
  TSQuery* get() const { return query_.get(); }
  uint32_t capture_count() const { return ts_query_capture_count(query_.get()); }
  std::string_view capture_name(uint32_t index) const;
  std::optional<uint32_t> capture_index(std::string_view name) const;

 private:
  struct Deleter {
    void operator()(TSQuery* q) const { ts_query_delete(q); }
  };
  std::shared_ptr<TSQuery> query_;
};

class QueryCursor {
 public:
  QueryCursor() : cursor_(ts_query_cursor_new()) {}
  void exec(const Query& query, TSNode node) {
    ts_query_cursor_exec(cursor_.get(), query.get(), node);
  }
  // The same with a progress callback, which halts the matches (next_match returns false) by
  // returning true. `options` must outlive the matches.
  void exec(const Query& query, TSNode node, const TSQueryCursorOptions& options) {
    ts_query_cursor_exec_with_options(cursor_.get(), query.get(), node, &options);
  }
  // At most `limit` matches in progress at once; past it the earliest-started one is dropped.
  void set_match_limit(uint32_t limit) { ts_query_cursor_set_match_limit(cursor_.get(), limit); }
  bool next_match(TSQueryMatch* match) { return ts_query_cursor_next_match(cursor_.get(), match); }
  bool next_capture(TSQueryMatch* match, uint32_t* capture_index) {
    return ts_query_cursor_next_capture(cursor_.get(), match, capture_index);
  }
  TSQueryCursor* get() const { return cursor_.get(); }

 private:
  struct Deleter {
    void operator()(TSQueryCursor* c) const { ts_query_cursor_delete(c); }
  };
  std::unique_ptr<TSQueryCursor, Deleter> cursor_;
};

class TreeCursor {
 public:
  explicit TreeCursor(TSNode node) : cursor_(ts_tree_cursor_new(node)) {}
  ~TreeCursor() { ts_tree_cursor_delete(&cursor_); }
  TreeCursor(const TreeCursor&) = delete;
  TreeCursor& operator=(const TreeCursor&) = delete;

  TSNode node() const { return ts_tree_cursor_current_node(&cursor_); }
  TSFieldId field_id() const { return ts_tree_cursor_current_field_id(&cursor_); }
  uint32_t depth() const { return ts_tree_cursor_current_depth(&cursor_); }
  bool goto_first_child() { return ts_tree_cursor_goto_first_child(&cursor_); }
  bool goto_next_sibling() { return ts_tree_cursor_goto_next_sibling(&cursor_); }
  bool goto_parent() { return ts_tree_cursor_goto_parent(&cursor_); }
  void reset(TSNode node) { ts_tree_cursor_reset(&cursor_, node); }

 private:
  mutable TSTreeCursor cursor_;
};

// The source text a node spans (byte offsets into `source`).
inline std::string_view node_text(TSNode node, std::string_view source) {
  uint32_t start = ts_node_start_byte(node);
  uint32_t end = ts_node_end_byte(node);
  if (start > source.size() || end > source.size() || end < start) return {};
  return source.substr(start, end - start);
}

inline std::string_view node_kind(TSNode node) {
  return ts_node_type(node);
}

}  // namespace vy::ts
