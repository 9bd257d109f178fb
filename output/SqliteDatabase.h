// The SQLite output: the target is a database file (created when missing)
// that gains one table, declared with the SQLite types of the columns and
// filled in one transaction through a prepared statement.  A failed run
// leaves the database as it was, and a database it created does not appear.
#pragma once

#include <memory>

namespace ostrane {

struct SinkRequest;
class OutputSink;

std::unique_ptr<OutputSink> MakeSqliteSink(const SinkRequest& request);

} // namespace ostrane
