/*
 * Chooses which fields a run writes and the name of each column. IsFieldSelected matches a name
 * against the stored /FIELDS list by searching for ";name;", so a name that is only part of an
 * entry never matches. UnmatchedFieldNames reuses that test on one entry at a time. SelectColumns
 * walks the fields in table order and skips the unselected ones. For typed outputs it also skips
 * the null-flags field and passes each name through a single UniqueNames, whose set of taken names
 * lasts for the whole selection.
 */
#include "output/Columns.h"

#include <algorithm>
#include <set>

#include "output/OutputSettings.h"
#include "platform/AsciiCase.h"

namespace ostrane {
namespace {

// Visual FoxPro's system field of null flags: no data of the user's.
constexpr char NullFlagsType = '0';

// Gives every column a name no other column has (ASCII case ignored, as
// SQLite and most SQL tools compare them).
class UniqueNames {
public:
    explicit UniqueNames(std::size_t limit) : limit_(limit) {}

    // For example, with NAME already taken, "Name" becomes "Name_2", then "Name_3". An empty name
    // at position 3 becomes "FIELD_4", and a repeat of that becomes "FIELD_4_2".
    std::string Take(const std::string& wanted, std::size_t position) {
        std::string name = CutName(wanted, limit_);
        if (name.empty()) name = "FIELD_" + std::to_string(position + 1);
        for (int copy = 2; taken_.count(UpperCaseAscii(name)) != 0; ++copy) {
            const std::string suffix = "_" + std::to_string(copy);
            // The cut leaves room for the suffix within limit_. When the wanted name is empty, the
            // FIELD_ name takes its place as the base for the suffix.
            name = CutName(wanted.empty() ? name : wanted, limit_ - suffix.size()) + suffix;
        }
        taken_.insert(UpperCaseAscii(name));
        return name;
    }

private:
    std::size_t limit_;
    std::set<std::string> taken_;
};

} // namespace

std::string CutName(const std::string& name, std::size_t limit) {
    if (name.size() <= limit) return name;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

bool IsFieldSelected(std::string_view name, std::string_view fieldList) {
    if (fieldList.empty()) return true;
    // For example, name "Age" with the list "name;age;" looks for ";age;" in ";name;age;". Only
    // the name is lower-cased; the list must already be lower case.
    std::string entry(";");
    for (char c : name) entry += LowerAscii(c);
    entry += ';';
    std::string list(";");
    list += fieldList;
    return list.find(entry) != std::string::npos;
}

bool IsFieldSelected(const FieldDescriptor& field, std::string_view fieldList) {
    return IsFieldSelected(field.Name, fieldList) ||
           (!field.ShortName.empty() && IsFieldSelected(field.ShortName, fieldList));
}

std::vector<std::string> UnmatchedFieldNames(const std::vector<FieldDescriptor>& fields,
                                             std::string_view fieldList) {
    std::vector<std::string> unmatched;
    // Only entries followed by ';' are read, so a final entry without its ';' is ignored.
    for (std::size_t from = 0, end; (end = fieldList.find(';', from)) != std::string_view::npos;
         from = end + 1) {
        const std::string name(fieldList.substr(from, end - from));
        if (name.empty() || std::find(unmatched.begin(), unmatched.end(), name) != unmatched.end())
            continue;
        const bool matches = std::any_of(fields.begin(), fields.end(), [&](const auto& field) {
            // Appending ';' turns one entry into a one-entry list that IsFieldSelected can match
            // against.
            return IsFieldSelected(field, name + ';');
        });
        if (!matches) unmatched.push_back(name);
    }
    return unmatched;
}

ColumnSelection SelectColumns(const std::vector<FieldDescriptor>& fields,
                              const OutputSettings& settings) {
    const bool typed = HasTypedColumns(settings);
    // npos means no length limit. Only PostgreSQL output cuts names to 63 bytes.
    UniqueNames names(settings.Form == OutputForm::Sql ? PostgresNameLimit : std::string::npos);
    ColumnSelection selection;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldDescriptor& field = fields[i];
        if (!IsFieldSelected(field, settings.FieldList)) continue;
        if (typed && field.FieldType == NullFlagsType) continue;
        OutputColumn column{i, field.Name, field};
        if (typed) {
            column.Name = names.Take(field.Name, i);
            // Only changed names are recorded, so Renamed stays empty when every field's name was
            // already usable.
            if (column.Name != field.Name) selection.Renamed.emplace_back(field.Name, column.Name);
        }
        selection.Columns.push_back(std::move(column));
    }
    return selection;
}

} // namespace ostrane
