// Every example command of the README, the manual page and the help runs as
// written when pasted into a POSIX shell, beside the example table, and
// writes what the text says it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/PostgresServer.h"
#include "support/Process.h"

namespace ostrane::test {
namespace {

namespace fs = std::filesystem;

const std::string SourceDir = OSTRANE_SOURCE_DIR;

// What an example command writes: to a file, or to standard output ("-").
struct Expectation {
    // Path of the file to check, relative to the work folder, or "-" to check standard output
    // instead; for the archive example it is a nested path under out/.
    std::string Output;
    // Compared with the count of '\n' bytes in the whole output, so a final line without LF is not
    // counted. Zero means a binary file, checked only by its leading bytes.
    std::size_t Lines = 0;   // LF-ended lines
    std::string FirstLine;   // without its line end
    std::string OtherLine;   // a further line that must be there, when not empty
    // Compared exactly, and empty by default. So every example except the archive one must leave
    // standard error empty.
    std::string Stderr = {}; // what standard error must hold
};

// Keyed by the exact command text as it appears in the documents. Changing an example's wording
// therefore needs the same change here, or RunLine reports that the example has no expectation.
// The function-local static is built once, on the first call.
const std::map<std::string, Expectation>& Expectations() {
    static const std::map<std::string, Expectation> table{
        {"ostrane customers.dbf customers.txt /H",
         {"customers.txt", 13, "ID\tNAME\tCITY\tBALANCE\tSINCE\tACTIVE\tNOTES", ""}},
        {"ostrane customers.dbf customers.csv /H /DELIMITER=, '/QUALIFIER=\\34'",
         {"customers.csv", 13, R"("ID","NAME","CITY","BALANCE","SINCE","ACTIVE","NOTES")",
          R"("3","Carla O'Neil        ","Trondheim   ","0","2021-11-30","1","Moved from Dublin.)"}},
        {"ostrane customers.dbf - '/FIELDS=name;city' /RECORDSEPARATOR=LF | head -n 3",
         {"-", 3, "Astrid Berg         \tOslo        ", "Carla O'Neil        \tTrondheim   "}},
        {"ostrane customers.dbf oslo.txt '/FILTER=TRIM([CITY]) = \"Oslo\"'",
         {"oslo.txt", 3,
          "1\tAstrid Berg         \tOslo        \t1250\t2019-03-14\t1\tPays on time.",
          "10\tJonas Eriksen       \tOslo        \t-1200\t2016-09-18\t0\t"}},
        {"ostrane customers.dbf rich.txt '/FILTER=([BALANCE] > 1000) AND ([ACTIVE] = 1)' "
         "'/FIELDS=name;balance'",
         {"rich.txt", 3, "Astrid Berg         \t1250", "Greta Nilsen        \t5000"}},
        {"ostrane customers.dbf rich.txt '/FILTER=([BALANCE] > 1000) AND ([ACTIVE] = 1)'",
         {"rich.txt", 3,
          "1\tAstrid Berg         \tOslo        \t1250\t2019-03-14\t1\tPays on time.", ""}},
        {"ostrane customers.dbf customers.fixed /H /FIXED '/DELIMITER=\\32' "
         "'/FIELDS=id;name;city;balance'",
         {"customers.fixed", 12, "ID   NAME                 CITY         BALANCE  ",
          "   1 Astrid Berg          Oslo              1250"}},
        // A database: Lines 0, FirstLine its first bytes.
        {"ostrane customers.dbf shop.db /SQLITE", {"shop.db", 0, "SQLite format 3", ""}},
        {"ostrane customers.dbf customers.csv /CSV",
         {"customers.csv", 13, "ID,NAME,CITY,BALANCE,SINCE,ACTIVE,NOTES",
          R"(7,Greta Nilsen,Bodo,5000,2022-10-09,true,"Ask for ""Greta"".")"}},
        {"ostrane customers.dbf customers.jsonl /JSON",
         {"customers.jsonl", 11,
          R"({"ID":1,"NAME":"Astrid Berg","CITY":"Oslo","BALANCE":1250,"SINCE":"2019-03-14",)"
          R"("ACTIVE":true,"NOTES":"Pays on time."})",
          R"({"ID":6,"NAME":"Frode Moen","CITY":"Stavanger","BALANCE":42.1,"SINCE":null,)"
          R"("ACTIVE":null,"NOTES":null})"}},
        {"ostrane customers.dbf - /JSON '/FIELDS=id;name;balance' | head -n 2",
         {"-", 2, R"({"ID":1,"NAME":"Astrid Berg","BALANCE":1250})",
          R"({"ID":2,"NAME":"Bjorn Dahl","BALANCE":-75.5})"}},
        {"ostrane customers.dbf recent.txt '/FILTER=IIF(ISNULL([SINCE]), 0, YEAR([SINCE])) >= "
         "2020'",
         {"recent.txt", 6, "2\tBjorn Dahl          \tBergen      \t-75.5\t2020-01-01\t0\t",
          "11\tKarin Larsen        \tAlesund     \t64\t2024-01-15\t1\tNew customer."}},
        {"ostrane customers.dbf customers.sql /SQL",
         {"customers.sql", 25, "SET client_encoding = 'UTF8';",
          "7\tGreta Nilsen\tBodo\t5000\t2022-10-09\tt\tAsk for \"Greta\"."}},
        // What psql says it did: the tags of the script's statements.
        {"ostrane customers.dbf - /SQL /TABLE=clients | psql -v ON_ERROR_STOP=1 -f -",
         {"-", 6, "SET", "COPY 11"}},
        {"ostrane customers.dbf names.txt '/FIELDS=name;city' /TRIM",
         {"names.txt", 11, "Astrid Berg\tOslo", "Carla O'Neil\tTrondheim"}},
        {"ostrane archive/ out/ /CSV",
         {"out/north/customers.csv", 13, "ID,NAME,CITY,BALANCE,SINCE,ACTIVE,NOTES",
          R"(7,Greta Nilsen,Bodo,5000,2022-10-09,true,"Ask for ""Greta"".")",
          "ostrane: 1 table converted, 0 failed, 0 skipped; the manifest is "
          "out/manifest.jsonl\n"}},
    };
    return table;
}

// One example: shell lines, or a Python program.
struct Example {
    bool Python = false;
    std::vector<std::string> Lines;
};

// getline drops each '\n' but keeps any '\r'. A final newline adds no empty line, and a last line
// without one is still kept.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The ```sh and ```python blocks of a Markdown text.
std::vector<Example> MarkdownExamples(const std::string& text) {
    std::vector<Example> examples;
    // Points into examples. A new block is pushed only while none is open, so no push_back can
    // move the vector while this pointer is in use.
    Example* open = nullptr;
    for (const std::string& line : SplitLines(text)) {
        // Only these exact fence lines open a block; an indented fence or another language tag is
        // not treated as an example.
        if (open == nullptr && (line == "```sh" || line == "```python")) {
            examples.push_back({line == "```python", {}});
            open = &examples.back();
        } else if (open != nullptr && line == "```") {
            open = nullptr;
        } else if (open != nullptr && !line.empty()) {
            // Blank lines are dropped. Each remaining line later runs as its own shell command, so
            // a command must fit on one line.
            open->Lines.push_back(line);
        }
    }
    return examples;
}

// The text a roff line shows, for the escapes the manual page uses.
std::string Unroff(std::string line) {
    // Checked in this order at each position, and the first match wins. For example,
    // "\(aq/FIELDS=name;city\(aq" becomes "'/FIELDS=name;city'", and "\e34" becomes "\34".
    const std::pair<std::string, std::string> escapes[] = {
        {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\-", "-"}, {"\\&", ""}, {"\\e", "\\"}};
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        bool replaced = false;
        for (const auto& [escape, text] : escapes) {
            if (line.compare(i, escape.size(), escape) == 0) {
                out += text;
                i += escape.size();
                replaced = true;
                break;
            }
        }
        // A backslash that starts none of the listed escapes is copied as it is, one byte at a
        // time.
        if (!replaced) out += line[i++];
    }
    return out;
}

// The .EX/.EE blocks of a manual page.
std::vector<Example> ManualExamples(const std::string& text) {
    std::vector<Example> examples;
    Example* open = nullptr;
    for (const std::string& line : SplitLines(text)) {
        // Every .EX starts a new block, and lines outside .EX/.EE are ignored. Unlike the Markdown
        // reader, blank lines inside a block are kept.
        if (line == ".EX") {
            examples.push_back({});
            open = &examples.back();
        } else if (line == ".EE") {
            open = nullptr;
        } else if (open != nullptr) {
            open->Lines.push_back(Unroff(line));
        }
    }
    return examples;
}

// The indented "ostrane ..." lines of the help.
std::vector<Example> HelpExamples(const std::string& help) {
    std::vector<Example> examples;
    // rfind with position 0 is a prefix test. The line must start with exactly two spaces, and
    // substr(2) removes them so the command matches its key in the table.
    const std::string indent = "  ostrane ";
    for (const std::string& line : SplitLines(help)) {
        if (line.rfind(indent, 0) == 0) examples.push_back({false, {line.substr(2)}});
    }
    return examples;
}

// Runs examples one after the other in a folder holding a copy of the example
// table, with "ostrane" found in PATH as the program under test.
class ExampleRunner {
public:
    // The .dbf and .dbt pair goes both at the top of the work folder and under archive/north for
    // the "archive/ out/" example. The symlink in bin_ sits first in PATH, so "ostrane" runs the
    // built binary.
    ExampleRunner() {
        // An archive of one table for the examples of many tables.
        fs::create_directories(work_.File("archive/north"));
        for (const char* name : {"customers.dbf", "customers.dbt"}) {
            fs::copy_file(SourceDir + "/examples/" + name, work_.File(name));
            fs::copy_file(SourceDir + "/examples/" + name, work_.File("archive/north/") + name);
        }
        fs::create_directory(bin_.File("bin"));
        fs::create_symlink(OSTRANE_BINARY, bin_.File("bin/ostrane"));
        // Falls back to a minimal PATH when none is set. LC_ALL and LANG are set to C so that
        // program output does not depend on the caller's locale.
        const char* path = std::getenv("PATH");
        options_.WorkingDirectory = work_.Path();
        options_.Environment = {{"LC_ALL", "C"},
                                {"LANG", "C"},
                                {"PATH", bin_.File("bin") + ":" + (path ? path : "/usr/bin:/bin")}};
    }

    // Examples run in document order in one shared folder, so a later line or Python block can
    // read files an earlier line wrote.
    void Run(const std::vector<Example>& examples, const std::string& document) {
        for (const Example& example : examples) {
            if (example.Python) {
                RunPython(example, document);
            } else {
                for (const std::string& line : example.Lines) RunLine(line, document);
            }
        }
    }

private:
    ProcessResult Shell(const std::string& script) const {
        return RunProcess({"sh", "-c", script}, options_);
    }

    // The programs of a pipeline.
    static std::vector<std::string> Programs(const std::string& line) {
        std::vector<std::string> programs;
        std::istringstream words(line);
        bool commandWord = true;
        for (std::string word; words >> word;) {
            if (commandWord) programs.push_back(word);
            commandWord = word == "|";
        }
        return programs;
    }

    // Every program of a pipeline is installed; an example for a tool this
    // machine lacks (sqlite3, duckdb) is skipped.
    bool ToolsPresent(const std::string& line) const {
        for (const std::string& program : Programs(line)) {
            // Running "command -v" through sh means that both builtins and the bin_ folder added
            // to PATH count as present.
            if (Shell("command -v '" + program + "' >/dev/null").ExitCode != 0) {
                std::cout << "[ SKIPPED  ] no " << program << " for: " << line << "\n";
                return false;
            }
        }
        return true;
    }

    // psql talks to the tests' own PostgreSQL server, in a database of this
    // runner's; without a server its examples are skipped.
    bool PostgresReady(const std::string& line) {
        const std::vector<std::string> programs = Programs(line);
        // A line with no psql in its pipeline needs no server and always goes ahead.
        if (std::find(programs.begin(), programs.end(), "psql") == programs.end()) return true;
        PostgresServer* server = PostgresServer::Shared();
        if (server == nullptr) {
            std::cout << "[ SKIPPED  ] " << PostgresServer::WhyNoShared() << ": " << line << "\n";
            return false;
        }
        // The database is created once per runner, the first time an example needs it. Appending
        // its client variables to options_ lets every later command, psql included, reach that
        // database.
        if (database_.empty()) {
            database_ = server->CreateDatabase();
            for (const auto& variable : server->ClientEnvironment(database_))
                options_.Environment.push_back(variable);
        }
        return true;
    }

    void RunLine(const std::string& line, const std::string& document) {
        // Only lines that start with "ostrane " have expectations. Any other line only has to exit
        // 0 and leave standard error empty.
        const bool ours = line.rfind("ostrane ", 0) == 0;
        // Skipping is decided before the lookup, so a line that is skipped never fails for lacking
        // an expectation.
        if (!ToolsPresent(line) || !PostgresReady(line)) return;
        const auto expected = Expectations().find(line);
        if (ours && expected == Expectations().end()) {
            ADD_FAILURE() << document << ": no expectation for the example\n" << line;
            return;
        }
        // Removing the target first keeps a file left by an earlier example from passing for this
        // one; rich.txt, for example, is written by two examples.
        if (ours && expected->second.Output != "-") fs::remove(work_.File(expected->second.Output));
        const ProcessResult r = Shell(line);
        EXPECT_EQ(r.ExitCode, 0) << document << ": " << line << "\n" << r.Stdout << r.Stderr;
        EXPECT_EQ(r.Stderr, ours ? expected->second.Stderr : "") << document << ": " << line;
        if (!ours) return;
        const Expectation& e = expected->second;
        const std::string output =
            e.Output == "-" ? r.Stdout : ReadIfPresent(work_.File(e.Output), document, line);
        CheckOutput(output, e, document + ": " + line);
    }

    void RunPython(const Example& example, const std::string& document) {
        // Without pandas, the whole Python block is skipped rather than failed.
        if (Shell("python3 -c 'import pandas' 2>/dev/null").ExitCode != 0) {
            std::cout << "[ SKIPPED  ] no pandas for the Python example of " << document << "\n";
            return;
        }
        std::string program;
        // The program is passed on standard input to "python3 -", in the same folder and
        // environment as the shell lines.
        for (const std::string& line : example.Lines) program += line + "\n";
        ProcessOptions options = options_;
        options.Stdin = program;
        const ProcessResult r = RunProcess({"python3", "-"}, options);
        EXPECT_EQ(r.ExitCode, 0) << document << ":\n" << program << r.Stderr;
    }

    static std::string ReadIfPresent(const std::string& path, const std::string& document,
                                     const std::string& line) {
        if (fs::is_regular_file(path)) return ReadFileBytes(path);
        ADD_FAILURE() << document << ": " << line << " wrote no " << path;
        return {};
    }

    static void CheckOutput(const std::string& output, const Expectation& e,
                            const std::string& title) {
        // For a database target only the prefix is checked; for example, shop.db must begin with
        // "SQLite format 3".
        if (e.Lines == 0) {
            EXPECT_EQ(output.rfind(e.FirstLine, 0), 0u) << title;
            return;
        }
        std::vector<std::string> lines = SplitLines(output);
        for (std::string& line : lines) {
            // Dropping the CR lets CRLF output compare equal to the table's lines. The count below
            // uses the raw bytes, so each CRLF line still counts once.
            if (!line.empty() && line.back() == '\r') line.pop_back();
        }
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), std::ptrdiff_t(e.Lines)) << title;
        // ASSERT returns only from CheckOutput, so the remaining checks here are skipped while the
        // test goes on to the next example.
        ASSERT_FALSE(lines.empty()) << title;
        EXPECT_EQ(lines.front(), e.FirstLine) << title;
        if (!e.OtherLine.empty()) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), e.OtherLine), lines.end())
                << title << "\nlacks the line: " << e.OtherLine;
        }
    }

    TempDir work_;
    TempDir bin_;
    ProcessOptions options_;
    // Empty until PostgresReady first creates the database.
    std::string database_; // PostgreSQL's, once an example needs it
};

// Counts the "ostrane " lines found in all blocks. The minimum each test asserts keeps a change in
// the documents' block syntax from letting the test pass with nothing run.
std::size_t CommandCount(const std::vector<Example>& examples) {
    std::size_t count = 0;
    for (const Example& example : examples) {
        for (const std::string& line : example.Lines) count += line.rfind("ostrane ", 0) == 0;
    }
    return count;
}

TEST(Examples, ReadmeExamplesRunAsWritten) {
    const std::vector<Example> examples = MarkdownExamples(ReadFileBytes(SourceDir + "/README.md"));
    ASSERT_GE(CommandCount(examples), 6u);
    ExampleRunner runner;
    runner.Run(examples, "README.md");
}

TEST(Examples, ManualPageExamplesRunAsWritten) {
    const std::vector<Example> examples =
        ManualExamples(ReadFileBytes(SourceDir + "/docs/ostrane.1"));
    ASSERT_GE(CommandCount(examples), 6u);
    ExampleRunner runner;
    runner.Run(examples, "docs/ostrane.1");
}

TEST(Examples, HelpExamplesRunAsWritten) {
    // The help is taken straight from the built binary, not through the runner's PATH.
    const ProcessResult help = RunProcess({OSTRANE_BINARY, "--help"});
    const std::vector<Example> examples = HelpExamples(help.Stdout);
    ASSERT_GE(CommandCount(examples), 4u);
    ExampleRunner runner;
    runner.Run(examples, "--help");
}

// groff checks the page with all warnings on, where groff is installed.
TEST(Examples, ManualPageRendersWithoutWarnings) {
    // Checked through sh so that "command -v" works; GTEST_SKIP reports the test as skipped, not
    // passed.
    if (RunProcess({"sh", "-c", "command -v groff"}).ExitCode != 0)
        GTEST_SKIP() << "no groff on this machine";
    const ProcessResult r =
        RunProcess({"groff", "-ww", "-man", "-Tutf8", "-z", SourceDir + "/docs/ostrane.1"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Stderr, "");
}

} // namespace
} // namespace ostrane::test
