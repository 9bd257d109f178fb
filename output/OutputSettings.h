// What shapes the output of a run: its form and, for the lines people read,
// delimiter, qualifier, widths and the header and type lines.  The command
// line fills these as part of the run's settings.
#pragma once

#include <cstdint>
#include <string>

namespace ostrane {

// The one-byte text holding NUL: as delimiter or qualifier it means none.
inline const std::string NoneMark(1, '\0');

// What the output is made for: people (the delimited or fixed-width lines,
// shaped by the switches), or other tools (RFC 4180 CSV, JSON Lines, a
// PostgreSQL script, an SQLite database), whose runs are as under the C
// locale whatever the user's locale.
enum class OutputForm : std::uint8_t { Lines, Csv, Json, Sql, Sqlite };

struct OutputSettings {
    bool HeaderLine = false;
    bool TypeLine = false;
    bool FixedWidth = false;
    std::string Delimiter = "\t";
    std::string Qualifier = NoneMark;
    std::string RecordSeparator = "\r\n";
    // The qualifier goes only around values that hold the delimiter, the
    // qualifier, CR or LF (CSV); otherwise around every non-empty value.
    bool QuoteWhenNeeded = false;
    // Trailing blanks of C and V values are dropped.
    bool TrimTexts = false;
    OutputForm Form = OutputForm::Lines;
    std::string FieldList; // lower case, ends in ";" unless empty
    // The table the database outputs create; empty: the source's file name
    // without its extension.
    std::string TableName;
};

// True for every form but the lines: the run formats as under the C locale
// and writes UTF-8 texts.
inline bool IsForOtherTools(const OutputSettings& settings) {
    return settings.Form != OutputForm::Lines;
}

// True for the forms whose columns carry types (all but the lines): their
// column names are unique and Visual FoxPro's _NullFlags is left out.
inline bool HasTypedColumns(const OutputSettings& settings) {
    return settings.Form != OutputForm::Lines;
}

} // namespace ostrane
