// A private PostgreSQL server for the tests that load the converter's SQL: a
// cluster made with initdb in a temporary folder, listening on a Unix socket
// in that folder only (no TCP), stopped and removed when the object goes
// away.  The server is a child of the test program and gets SIGQUIT (an
// immediate shutdown) when the test program dies, so none outlives a crash.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "support/Process.h"

namespace ostrane::test {

// One value read back from the server; no value is SQL NULL.
using SqlValue = std::optional<std::string>;
using SqlRow = std::vector<SqlValue>;

// The rows of COPY's text format: one line per row, tabs between the
// values, \N for NULL, backslash escapes.  Throws std::runtime_error on a
// malformed escape.
std::vector<SqlRow> ParseCopyText(std::string_view text);

class PostgresServer {
public:
    // Starts a server.  Throws std::runtime_error saying why when
    // PostgreSQL is not installed or does not start.
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // The server of this test program, started by the first caller (initdb
    // takes seconds) and stopped at exit; null when there is none, and then
    // WhyNoShared() says why, for GTEST_SKIP.
    static PostgresServer* Shared();
    static const std::string& WhyNoShared();

    // A new empty database of its own for one test; returns its name.
    std::string CreateDatabase();

    // psql -v ON_ERROR_STOP=1 -X -q on `database` with more arguments,
    // `input` as its standard input; UTF-8 and ISO dates on the client side.
    ProcessResult Psql(const std::string& database, const std::vector<std::string>& arguments,
                       const std::string& input = {}, int timeoutSeconds = 120) const;
    // Runs the script in a file, or ("-") the one given as standard input.
    ProcessResult RunFile(const std::string& database, const std::string& path,
                          const std::string& input = {}) const;
    // The variables that point a plain `psql` (or any libpq client) at this
    // server and database as its superuser.
    std::vector<std::pair<std::string, std::string>>
    ClientEnvironment(const std::string& database) const;
    // The rows that a query returns, read through COPY (query) TO STDOUT.
    // Throws std::runtime_error with psql's message when the query fails.
    std::vector<SqlRow> Query(const std::string& database, const std::string& query) const;

private:
    std::string folder_;   // data/, the socket and the server's log
    std::string programs_; // the folder of initdb, postgres and psql
    pid_t server_ = -1;
    int databases_ = 0; // how many CreateDatabase made

    void Start();
    void Stop();
    void WaitUntilReady();
};

} // namespace ostrane::test
