/*
 * Splits each corpus folder into parts for parameterized tests. The corpus's own top-level tables
 * form one group, and each immediate subfolder, searched recursively, forms another. Any group of
 * more than 20 tables is cut into near-equal slices whose names get a 1-based suffix. A path that
 * is not a folder yields a single Missing part with no tables. Both the folders and the table
 * lists are sorted, so part names and contents stay the same from run to run.
 */
#include "support/Corpus.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "support/Process.h"

namespace ostrane::test {
namespace {

namespace fs = std::filesystem;

// A part holds at most this many tables; a larger project folder is cut into
// slices of equal size.
constexpr std::size_t MaxTablesPerPart = 20;

bool IsTable(const fs::directory_entry& entry) {
    std::string extension = entry.path().extension().string();
    // The extension is lower-cased, so .DBF and .Dbf files count as tables too.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return entry.is_regular_file() && extension == ".dbf";
}

// Letters and digits stay, anything else becomes "_" (test names allow no more).
std::string NamePart(const std::string& text) {
    std::string name = text;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// The tables under `folder` (all of the corpus's own files when it is the
// corpus itself, without descending), relative to the corpus, sorted.
std::vector<std::string> TablesUnder(const fs::path& corpus, const fs::path& folder,
                                     bool recursive) {
    std::vector<std::string> tables;
    auto add = [&](const fs::directory_entry& entry) {
        // Paths are stored relative to the corpus, with "/" as the separator on every platform.
        if (IsTable(entry)) tables.push_back(fs::relative(entry.path(), corpus).generic_string());
    };
    if (recursive) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) add(entry);
    } else {
        for (const auto& entry : fs::directory_iterator(folder)) add(entry);
    }
    std::sort(tables.begin(), tables.end());
    return tables;
}

void AddSlices(std::vector<CorpusPart>& parts, const std::string& corpus, const std::string& name,
               const std::vector<std::string>& tables) {
    if (tables.empty()) return;
    // Slices are counted first and then sized evenly. For 45 tables that gives 3 slices of 15. For
    // 41 tables it gives 3 slices with size 14, holding 14, 14 and 13.
    const std::size_t slices = (tables.size() + MaxTablesPerPart - 1) / MaxTablesPerPart;
    const std::size_t size = (tables.size() + slices - 1) / slices;
    for (std::size_t first = 0, slice = 1; first < tables.size(); first += size, ++slice) {
        const auto begin = tables.begin() + std::ptrdiff_t(first);
        const auto end = tables.begin() + std::ptrdiff_t(std::min(first + size, tables.size()));
        parts.push_back(
            {corpus, slices == 1 ? name : name + "_" + std::to_string(slice), {begin, end}});
    }
}

} // namespace

std::vector<CorpusPart> CorpusParts(const std::vector<std::string>& corpora) {
    std::vector<CorpusPart> parts;
    for (const std::string& corpus : corpora) {
        const std::string label = NamePart(fs::path(corpus).filename().string());
        if (!fs::is_directory(corpus)) {
            // A missing corpus becomes one part, so its tests skip and name the path rather than
            // vanish.
            parts.push_back({corpus, label + "_missing", {}, true});
            continue;
        }
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(corpus))
            if (entry.is_directory()) folders.push_back(entry.path());
        std::sort(folders.begin(), folders.end());
        // Only the corpus's top-level tables are read here, without descending, because each
        // subfolder gets its own parts below.
        AddSlices(parts, corpus, label, TablesUnder(corpus, corpus, false));
        for (const fs::path& folder : folders)
            AddSlices(parts, corpus, label + "_" + NamePart(folder.filename().string()),
                      TablesUnder(corpus, folder, true));
    }
    return parts;
}

std::vector<CorpusPart> AllCorpusParts() {
    return CorpusParts({OSTRANE_CORPUS_DIR, OSTRANE_CORPUS2_DIR, OSTRANE_CORPUS_DBC_DIR});
}

bool HasPython() {
    // "command -v" exits with 0 only when python3 is found on the PATH.
    return RunProcess({"sh", "-c", "command -v python3"}).ExitCode == 0;
}

void PythonCorpusTest::SetUp() {
    // The corpus is checked before python3, so a missing corpus reports itself even when python3
    // is absent too.
    if (GetParam().Missing) GTEST_SKIP() << "no corpus at " << GetParam().Corpus;
    if (!HasPython()) GTEST_SKIP() << "no python3";
}

std::string CorpusPartName(const ::testing::TestParamInfo<CorpusPart>& info) {
    return info.param.Name;
}

void PrintTo(const CorpusPart& part, std::ostream* out) {
    *out << part.Corpus << " (" << part.Name << ", " << part.Tables.size() << " tables)";
}

} // namespace ostrane::test
