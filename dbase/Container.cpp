#include "dbase/Container.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "dbase/ByteOrder.h"
#include "dbase/QzDBF.h"
#include "platform/AsciiCase.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "util/QzIUtils.h"

namespace ostrane {
namespace {

constexpr std::uint8_t kFileNameProperty = 1;
constexpr std::size_t kPropertyHeaderSize = 7; // length, two bytes, id

// The container's columns that name its objects, as every container has them.
enum Column : std::size_t { ObjectId, ParentId, ObjectType, ObjectName, Property, ColumnCount };

struct ColumnRule {
    std::string_view Name;
    char Type;
};

constexpr std::array<ColumnRule, ColumnCount> kColumns = {{
    {"OBJECTID", 'I'},
    {"PARENTID", 'I'},
    {"OBJECTTYPE", 'C'},
    {"OBJECTNAME", 'C'},
    {"PROPERTY", 'M'},
}};

// One live Table or Field row.
struct ContainerObject {
    std::int32_t Id = 0;
    std::int32_t Parent = 0;
    std::string Name;
    std::string FileName; // Table rows: the table's file name from the properties
};

struct ContainerObjects {
    std::vector<ContainerObject> Tables;
    std::vector<ContainerObject> Fields; // in record order
};

std::string_view BeforeNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// The last component of a path written with slashes or backslashes.
std::string_view FileNameOf(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string_view StemOf(std::string_view fileName) {
    return fileName.substr(0, fileName.rfind('.'));
}

// The container's file: the backlink's path (written with backslashes on
// the writer's system) from the table's folder, each part in any letter
// case.  A path from a drive or the root is the writer's machine's, not one
// to find here.
std::string ContainerPath(const std::string& tablePath, std::string relative) {
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (relative.front() == '/' || (relative.size() > 1 && relative[1] == ':')) return {};
    const std::size_t slash = tablePath.rfind('/');
    std::string folder = slash == std::string::npos ? "" : tablePath.substr(0, slash + 1);
    std::string_view rest = relative;
    for (std::size_t next; (next = rest.find('/')) != std::string_view::npos;
         rest.remove_prefix(next + 1)) {
        const std::string_view name = rest.substr(0, next);
        if (name.empty()) continue; // doubled separators
        const bool relativeName = name == "." || name == "..";
        folder = relativeName ? folder + std::string(name)
                              : FindFolderIgnoringCase(folder + std::string(name));
        if (folder.empty()) return {};
        folder += '/';
    }
    return FindFileIgnoringCase(folder + std::string(rest));
}

// The position of each column; nullopt when one is missing or of another type.
std::optional<std::array<std::int32_t, ColumnCount>> FindColumns(TDBF& reader,
                                                                 std::int32_t fieldCount) {
    std::array<std::int32_t, ColumnCount> positions{};
    TDBFField field;
    for (std::size_t c = 0; c < ColumnCount; ++c) {
        std::int32_t found = -1;
        for (std::int32_t i = 0; i < fieldCount && found < 0; ++i) {
            reader.GetField(i, field);
            if (EqualsIgnoreCaseAscii(field.Name, kColumns[c].Name) &&
                field.FieldType == kColumns[c].Type)
                found = i;
        }
        if (found < 0) return std::nullopt;
        positions[c] = found;
    }
    return positions;
}

std::string_view BytesOf(const TDBF& reader, std::int32_t field) {
    const Value* value = reader.DecodedValue(field);
    if (value == nullptr || value->Kind() != ValueKind::ByteText) return {};
    return value->TextPayload();
}

std::string_view TextOf(const TDBF& reader, std::int32_t field) {
    return WithoutTrailingBlanks(BeforeNul(BytesOf(reader, field)));
}

std::optional<std::int32_t> IdOf(const TDBF& reader, std::int32_t field) {
    const Value* value = reader.DecodedValue(field);
    if (value == nullptr || value->Kind() != ValueKind::Integer) return std::nullopt;
    return value->IntegerPayload();
}

// The live Table and Field rows of the container, read by a reader of its
// own that keeps texts as stored and looks for no container itself.
std::optional<ContainerObjects> ReadObjects(const std::string& path) {
    FileStream stream(path, FileStream::Mode::OpenRead);
    TDBF reader;
    reader.FileName = path;
    reader.LongFieldNames = false;
    reader.TextsAsStored = true;
    reader.FireCellEvents = false;
    reader.ParseStream(stream);
    TDBFHeader header;
    reader.GetHeader(header);
    const auto columns = FindColumns(reader, header.FieldCount);
    if (!IsVisualFoxProFamily(header.Signature) || !columns) return std::nullopt;
    // The properties (a memo read) only for the Table rows.
    std::vector<FieldUse> uses(std::size_t(header.FieldCount), FieldUse::Unused);
    for (std::size_t c = 0; c < ColumnCount; ++c)
        uses[std::size_t((*columns)[c])] = c == Property ? FieldUse::Late : FieldUse::Early;
    reader.SetFieldUses(uses);
    ContainerObjects objects;
    // A record that the end of the file cuts would give a name cut short.
    const std::int64_t recordLength = std::max<std::int64_t>(reader.RecordLengthUsed(), 1);
    const std::int64_t whole = (stream.Size() - header.HeaderLength) / recordLength;
    const std::int64_t records = std::min<std::int64_t>(header.RecordCount, whole);
    for (std::int32_t i = 0; i < records; ++i) {
        if (!reader.LoadRecord(i, i)) continue; // deleted
        const std::string_view type = TextOf(reader, (*columns)[ObjectType]);
        const bool table = EqualsIgnoreCaseAscii(type, "Table");
        if (!table && !EqualsIgnoreCaseAscii(type, "Field")) continue;
        const auto id = IdOf(reader, (*columns)[ObjectId]);
        const auto parent = IdOf(reader, (*columns)[ParentId]);
        if (!id || !parent) continue;
        ContainerObject object{
            *id, *parent, std::string(TextOf(reader, (*columns)[ObjectName])), {}};
        if (table) {
            reader.ReportLateFields(i);
            const std::string_view path = BeforeNul(
                ContainerProperty(BytesOf(reader, (*columns)[Property]), kFileNameProperty));
            object.FileName = FileNameOf(path);
        }
        (table ? objects.Tables : objects.Fields).push_back(std::move(object));
    }
    return objects;
}

// The table's row: the one whose properties name its file, else the one
// named as the file without extension.
const ContainerObject* FindTable(const std::vector<ContainerObject>& tables,
                                 std::string_view fileName) {
    for (const ContainerObject& table : tables)
        if (EqualsIgnoreCaseAscii(table.FileName, fileName)) return &table;
    for (const ContainerObject& table : tables)
        if (EqualsIgnoreCaseAscii(table.Name, StemOf(fileName))) return &table;
    return nullptr;
}

} // namespace

std::string_view ContainerProperty(std::string_view memo, std::uint8_t id) {
    std::size_t at = 0;
    while (memo.size() - at >= kPropertyHeaderSize) {
        const auto* entry = reinterpret_cast<const std::uint8_t*>(memo.data() + at);
        const std::uint32_t length = bytes::Le32(entry);
        if (length < kPropertyHeaderSize || length > memo.size() - at) return {};
        if (entry[6] == id)
            return memo.substr(at + kPropertyHeaderSize, length - kPropertyHeaderSize);
        at += length;
    }
    return {};
}

ContainerFieldNames FieldNamesFromContainer(const std::string& tablePath,
                                            std::span<const std::uint8_t> backlink,
                                            const std::vector<TDBFField>& fields) {
    ContainerFieldNames result;
    result.Container = BeforeNul({reinterpret_cast<const char*>(backlink.data()), backlink.size()});
    if (result.Container.empty()) return result;
    result.FieldsExpected =
        std::size_t(std::count_if(fields.begin(), fields.end(), [](const TDBFField& f) {
            return f.FieldType != kNullFlagsType;
        }));
    const std::string path = ContainerPath(tablePath, result.Container);
    if (path.empty()) {
        result.Outcome = ContainerOutcome::Missing;
        return result;
    }
    std::optional<ContainerObjects> objects;
    try {
        objects = ReadObjects(path);
    } catch (const Exception&) {
        objects.reset();
    }
    if (!objects) {
        result.Outcome = ContainerOutcome::Unreadable;
        return result;
    }
    const ContainerObject* table = FindTable(objects->Tables, FileNameOf(tablePath));
    if (table == nullptr) {
        result.Outcome = ContainerOutcome::TableNotListed;
        return result;
    }
    for (const ContainerObject& field : objects->Fields)
        if (field.Parent == table->Id) result.Names.push_back(field.Name);
    result.FieldsListed = result.Names.size();
    result.Outcome = result.FieldsListed == result.FieldsExpected ? ContainerOutcome::Taken
                                                                  : ContainerOutcome::CountDiffers;
    if (result.Outcome != ContainerOutcome::Taken) result.Names.clear();
    return result;
}

} // namespace ostrane
