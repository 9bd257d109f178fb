/*
 * Writes a table's outcome in a run of many tables as one JSON line of the manifest, built with
 * JsonObject.
 */
#include "converter/Manifest.h"

#include "converter/JsonObject.h"
#include "platform/CodePage.h"

namespace ostrane {
namespace {

// Indexed by the TableStatus value, so the order must stay Converted, Failed, Skipped.
constexpr std::string_view StatusNames[] = {"converted", "failed", "skipped"};

} // namespace

std::string ManifestLine(const BatchTable& table, const TableOutcome& outcome) {
    const TableCounts& counts = outcome.Counts;
    const bool converted = outcome.Status == TableStatus::Converted;
    // A code page of 0 is written as a null code_page.
    const std::uint16_t codePage = outcome.CodePage.CodePage;
    JsonObject line;
    line.Text("source", table.Source);
    // Only a converted table names its target.
    if (converted)
        line.Text("target", table.TargetRelative);
    else
        line.Null("target");
    line.Text("status", StatusNames[std::size_t(outcome.Status)])
        .Number("records_in_header", counts.HeaderRecords)
        .Number("present", counts.Present)
        .Number("deleted", counts.Deleted)
        .Number("written", counts.Written)
        .TextOrNull("code_page", codePage == 0 ? std::string() : CodePageName(codePage))
        .Text("code_page_from", CodePageSourceName(outcome.CodePage.Source))
        .Texts("warnings", outcome.Warnings)
        .TextOrNull("error", outcome.Error)
        .Decimal("seconds", outcome.Seconds);
    // The newline ends the line, one line per table.
    return line.Close() + "\n";
}

} // namespace ostrane
