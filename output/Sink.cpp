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
};

constexpr SinkMaker SinkMakers[] = {
    {OutputForm::Lines, MakeLineSink},    {OutputForm::Csv, MakeLineSink},
    {OutputForm::Json, MakeJsonSink},     {OutputForm::Sql, MakeSqlScriptSink},
    {OutputForm::Sqlite, MakeSqliteSink},
};

} // namespace

std::unique_ptr<OutputSink> MakeSink(const SinkRequest& request) {
    for (const SinkMaker& maker : SinkMakers) {
        if (maker.Form == request.Settings.Form) return maker.Make(request);
    }
    return MakeLineSink(request);
}

bool ReadsFieldsAsTexts(const OutputSettings& settings,
                        const std::vector<FieldDescriptor>& fields) {
    return settings.Form == OutputForm::Lines && LineValueRules(fields, settings).empty();
}

} // namespace ostrane
