#include "output/SqliteDatabase.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// An identifier in double quotes, a quote inside doubled.
std::string QuotedName(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

[[noreturn]] void ThrowSqlite(const std::string& target, const std::string& what) {
    throw ESQLiteError(target + ": " + what);
}

// One connection; closed on every path.
class Connection {
public:
    Connection(const std::string& path, const std::string& name) : name_(name) {
        sqlite3* db = nullptr;
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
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
    std::string Scratch; // a text converted for this column's binding
};

class SqliteSink final : public OutputSink {
public:
    explicit SqliteSink(const SinkRequest& request)
        : name_(request.TargetName), table_(request.TableName) {
        if (IsStreamTarget(request.TargetName))
            ThrowSqlite(name_, "an SQLite database must be a file; name one as the target");
        const ColumnSelection selection = SelectColumns(request.Fields, request.Settings);
        // SQLite has no table without columns.
        if (selection.Columns.empty())
            ThrowSqlite(name_, "no field to write, and an SQLite table needs a column");
        // A new database is built in a temporary file that takes the
        // target's name only when it is complete.
        if (!FileExists(request.TargetName)) newFile_.emplace(request.TargetName);
        db_.emplace(newFile_ ? newFile_->TemporaryPath() : request.TargetName, name_);
        // The temporary file is nobody's until it is renamed: a journal would
        // protect nothing.
        if (newFile_) db_->Execute("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
        db_->Execute("BEGIN IMMEDIATE");
        inTransaction_ = true;
        if (db_->HasObjectNamed(table_))
            throw ESQLiteError("table " + QuotedName(table_) + " already exists");
        db_->Execute(CreateTable(selection));
        insert_ = db_->Prepare(Insert(selection));
        for (const OutputColumn& selected : selection.Columns) {
            Column column;
            column.Index = selected.Index;
            column.Rule.Rule =
                RuleForField(selected.Field.FieldType, selected.Field.Length, request.Settings);
            column.Rule.Dates = DateFormOf(selected.Field);
            columns_.push_back(std::move(column));
        }
    }

    ~SqliteSink() override {
        if (inTransaction_) Rollback();
    }

    void WriteRecord(const RecordFields& record) override {
        sqlite3_stmt* statement = insert_.get();
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            Column& column = columns_[i];
            Bind(statement, int(i + 1), column,
                 ReadDatum(column.Rule, record.FieldValueOrNil(column.Index), column.Scratch));
        }
        if (sqlite3_step(statement) != SQLITE_DONE) db_->Fail();
        sqlite3_reset(statement);
    }

    void Finish() override {
        insert_.reset();
        db_->Execute("COMMIT");
        inTransaction_ = false;
        db_->Close();
        if (newFile_) newFile_->Commit();
    }

    std::int64_t TextsRepaired() const override { return textsRepaired_; }

private:
    std::string CreateTable(const ColumnSelection& selection) const {
        std::string sql = "CREATE TABLE " + QuotedName(table_) + " (";
        for (std::size_t i = 0; i < selection.Columns.size(); ++i) {
            const OutputColumn& column = selection.Columns[i];
            if (i > 0) sql += ", ";
            sql += QuotedName(column.Name);
            sql += ' ';
            sql += SqliteType(ColumnTypeOf(column.Field));
        }
        return sql + ")";
    }

    std::string Insert(const ColumnSelection& selection) const {
        std::string sql = "INSERT INTO " + QuotedName(table_) + " VALUES (";
        for (std::size_t i = 0; i < selection.Columns.size(); ++i) sql += i > 0 ? ", ?" : "?";
        return sql + ")";
    }

    void Bind(sqlite3_stmt* statement, int at, Column& column, const Datum& datum) {
        switch (datum.Kind) {
        case DatumKind::Null: sqlite3_bind_null(statement, at); return;
        case DatumKind::Integer: sqlite3_bind_int64(statement, at, datum.Integer); return;
        case DatumKind::Real: sqlite3_bind_double(statement, at, datum.Real); return;
        case DatumKind::Currency:
            sqlite3_bind_double(statement, at, double(datum.Integer) / 10000.0);
            return;
        case DatumKind::Boolean: sqlite3_bind_int(statement, at, datum.Boolean ? 1 : 0); return;
        case DatumKind::Date:
        case DatumKind::DateTime:
        case DatumKind::Time: BindDate(statement, at, column, datum); return;
        case DatumKind::Text: BindText(statement, at, column, datum.Bytes); return;
        case DatumKind::Binary:
            sqlite3_bind_blob64(statement, at, datum.Bytes.data(), datum.Bytes.size(),
                                SQLITE_STATIC);
            return;
        }
    }

    void BindDate(sqlite3_stmt* statement, int at, Column& column, const Datum& datum) {
        std::string& text = column.Scratch;
        text.clear();
        if (datum.Kind == DatumKind::Date) {
            AppendIsoDate(text, datum.Parts);
        } else if (datum.Kind == DatumKind::Time) {
            AppendIsoTime(text, datum.Parts);
        } else {
            AppendIsoDateTime(text, datum.Parts, ' ');
        }
        sqlite3_bind_text64(statement, at, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    }

    // Texts go in as UTF-8; one that is not is read byte by byte as
    // Windows-1252, as the other outputs for tools do.
    void BindText(sqlite3_stmt* statement, int at, Column& column, std::string_view text) {
        if (!IsValidUtf8(text)) {
            std::string repaired;
            AppendBytesAsWindows1252(text, repaired);
            column.Scratch = std::move(repaired);
            text = column.Scratch;
            ++textsRepaired_;
        }
        sqlite3_bind_text64(statement, at, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    }

    void Rollback() noexcept {
        try {
            insert_.reset();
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
    Connection::Statement insert_;
    std::vector<Column> columns_;
    bool inTransaction_ = false;
    std::int64_t textsRepaired_ = 0;
};

} // namespace

std::unique_ptr<OutputSink> MakeSqliteSink(const SinkRequest& request) {
    return std::make_unique<SqliteSink>(request);
}

} // namespace ostrane
