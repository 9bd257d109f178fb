// The conversion driver: one table in, one text file out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "converter/ConvertSettings.h"
#include "converter/Run.h"
#include "dbase/QzDBF.h"
#include "framework/QzCells.h"
#include "output/Columns.h"
#include "platform/Exceptions.h"
#include "platform/Value.h"

namespace ostrane {

// Converts settings.SourceName into settings.TargetName ("-": standard
// output).  A missing source prints "dBase file not found." (on standard
// error when the lines go to standard output) and returns false; every other
// failure throws.  An error raised while a record was converted arrives as
// ERecordError.
bool ConvertTable(TA& ta, const ConvertSettings& settings);

// The record counts of one conversion, for a report of many tables: known
// as far as the run got (zero before the header was read).
struct TableCounts {
    std::int64_t HeaderRecords = 0; // the header's count
    std::int64_t Present = 0;       // of those, the records the file holds
    std::int64_t Deleted = 0;       // of those, the records marked deleted
    std::int64_t Written = 0;       // lines (objects) written for records
};

// The same conversion, filling counts as it goes.
bool ConvertTable(TA& ta, const ConvertSettings& settings, TableCounts& counts);

// The fields of the table the reader parsed as the outputs know them.
std::vector<FieldDescriptor> FieldDescriptors(TDBF& reader, const TDBFHeader& header);

// An error that stopped the conversion of one record: the class name and
// message of the original error, and the 0-based record index.
class ERecordError : public Exception {
public:
    ERecordError(const Exception& cause, std::int64_t record);
    const char* ClassName() const noexcept override { return className_.c_str(); }
    std::int64_t Record() const noexcept { return record_; }
    // The message followed by " (record <n>)".
    std::string MessageWithRecord() const;

private:
    std::string className_;
    std::int64_t record_;
};

} // namespace ostrane
