#include "converter/Manifest.h"

#include <iterator>

#include "converter/JsonObject.h"
#include "platform/CodePage.h"

namespace ostrane {
namespace {

// By TableStatus.
constexpr std::string_view StatusNames[] = {"converted", "failed", "skipped"};
static_assert(std::size(StatusNames) == std::size_t(TableStatus::Skipped) + 1);

} // namespace

std::string ErrorText(std::string_view className, std::string_view message,
                      std::string_view reason) {
    std::string text(className);
    text.append(": ").append(message);
    if (!reason.empty()) text.append(" (").append(reason).append(")");
    return text;
}

std::string ManifestLine(const BatchTable& table, const TableOutcome& outcome) {
    const TableCounts& counts = outcome.Counts;
    const bool converted = outcome.Status == TableStatus::Converted;
    const std::uint16_t codePage = outcome.CodePage.CodePage;
    JsonObject line;
    line.Text("source", table.Source);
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
    return line.Close() + "\n";
}

} // namespace ostrane
