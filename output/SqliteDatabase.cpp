#include "output/SqliteDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/RecordDecoder.h"
#include "output/ColumnTypes.h"
#include "output/OutputSettings.h"
#include "output/Sink.h"
#include "output/TypedValue.h"
#include "output/ValueRules.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/TargetFile.h"

namespace ostrane {
namespace {

std::string QuotedName(std::string_view name) {
    std::string quoted;
    AppendSqlIdentifier(quoted, name);
    return quoted;
}

[[noreturn]] void ThrowSqlite(const std::string& target, const std::string& what) {
    throw ESQLiteError(target + ": " + what);
}

// One connection; closed on every path.
class Connection {
public:
    Connection(const std::string& path, const std::string& name) : name_(name) {
        sqlite3* db = nullptr;
        // No count of the memory in use, which takes a lock per allocation
        // (possible only before the library's first use; later, it stays on).
        static const int memoryStatus = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        (void)memoryStatus;
        // One thread uses the connection: no mutex around every call.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        const int status = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
        db_.reset(db);
        if (status != SQLITE_OK) Fail();
    }

    void Execute(const std::string& sql) {
        if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
    }

    // Whether the schema holds a table, view or index of this name (SQLite
    // compares names without regard to ASCII letter case).
    bool HasObjectNamed(const std::string& name) {
        const auto statement =
            Prepare("SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE");
        sqlite3_bind_text(statement.get(), 1, name.data(), int(name.size()), SQLITE_STATIC);
        const int status = sqlite3_step(statement.get());
        if (status != SQLITE_ROW && status != SQLITE_DONE) Fail();
        return status == SQLITE_ROW;
    }

    struct StatementDeleter {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

    Statement Prepare(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_.get(), sql.c_str(), int(sql.size()), &statement, nullptr) !=
            SQLITE_OK)
            Fail();
        return Statement(statement);
    }

    [[noreturn]] void Fail() const { ThrowSqlite(name_, sqlite3_errmsg(db_.get())); }
    sqlite3* Handle() const { return db_.get(); }

    // Closes the connection, checked (a database that cannot be closed has
    // not been written whole).
    void Close() {
        if (sqlite3_close(db_.get()) != SQLITE_OK) Fail();
        db_.release();
    }

private:
    struct Closer {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    std::string name_;
    std::unique_ptr<sqlite3, Closer> db_;
};

struct Column {
    std::size_t Index = 0; // the field's position in the table
    DatumRule Rule;
    TextKind Kind = TextKind::Characters; // of the text from the field's bytes
    bool Trimmed = false;                 // its rule drops trailing blanks
    std::string Scratch;                  // a text converted for this column's binding
};

// A value of a row waiting for its INSERT.
struct Parameter {
    enum class Type : std::uint8_t { Null, Integer, Real, Text, Blob };
    Type Kind = Type::Null;
    std::int64_t Integer = 0;
    double Real = 0;
    std::string Bytes; // Text and Blob
};

class SqliteSink final : public OutputSink {
public:
    explicit SqliteSink(const SinkRequest& request)
        : name_(request.TargetName), table_(request.TableName) {
        if (IsStreamTarget(request.TargetName))
            ThrowSqlite(name_, "an SQLite database must be a file; name one as the target");
        const std::vector<OutputColumn>& selected = request.Columns;
        // SQLite has no table without columns.
        if (selected.empty())
            ThrowSqlite(name_, "no field to write, and an SQLite table needs a column");
        // A new database is built in a temporary file that takes the
        // target's name only when it is complete.
        if (!FileExists(request.TargetName)) newFile_.emplace(request.TargetName);
        db_.emplace(newFile_ ? newFile_->TemporaryPath() : request.TargetName, name_);
        // The temporary file is nobody's until it is renamed: a journal would
        // protect nothing.
        if (newFile_) db_->Execute("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
        db_->Execute("PRAGMA cache_size=-256");
        db_->Execute("BEGIN IMMEDIATE");
        inTransaction_ = true;
        if (db_->HasObjectNamed(table_))
            throw ESQLiteError("table " + QuotedName(table_) + " already exists");
        db_->Execute(CreateTable(selected));
        // Rows go in by the batch: one statement's work (and the search of
        // the table's end) serves them all.
        const std::size_t columns = selected.size();
        const auto variables = std::size_t(
            std::max(1, sqlite3_limit(db_->Handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1)));
        batchRows_ = std::clamp<std::size_t>(variables / columns, 1, kMostBatchRows);
        insert_ = db_->Prepare(InsertSql(batchRows_, columns));
        insertOne_ = db_->Prepare(InsertSql(1, columns));
        pending_.resize(batchRows_ * columns);
        for (const OutputColumn& written : selected) {
            Column column;
            column.Index = written.Index;
            column.Rule = DatumRuleOf(written.Field, request.Settings);
            column.Kind = TextKindOf(written.Field.FieldType);
            column.Trimmed = column.Rule.Rule == ValueRule::TrimmedText;
            columns_.push_back(std::move(column));
        }
    }

    ~SqliteSink() override {
        if (inTransaction_) Rollback();
    }

    void WriteRecord(const RecordFields& record) override {
        Parameter* row = pending_.data() + pendingRows_ * columns_.size();
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            Column& column = columns_[i];
            Parameter& parameter = row[i];
            parameter.Bytes.clear();
            if (column.Trimmed ? record.AppendTrimmedTextFromBytes(column.Index, parameter.Bytes)
                               : record.AppendTextFromBytes(column.Index, parameter.Bytes)) {
                KeepFieldText(column, parameter);
            } else {
                Keep(parameter,
                     ReadDatum(column.Rule, record.FieldValueOrNil(column.Index), column.Scratch));
            }
            pendingBytes_ += parameter.Bytes.size();
        }
        ++pendingRows_;
        // Long memo texts go in early: the batch holds a copy of each.
        if (pendingRows_ == batchRows_ || pendingBytes_ > kMostPendingBytes) InsertPending();
    }

    void Finish() override {
        InsertPending();
        insert_.reset();
        insertOne_.reset();
        db_->Execute("COMMIT");
        inTransaction_ = false;
        db_->Close();
        if (newFile_) newFile_->Commit();
    }

    std::int64_t TextsRepaired() const override { return textsRepaired_; }

private:
    std::string CreateTable(const std::vector<OutputColumn>& columns) const {
        std::string sql = "CREATE TABLE " + QuotedName(table_) + " (";
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const OutputColumn& column = columns[i];
            if (i > 0) sql += ", ";
            sql += QuotedName(column.Name);
            sql += ' ';
            sql += SqliteType(ColumnTypeOf(column.Field));
        }
        return sql + ")";
    }

    // An INSERT of `rows` rows of `columns` values.
    std::string InsertSql(std::size_t rows, std::size_t columns) const {
        std::string row = "(";
        for (std::size_t i = 0; i < columns; ++i) row += i > 0 ? ", ?" : "?";
        row += ')';
        std::string sql = "INSERT INTO " + QuotedName(table_) + " VALUES ";
        for (std::size_t i = 0; i < rows; ++i) sql.append(i > 0 ? ", " : "").append(row);
        return sql;
    }

    // Inserts the rows kept so far: with the batch's statement when they
    // fill it, else one by one (the last rows, or a batch cut short by long
    // texts), each statement prepared once for the run.
    void InsertPending() {
        const std::size_t columns = columns_.size();
        if (pendingRows_ == batchRows_) {
            Insert(insert_.get(), pending_.data(), pendingRows_ * columns);
        } else {
            for (std::size_t row = 0; row < pendingRows_; ++row)
                Insert(insertOne_.get(), pending_.data() + row * columns, columns);
        }
        pendingRows_ = 0;
        pendingBytes_ = 0;
        // A long text leaves no large copy behind for the rest of the run.
        for (Parameter& parameter : pending_) {
            if (parameter.Bytes.capacity() > kKeptParameterBytes)
                std::string().swap(parameter.Bytes);
        }
    }

    void Insert(sqlite3_stmt* statement, const Parameter* parameters, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) Bind(statement, int(i + 1), parameters[i]);
        if (sqlite3_step(statement) != SQLITE_DONE) db_->Fail();
        sqlite3_reset(statement);
    }

    // The datum as a parameter of its row; texts and bytes are copied, as
    // the record they come from is read again before the row goes in.
    void Keep(Parameter& parameter, const Datum& datum) {
        parameter.Bytes.clear();
        switch (datum.Kind) {
        case DatumKind::Null: parameter.Kind = Parameter::Type::Null; return;
        case DatumKind::Integer: KeepInteger(parameter, datum.Integer); return;
        case DatumKind::Real: KeepReal(parameter, datum.Real); return;
        case DatumKind::Currency: KeepReal(parameter, double(datum.Integer) / 10000.0); return;
        case DatumKind::Boolean: KeepInteger(parameter, datum.Boolean ? 1 : 0); return;
        case DatumKind::Date: AppendIsoDate(parameter.Bytes, datum.Parts); break;
        case DatumKind::Time: AppendIsoTime(parameter.Bytes, datum.Parts); break;
        case DatumKind::DateTime: AppendIsoDateTime(parameter.Bytes, datum.Parts, ' '); break;
        case DatumKind::Text: KeepText(parameter, datum.Bytes); break;
        case DatumKind::Binary:
            parameter.Kind = Parameter::Type::Blob;
            parameter.Bytes.assign(datum.Bytes);
            return;
        }
        parameter.Kind = Parameter::Type::Text;
    }

    // The text a field's bytes gave, in parameter.Bytes, as the parameter
    // its value would be.  The run is as under the C locale: a number's text
    // is a plain decimal of at most 15 significant digits (the writers leave
    // other texts to the value), which reads back as the value's double; a
    // date's is yyyy-mm-dd; a logical's 1 or 0.
    void KeepFieldText(Column& column, Parameter& parameter) {
        std::string& text = parameter.Bytes;
        if (text.empty()) { // no value, or an empty text
            parameter.Kind = Parameter::Type::Null;
            return;
        }
        switch (column.Kind) {
        case TextKind::Number: {
            const double value = PlainDecimalValue(text);
            text.clear();
            return KeepReal(parameter, value);
        }
        case TextKind::Logical: {
            const bool truth = text[0] == '1';
            text.clear();
            return KeepInteger(parameter, truth ? 1 : 0);
        }
        case TextKind::Date: parameter.Kind = Parameter::Type::Text; return;
        case TextKind::Characters: break;
        }
        parameter.Kind = Parameter::Type::Text;
        if (IsValidUtf8(text)) return;
        // Kept again from a copy, as the value's text would be.
        column.Scratch.swap(text);
        text.clear();
        KeepText(parameter, column.Scratch);
    }

    static void KeepInteger(Parameter& parameter, std::int64_t value) {
        parameter.Kind = Parameter::Type::Integer;
        parameter.Integer = value;
    }

    static void KeepReal(Parameter& parameter, double value) {
        parameter.Kind = Parameter::Type::Real;
        parameter.Real = value;
    }

    // Texts go in as UTF-8; one that is not is read byte by byte as
    // Windows-1252, as the other outputs for tools do.  parameter.Bytes is
    // empty.
    void KeepText(Parameter& parameter, std::string_view text) {
        if (IsValidUtf8(text)) {
            parameter.Bytes.assign(text);
        } else {
            AppendBytesAsWindows1252(text, parameter.Bytes);
            ++textsRepaired_;
        }
    }

    static void Bind(sqlite3_stmt* statement, int at, const Parameter& parameter) {
        const std::string& bytes = parameter.Bytes;
        switch (parameter.Kind) {
        case Parameter::Type::Null: sqlite3_bind_null(statement, at); return;
        case Parameter::Type::Integer: sqlite3_bind_int64(statement, at, parameter.Integer); return;
        case Parameter::Type::Real: sqlite3_bind_double(statement, at, parameter.Real); return;
        case Parameter::Type::Text:
            sqlite3_bind_text64(statement, at, bytes.data(), bytes.size(), SQLITE_STATIC,
                                SQLITE_UTF8);
            return;
        case Parameter::Type::Blob:
            sqlite3_bind_blob64(statement, at, bytes.data(), bytes.size(), SQLITE_STATIC);
            return;
        }
    }

    void Rollback() noexcept {
        try {
            insert_.reset();
            insertOne_.reset();
            db_->Execute("ROLLBACK");
        } catch (...) {
            // The connection closes without committing, which rolls back too.
        }
    }

    std::string name_;
    std::string table_;
    // Declared before the connection, so that the connection closes first.
    std::optional<TargetFile> newFile_;
    std::optional<Connection> db_;
    Connection::Statement insert_;    // of batchRows_ rows
    Connection::Statement insertOne_; // of one row
    std::vector<Column> columns_;
    static constexpr std::size_t kMostBatchRows = 100;
    static constexpr std::size_t kMostPendingBytes = std::size_t(1) << 20;
    static constexpr std::size_t kKeptParameterBytes = std::size_t(64) << 10;
    std::size_t batchRows_ = 1;
    // The rows not yet inserted: pendingRows_ rows of one parameter per
    // column, holding pendingBytes_ bytes of texts.
    std::vector<Parameter> pending_;
    std::size_t pendingRows_ = 0;
    std::size_t pendingBytes_ = 0;
    bool inTransaction_ = false;
    std::int64_t textsRepaired_ = 0;
};

} // namespace

std::unique_ptr<OutputSink> MakeSqliteSink(const SinkRequest& request) {
    return std::make_unique<SqliteSink>(request);
}

} // namespace ostrane
