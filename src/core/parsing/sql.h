#pragma once
// SQL schema scripts (tables as database models, foreign keys as references) and the table names
// that SQL text embedded in code reads or writes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_model/parsed_file.h"
#include "core/parsing/parse_budget.h"
#include "core/support/result.h"

namespace vy {

// Never fails; the path is not used.
Result<ParsedFile> parse_sql(std::string_view text, std::optional<std::string_view> path,
                             ParseDeadline deadline = {});

// Tables named after INSERT INTO, DELETE FROM, FROM, JOIN and UPDATE; sorted, without duplicates.
std::vector<std::string> extract_sql_table_names(std::string_view text);

// The table name written at the start of `text` (schema prefix, quotes and brackets removed).
std::optional<std::string> read_sql_identifier(std::string_view text);

// The table named after `keyword` ("CREATE TABLE" or "ALTER TABLE") in `line`.
std::optional<std::string> table_after_keyword(std::string_view line, std::string_view keyword);

// The tables named after each REFERENCES of `line`, in order.
std::vector<std::string> referenced_tables(std::string_view line);

// Appends one References relation (table, Type) -> (name, Type) per name.
void add_reference_relations(std::vector<ParsedRelation>& relations, std::string_view table,
                             const std::vector<std::string>& names);

}  // namespace vy
