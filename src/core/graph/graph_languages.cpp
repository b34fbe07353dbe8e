/*
 * Tells the schema languages (Proto, GraphQl, OpenApi) apart from the rest.
 */
#include "core/graph/graph_languages.h"

namespace vy {

bool is_schema_language(LanguageId language) {
  return language == LanguageId::Proto || language == LanguageId::GraphQl ||
         language == LanguageId::OpenApi;
}

}  // namespace vy
