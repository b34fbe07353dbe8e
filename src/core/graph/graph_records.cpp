/*
 * Maps node and edge enum values to fixed texts, for display and for stored forms. The views point
 * at string literals, so they stay valid for the whole run.
 */
#include "core/graph/graph_records.h"

namespace vy {

std::string_view kind_label(NodeKindTag tag) {
  // Without a default case a compiler can warn when a new tag is left out; the empty text after
  // the switch is reached just by values not listed here.
  switch (tag) {
    case NodeKindTag::File:
      return "File";
    case NodeKindTag::Function:
      return "Function";
    case NodeKindTag::UiComponent:
      return "UI Component";
    case NodeKindTag::Struct:
      return "Struct";
    case NodeKindTag::Class:
      return "Class";
    case NodeKindTag::Enum:
      return "Enum";
    case NodeKindTag::Interface:
      return "Interface";
    case NodeKindTag::Trait:
      return "Trait";
    case NodeKindTag::ApiEndpoint:
      return "API Endpoint";
    case NodeKindTag::DbModel:
      return "DB Model";
    case NodeKindTag::Import:
      return "Import";
  }
  return "";
}

// Differs from kind_label in three tags: UiComponent, ApiEndpoint and DbModel keep their enum
// spelling, without a space. node_kind_to_json uses this text as a member name, so changing one
// changes the JSON.
std::string_view node_kind_name(NodeKindTag tag) {
  switch (tag) {
    case NodeKindTag::File:
      return "File";
    case NodeKindTag::Function:
      return "Function";
    case NodeKindTag::UiComponent:
      return "UiComponent";
    case NodeKindTag::Struct:
      return "Struct";
    case NodeKindTag::Class:
      return "Class";
    case NodeKindTag::Enum:
      return "Enum";
    case NodeKindTag::Interface:
      return "Interface";
    case NodeKindTag::Trait:
      return "Trait";
    case NodeKindTag::ApiEndpoint:
      return "ApiEndpoint";
    case NodeKindTag::DbModel:
      return "DbModel";
    case NodeKindTag::Import:
      return "Import";
  }
  return "";
}

std::string_view edge_kind_name(EdgeKind kind) {
  switch (kind) {
    case EdgeKind::Contains:
      return "Contains";
    case EdgeKind::Imports:
      return "Imports";
    case EdgeKind::Inherits:
      return "Inherits";
    case EdgeKind::Implements:
      return "Implements";
    case EdgeKind::Instantiates:
      return "Instantiates";
    case EdgeKind::References:
      return "References";
    case EdgeKind::MutatesState:
      return "MutatesState";
  }
  return "";
}

}  // namespace vy
