#pragma once
// The grammars compiled into the program (C entry points of the pinned grammar sources).

#include <tree_sitter/api.h>

extern "C" {
const TSLanguage* tree_sitter_javascript(void);
const TSLanguage* tree_sitter_typescript(void);
const TSLanguage* tree_sitter_tsx(void);
const TSLanguage* tree_sitter_rust(void);
const TSLanguage* tree_sitter_html(void);
const TSLanguage* tree_sitter_css(void);
}
