/*
 * Picks the sink for a run's output form from one table, in which each form has a maker and a flag
 * for whether its sink reads fields as texts. MakeSink and ReadsFieldsAsTexts both look up the
 * settings' form there, so the two answers always come from the same entry.
 */
#include "output/Sink.h"

#include "output/JsonLine.h"
#include "output/LineFormat.h"
#include "output/OutputSettings.h"
#include "output/SqlScript.h"
#include "output/SqliteDatabase.h"

namespace ostrane {
namespace {

struct SinkMaker {
    OutputForm Form;
    std::unique_ptr<OutputSink> (*Make)(const SinkRequest&);
    bool ReadsTexts; // see ReadsFieldsAsTexts
};

// Csv is made by the same maker as Lines.
constexpr SinkMaker SinkMakers[] = {
    {OutputForm::Lines, MakeLineSink, true},    {OutputForm::Csv, MakeLineSink, true},
    {OutputForm::Json, MakeJsonSink, true},     {OutputForm::Sql, MakeSqlScriptSink, true},
    {OutputForm::Sqlite, MakeSqliteSink, true},
};

const SinkMaker& MakerOf(OutputForm form) {
    for (const SinkMaker& maker : SinkMakers) {
        if (maker.Form == form) return maker;
    }
    // A form missing from the table falls back to the first entry, the lines.
    return SinkMakers[0];
}

} // namespace

std::unique_ptr<OutputSink> MakeSink(const SinkRequest& request) {
    return MakerOf(request.Settings.Form).Make(request);
}

bool ReadsFieldsAsTexts(const OutputSettings& settings) {
    return MakerOf(settings.Form).ReadsTexts;
}

} // namespace ostrane
