// A report of the support commands: rows of named columns, printed as JSON (an
// array of objects) or, with --tabela, as a table a person reads in a terminal.
#pragma once

#include <string>
#include <vector>

#include "json.h"

namespace cli {

struct Report {
    std::vector<std::string> columns;
    std::vector<std::vector<evolution::JsonValue>> rows;  // one value per column
};

evolution::JsonValue reportJson(const Report& report);
// Columns padded to their widest cell; line breaks and tabs inside a cell are
// shown escaped, so that one row stays one line. With a width (a console's
// columns), the widest columns are narrowed until a line fits, their longer cells
// cut with "…", and a last line says so and how to see them whole; 0: whole.
std::string reportTable(const Report& report, std::size_t width = 0);

// The first `characters` characters of a UTF-8 text, "…" marking a cut.
std::string cutText(const std::string& text, std::size_t characters);

}  // namespace cli
