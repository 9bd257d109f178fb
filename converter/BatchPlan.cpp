/*
 * Plans a run over many tables. TablesOf turns the sources into tables, searching folders
 * recursively, and names each by its path below the deepest folder that all sources share; the
 * list is sorted and deduplicated by that path. PlanBatch then gives each table an output path and
 * a table name, and marks any later table whose output key repeats an earlier one. IsBatchRun
 * decides from the command line whether this planning applies at all. Paths are made absolute and
 * compared lexically, without resolving links.
 */
#include "converter/BatchPlan.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/AsciiCase.h"

namespace ostrane {
namespace {

namespace fs = std::filesystem;

// Compared ignoring ASCII letter case, so "T.DBF" counts as a table too.
constexpr std::string_view TableExtension = ".dbf";

struct FormExtension {
    OutputForm Form;
    std::string_view Extension;
};

// OutputExtension scans this list; a form not listed here, such as Sqlite, falls back to the first
// entry, ".txt".
constexpr FormExtension FormExtensions[] = {
    {OutputForm::Lines, ".txt"},
    {OutputForm::Csv, ".csv"},
    {OutputForm::Json, ".jsonl"},
    {OutputForm::Sql, ".sql"},
};

// An error such as a missing path or a denied permission counts as "not a folder", so a missing
// source is treated as a file and still listed.
bool IsFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// std::filesystem gives a bare dot-file such as ".dbf" no extension, so a file of that name alone
// is not a table here.
bool HasTableExtension(const fs::path& path) {
    return EqualsIgnoreCaseAscii(path.extension().string(), TableExtension);
}

// The path made absolute and normal, without resolving links, so that the
// layout below the common folder is the one the user sees.
fs::path Absolute(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    // If the path cannot be made absolute, it is kept as given.
    if (error) absolute = path;
    absolute = absolute.lexically_normal();
    // "archive/" names the folder itself.
    if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path())
        absolute = absolute.parent_path();
    return absolute;
}

// The folder that the outputs' layout starts from: a folder source itself,
// a file source's folder.
fs::path BaseFolderOf(const std::string& source) {
    const fs::path absolute = Absolute(source);
    // A missing source is not a folder, so its parent folder is used.
    return IsFolder(source) ? absolute : absolute.parent_path();
}

// Takes the longest common run of leading path elements of all base folders. For example, /a/2019
// and /a/2020 give /a. With no sources the result is an empty path.
fs::path CommonFolder(const std::vector<std::string>& sources) {
    fs::path common;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const fs::path folder = BaseFolderOf(sources[i]);
        if (i == 0) {
            common = folder;
            continue;
        }
        fs::path shared;
        auto a = common.begin(), b = folder.begin();
        for (; a != common.end() && b != folder.end() && *a == *b; ++a, ++b) shared /= *a;
        common = shared;
    }
    return common;
}

std::string RelativeTo(const fs::path& common, const std::string& path) {
    // For example, a common folder /a and a path /a/2019/t.dbf give "2019/t.dbf".
    return Absolute(path).lexically_relative(common).generic_string();
}

BatchTable TableAt(const std::string& source, const fs::path& common) {
    BatchTable table;
    table.Source = source;
    table.Relative = RelativeTo(common, source);
    return table;
}

bool IsSameFolder(const fs::path& a, const std::string& b) {
    std::error_code error;
    // An empty b means nothing is excluded; an error, such as b missing, also gives false.
    return !b.empty() && fs::equivalent(a, b, error);
}

// Adds the tables below folder, named as the source names the folder.
void AddFolderTables(const std::string& source, const fs::path& common,
                     const std::string& excludedFolder, std::vector<BatchTable>& tables) {
    // An error while opening or advancing the walk ends it quietly, and the tables found so far
    // are kept. Links to folders are not followed because follow_directory_symlink is not among
    // the options.
    std::error_code error;
    fs::recursive_directory_iterator it(source, fs::directory_options::skip_permission_denied,
                                        error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        // The target folder is not descended into when it lies inside a source, so outputs placed
        // there are never picked up as sources.
        if (it->is_directory(error) && IsSameFolder(it->path(), excludedFolder)) {
            it.disable_recursion_pending();
            continue;
        }
        // A link to nothing or a pipe of a table's name is listed: its
        // conversion fails and says so.
        if (!HasTableExtension(it->path()) || it->is_directory(error)) continue;
        tables.push_back(TableAt(it->path().string(), common));
    }
}

std::vector<BatchTable> TablesOf(const std::vector<std::string>& sources,
                                 const std::string& excludedFolder) {
    // The common folder is computed from all sources first, so every Relative is below the same
    // folder.
    const fs::path common = CommonFolder(sources);
    std::vector<BatchTable> tables;
    for (const std::string& source : sources) {
        if (IsFolder(source))
            AddFolderTables(source, common, excludedFolder, tables);
        else
            tables.push_back(TableAt(source, common));
    }
    // Sorting brings equal Relative paths together; std::unique then keeps the first of each run.
    std::sort(tables.begin(), tables.end(),
              [](const BatchTable& a, const BatchTable& b) { return a.Relative < b.Relative; });
    // A table named twice (as a file and inside a folder) is converted once.
    tables.erase(std::unique(tables.begin(), tables.end(),
                             [](const BatchTable& a, const BatchTable& b) {
                                 return a.Relative == b.Relative;
                             }),
                 tables.end());
    return tables;
}

std::string WithoutExtensionOf(const std::string& relative) {
    const fs::path path(relative);
    // "sub/t.dbf" gives "sub/t", and "t.dbf" gives "t". A name without an extension is returned
    // unchanged.
    return path.has_extension() ? (path.parent_path() / path.stem()).generic_string() : relative;
}

std::string TableNameOf(const std::string& relative) {
    std::string name = WithoutExtensionOf(relative);
    // "sub/t.dbf" gives the table name "sub_t".
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

} // namespace

bool IsBatchRun(const std::vector<std::string>& sources, const std::string& target,
                OutputForm form) {
    if (std::any_of(sources.begin(), sources.end(), IsFolder)) return true;
    if (form == OutputForm::Sqlite && sources.size() > 1) return true;
    // One file source counts as a batch when its target is an existing folder or ends in "/".
    return IsFolder(target) || target.ends_with('/');
}

std::string_view OutputExtension(OutputForm form) {
    for (const FormExtension& entry : FormExtensions) {
        if (entry.Form == form) return entry.Extension;
    }
    return FormExtensions[0].Extension;
}

std::vector<BatchTable> PlanBatch(const std::vector<std::string>& sources,
                                  const std::string& targetFolder, OutputForm form) {
    // The target folder is passed as the folder to exclude from the search.
    std::vector<BatchTable> tables = TablesOf(sources, targetFolder);
    const fs::path folder(targetFolder);
    // Maps each output key to the first source that claimed it. Tables are already in Relative
    // order, so the earliest one in that order keeps the output.
    std::map<std::string, std::string> sourceOfTarget;
    const bool database = form == OutputForm::Sqlite;
    for (BatchTable& table : tables) {
        table.TableName = TableNameOf(table.Relative);
        const std::string output =
            WithoutExtensionOf(table.Relative) + std::string(OutputExtension(form));
        // For Sqlite, every table's Target is the database path itself.
        table.Target = database ? targetFolder : (folder / output).string();
        table.TargetRelative = database ? table.TableName : output;
        // Tables of one database are told apart by name, in any letter case.
        const std::string key = database ? UpperCaseAscii(table.TableName) : table.Target;
        // emplace leaves an existing entry untouched, so a later table records the earlier table's
        // source in SameTargetAs.
        const auto [at, added] = sourceOfTarget.emplace(key, table.Source);
        if (!added) table.SameTargetAs = at->second;
    }
    return tables;
}

std::vector<BatchTable> FindTables(const std::vector<std::string>& sources) {
    // An empty exclusion means no folder is skipped; the output fields stay blank.
    return TablesOf(sources, {});
}

} // namespace ostrane
