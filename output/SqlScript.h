// A PostgreSQL script: CREATE TABLE with the columns' types, then COPY ...
// FROM STDIN with one line per record in COPY's text format and the end
// mark, all in one transaction, so that a load that fails leaves nothing.
// psql -v ON_ERROR_STOP=1 -f <script> loads it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "output/ColumnTypes.h"

namespace ostrane {

struct SinkRequest;
class OutputSink;

// Appends a UTF-8 text as one value of COPY's text format: backslash, TAB,
// LF and CR escaped.  PostgreSQL's texts cannot hold NUL: each becomes
// U+FFFD.  Returns how many did.
std::size_t AppendCopyText(std::string& out, std::string_view text);
// Appends bytes as one bytea value of COPY's text format: bytea's hex form,
// its backslash escaped (\\x0aff).
void AppendCopyBytes(std::string& out, std::string_view bytes);
// Appends a finite number in plain decimal notation (no exponent, no
// negative zero): the fewest digits after the point that read back as the
// same double.
void AppendPlainDecimal(std::string& out, double value);

// The digits of the values of a number column, noted as they are written,
// to tell whether the type the column was declared with holds them all.
class NumberRange {
public:
    // A value and its plain decimal text (AppendPlainDecimal).
    void Note(double value, std::string_view text);
    // The same for a plain decimal text alone (of a field's bytes).  Its
    // value is read only when it is whole and beyond 32 bits' reach: Needed
    // compares only whole values, and only with the bounds of 32 and 64
    // bits.
    void NoteText(std::string_view text);
    // The declaration that holds every value noted: the column's own
    // (integer, bigint, numeric(p,s)) when it does, else the next wider: a
    // whole number too big for 32 bits bigint, anything else a numeric
    // with room for the most digits seen before and after the point, or an
    // unconstrained numeric beyond PostgreSQL's precision of 1000.
    std::string Needed(ColumnType type, NumericShape shape) const;

private:
    void NoteValue(double value);

    int integerDigits_ = 0;
    int fractionDigits_ = 0;
    // The extremes of the values noted; a whole text's within 32 bits may
    // be left out, as it moves neither across a bound that Needed tests.
    double lowest_ = 0;
    double highest_ = 0;
};

// The sink of the PostgreSQL script.  A file target declares the number
// columns of N and F fields with room to spare and, at the end, writes each
// one's needed type over its declaration; a streamed target declares them
// numeric and ends with an ALTER TABLE to the needed types.
std::unique_ptr<OutputSink> MakeSqlScriptSink(const SinkRequest& request);

} // namespace ostrane
