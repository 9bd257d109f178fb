// The real database containers of the shared corpus: every table converts
// with the long names of its container in the header line, the CSV header
// and the JSON keys.  The expected names are read here from the container's
// bytes, apart from the program, and checked against MANIFEST.md's examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>

#include "support/Conversion.h"
#include "support/Process.h"

namespace ostrane::test {
namespace {

namespace fs = std::filesystem;

// The corpus folder is fixed at build time; the test skips when it is absent.
const fs::path kCorpus = OSTRANE_CORPUS_DBC_DIR;

// An unsigned number of `width` bytes at `at`, little- or big-endian.
std::uint32_t Number(const std::string& bytes, std::size_t at, std::size_t width,
                     bool bigEndian = false) {
    // Bytes are shifted in from the most significant one, so the result fits in 32 bits only for
    // widths up to 4.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        // k picks the byte order: at width 2, the bytes 01 02 give 0x0201 read little-endian (k =
        // 1, then 0) and 0x0102 read big-endian.
        const std::size_t k = bigEndian ? i : width - 1 - i;
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + k));
    }
    return value;
}

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text) {
    // The text is cut at the first NUL byte, then trailing spaces go; on an all-space text
    // find_last_not_of gives npos, and npos + 1 wraps to 0, giving an empty string.
    const std::string cut = text.substr(0, text.find('\0'));
    return cut.substr(0, cut.find_last_not_of(' ') + 1);
}

// A table file as the bytes say: descriptors and, by descriptor name, the
// texts of each live record.
struct RawTable {
    // Offset counts from 1 because byte 0 of every record is the deletion mark that ReadRaw checks
    // for '*'.
    struct Field {
        std::string Name;
        char Type = 0;
        std::size_t Offset = 0, Length = 0;
    };
    std::vector<Field> Fields;
    std::string Backlink;
    // Each live record maps a descriptor name to its untrimmed raw text.
    std::vector<std::map<std::string, std::string>> LiveRecords;
};

RawTable ReadRaw(const fs::path& path) {
    const std::string bytes = ReadFileBytes(path.string());
    RawTable table;
    // Field descriptors start at byte 32 and take 32 bytes each; the first field's data starts at
    // record byte 1.
    std::size_t at = 32, offset = 1;
    // Descriptors are read until a slot starts with 0x0D; bytes.at throws if the file ends before
    // that byte.
    for (; bytes.at(at) != '\x0D'; at += 32) {
        // Each descriptor holds its name in bytes 0 to 10, its type letter at byte 11 and its
        // length at byte 16, so one field is at most 255 bytes long.
        RawTable::Field field{Trimmed(bytes.substr(at, 11)), bytes[at + 11], offset,
                              static_cast<unsigned char>(bytes[at + 16])};
        offset += field.Length;
        table.Fields.push_back(field);
    }
    // The 263 bytes after the terminator hold the container's file name, NUL-padded and trimmed
    // here.
    table.Backlink = Trimmed(bytes.substr(at + 1, 263));
    // The header length is read from bytes 8-9 and the record length from bytes 10-11, and the
    // record count from bytes 4-7, all little-endian.
    const std::size_t headerLength = Number(bytes, 8, 2), recordLength = Number(bytes, 10, 2);
    for (std::uint32_t r = 0; r < Number(bytes, 4, 4); ++r) {
        const std::string record = bytes.substr(headerLength + r * recordLength, recordLength);
        // Records marked '*' are deleted and skipped, as the converter is expected to skip them.
        if (record[0] == '*') continue;
        auto& texts = table.LiveRecords.emplace_back();
        for (const RawTable::Field& field : table.Fields)
            texts[field.Name] = record.substr(field.Offset, field.Length);
    }
    return table;
}

// The file name in property 1 of a Table row's PROPERTY memo.
std::string PropertyFileName(const std::string& memo, std::uint32_t block) {
    // The block size is a big-endian 2-byte number at byte 6 of the memo file; the block's data
    // length is big-endian at start + 4 and its data begins at start + 8.
    const std::size_t start = std::size_t(block) * Number(memo, 6, 2, true);
    const std::string entries = memo.substr(start + 8, Number(memo, start + 4, 4, true));
    // Each property entry starts with its total length as a little-endian 4-byte number, has its
    // property number at byte 6 and its value from byte 7; the loop steps from entry to entry by
    // that length.
    for (std::size_t at = 0; at + 7 <= entries.size(); at += Number(entries, at, 4)) {
        if (entries[at + 6] != 1) continue;
        const std::string path = Trimmed(entries.substr(at + 7, Number(entries, at, 4) - 7));
        // Only the part after the last slash or backslash is kept; with neither, npos + 1 wraps to
        // 0 and the whole path stays.
        return path.substr(path.find_last_of("\\/") + 1);
    }
    return {};
}

// The first entry whose name equals the given one apart from letter case is returned, or an empty
// path when there is none.
fs::path SiblingIgnoringCase(const fs::path& folder, const std::string& name) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (Lower(entry.path().filename().string()) == Lower(name)) return entry.path();
    return {};
}

// Per field of the table, the name the output should give it: the name of
// the container's Field row at the same place among the fields other than
// _NullFlags.
std::vector<std::string> ExpectedNames(const fs::path& tablePath, const RawTable& table) {
    // The table's back-link names the container, and the container's memo is the .dct file with
    // the same stem in the same folder, both found ignoring case.
    const fs::path dbc = SiblingIgnoringCase(tablePath.parent_path(), table.Backlink);
    const RawTable container = ReadRaw(dbc);
    const fs::path dct = SiblingIgnoringCase(dbc.parent_path(), dbc.stem().string() + ".dct");
    const std::string memo = ReadFileBytes(dct.string());
    const std::string file = Lower(tablePath.filename().string());
    std::string tableId;
    // The Table row whose property 1 names this table's file gives the id; when several match the
    // last one wins, and when none do the id stays empty.
    for (const auto& row : container.LiveRecords)
        if (Trimmed(row.at("OBJECTTYPE")) == "Table" &&
            Lower(PropertyFileName(memo, Number(row.at("PROPERTY"), 0, 4))) == file)
            tableId = row.at("OBJECTID");
    std::vector<std::string> longNames;
    // The table's Field rows are taken in the container's order, which is matched to the
    // descriptors by position.
    for (const auto& row : container.LiveRecords)
        if (Trimmed(row.at("OBJECTTYPE")) == "Field" && row.at("PARENTID") == tableId)
            longNames.push_back(Trimmed(row.at("OBJECTNAME")));
    std::vector<std::string> names;
    // Fields of type '0' are skipped, so the k-th remaining descriptor takes the k-th long name;
    // at() throws when the container lists too few.
    for (const RawTable::Field& field : table.Fields)
        if (field.Type != '0') names.push_back(longNames.at(names.size()));
    return names;
}

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(line);
    // getline yields no empty part for a trailing separator, so "a\t" splits to {"a"}.
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

std::string FirstLine(const std::string& text) {
    // The line ends at the first CR or LF, whichever comes first.
    return text.substr(0, text.find_first_of("\r\n"));
}

// The keys of a one-line JSON object whose values are strings or scalars.
std::vector<std::string> JsonKeys(const std::string& line) {
    std::vector<std::string> keys;
    bool inString = false, isKey = true;
    std::string text;
    // The scan starts at index 1, past the opening brace.
    for (std::size_t i = 1; i < line.size(); ++i) {
        const char c = line[i];
        if (inString && c == '\\') {
            // An escaped character is kept as the character after the backslash, so \" adds a
            // quote.
            text += line[++i];
        } else if (c == '"') {
            inString = !inString;
            // A string is a key when it closes after a ',' or at the start and not after a ':';
            // {"a":"b","c":1} gives a and c.
            if (!inString && isKey) keys.push_back(text);
            text.clear();
        } else if (inString) {
            text += c;
        } else if (c == ':' || c == ',') {
            isKey = c == ',';
        }
    }
    return keys;
}

// The output's names: _NullFlags, when written, is no field of the user's.
std::vector<std::string> WithoutNullFlags(std::vector<std::string> names) {
    // Fields of type '0' have no long name in the container, so the output's _NullFlags column is
    // dropped before comparing.
    std::erase(names, "_NullFlags");
    return names;
}

struct ManifestTable {
    // The count of names that differ from their descriptors beyond letter case, as the manifest
    // gives it.
    std::size_t NamesDiffering = 0;
    std::vector<std::pair<std::string, std::string>> Examples; // descriptor -> long name
    // Set once the corpus holds the table, so unmatched manifest entries can be reported.
    bool Seen = false;
};

// The manifest's tables by path.
std::map<fs::path, ManifestTable> ReadManifest() {
    std::ifstream in(kCorpus / "MANIFEST.md");
    // A heading gives two words joined with "-" into a corpus folder and a quoted path whose
    // parent is the table folder; a row gives a table file, a count of differing names and its
    // examples.
    const std::regex set(R"(^## (\S+)/(\S+) — `(.+)`$)");
    const std::regex row(R"(^\| [^|]+ \| `([^`]+)` \| \d+[^|]* \| (\d+) \| (.*)\|$)");
    const std::regex example(R"(`([^`]+)` -> `([^`]+)`)");
    std::map<fs::path, ManifestTable> tables;
    fs::path folder;
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_match(line, m, set)) {
            // Rows that follow belong to the folder of the last heading.
            folder = kCorpus / (m[1].str() + "-" + m[2].str()) / fs::path(m[3].str()).parent_path();
        } else if (std::regex_match(line, m, row)) {
            // Keys are built from kCorpus just as the recursive listing builds its paths, so find
            // can match them exactly.
            ManifestTable& table = tables[folder / m[1].str()];
            table.NamesDiffering = std::stoul(m[2].str());
            const std::string examples = m[3];
            // Each `short` -> `long` pair in the row's last column is one example.
            for (std::sregex_iterator it(examples.begin(), examples.end(), example), end; it != end;
                 ++it)
                table.Examples.emplace_back((*it)[1], (*it)[2]);
        }
    }
    return tables;
}

std::vector<fs::path> TablesOfTheCorpus() {
    std::vector<fs::path> tables;
    // The extension is compared ignoring case, so .DBF files count too.
    for (const auto& entry : fs::recursive_directory_iterator(kCorpus))
        if (entry.is_regular_file() && Lower(entry.path().extension().string()) == ".dbf")
            tables.push_back(entry.path());
    // Sorting gives a fixed order between runs.
    std::sort(tables.begin(), tables.end());
    return tables;
}

// How many names of one table differ from its descriptors' (letter case
// aside), checked against the manifest's count and examples when it lists
// the table.
std::size_t CountDifferingNames(const RawTable& table, const std::vector<std::string>& expected,
                                ManifestTable* listed) {
    // An unlisted table checks against this empty list.
    const std::vector<std::pair<std::string, std::string>> none;
    const auto& listedExamples = listed ? listed->Examples : none;
    std::size_t differing = 0, examples = 0;
    // i walks every descriptor while k walks only those that have an expected name.
    for (std::size_t i = 0, k = 0; i < table.Fields.size(); ++i) {
        if (table.Fields[i].Type == '0') continue;
        const std::string& descriptor = table.Fields[i].Name;
        // The comparison yields 0 or 1, which adds up the differing names.
        differing += Lower(descriptor) != Lower(expected[k]);
        for (const auto& [shortName, longName] : listedExamples) {
            // Examples are matched to descriptors by exact name, letter case included.
            if (shortName != descriptor) continue;
            EXPECT_EQ(expected[k], longName);
            ++examples;
        }
        ++k;
    }
    if (listed == nullptr) return differing;
    EXPECT_EQ(differing, listed->NamesDiffering);
    // Each example must have matched a descriptor; a misspelt example fails here.
    EXPECT_EQ(examples, listed->Examples.size());
    listed->Seen = true;
    return differing;
}

TEST(ContainerCorpus, EveryTableGetsItsContainersNames) {
    // The test skips rather than fails when the corpus is absent.
    if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
    std::map<fs::path, ManifestTable> manifest = ReadManifest();
    const std::vector<fs::path> tables = TablesOfTheCorpus();
    TempDir dir;
    std::size_t tablesWithLongNames = 0, namesChanged = 0;
    for (const fs::path& path : tables) {
        SCOPED_TRACE(path.string());
        const RawTable table = ReadRaw(path);
        const std::vector<std::string> expected = ExpectedNames(path, table);
        // The manifest lists only some tables; the others are counted without being checked
        // against it.
        const auto listed = manifest.find(path);
        const std::size_t differing = CountDifferingNames(
            table, expected, listed == manifest.end() ? nullptr : &listed->second);
        tablesWithLongNames += differing > 0;
        namesChanged += differing;

        // Every run writes the same out.txt, and only its first line is kept for the checks.
        const auto header = [&](const std::vector<std::string>& switches) {
            const Conversion run = Convert(path.string(), dir.File("out.txt"), switches);
            EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Stdout;
            EXPECT_EQ(run.Process.Stderr, "");
            return FirstLine(run.Target);
        };
        // The /H header is split on tabs and the /CSV header on commas, and each must give exactly
        // the expected names in order.
        EXPECT_EQ(WithoutNullFlags(Split(header({"/H"}), '\t')), expected);
        EXPECT_EQ(WithoutNullFlags(Split(header({"/CSV"}), ',')), expected);
        // JSON shows its keys only with a record.
        if (!table.LiveRecords.empty()) {
            // A record line's keys give the names, so tables without live records are left out.
            EXPECT_EQ(WithoutNullFlags(JsonKeys(header({"/JSON"}))), expected);
        }
    }
    // Every table in the manifest must have been met in the corpus.
    for (const auto& [path, listed] : manifest) EXPECT_TRUE(listed.Seen) << path;
    // The summary goes to standard output for information and does not change the result.
    std::cout << tables.size() << " tables: " << tablesWithLongNames
              << " with names beyond letter case from their containers, " << namesChanged
              << " names changed\n";
}

} // namespace
} // namespace ostrane::test
