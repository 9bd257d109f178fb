// TDBF: versions, the header and the field descriptors, the component's
// life cycle and the two accessors.
#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "dbase/ByteOrder.h"
#include "dbase/QzDBF.h"
#include "dbase/RecordDecoder.h"
#include "platform/AsciiCase.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"

namespace ostrane {

namespace {

constexpr std::int32_t kHeaderSize = 32;
constexpr std::int32_t kExtraHeader48 = 36;    // language driver name and reserved
constexpr std::int32_t kVisualFoxProGap = 263; // backlink area after the descriptors
constexpr std::uint8_t kFieldTerminator = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr std::uint8_t kDBaseTwoSignature = 0x02;
constexpr std::int32_t kDBaseTwoFieldLimit = 32;
// 8 header bytes, 32 descriptors of 16 bytes and the terminator.
constexpr std::uint16_t kDBaseTwoHeaderLength = 8 + kDBaseTwoFieldLimit * 16 + 1;
// The most descriptors a header can hold; reading on to a terminator stops
// here.
constexpr std::int32_t kDescriptorLimit = 0xFFFF / 16;

// Where the descriptors of a table start, how long each is and how its
// name and type lie in it, and how it is read.  dBase II keeps 16-byte
// descriptors in a fixed area after an 8-byte header that gives no header
// length.
struct DescriptorLayout {
    std::size_t First;
    std::size_t Size;
    std::size_t NameSize; // the type byte follows the name
    TDBFField (*Decode)(const std::uint8_t* bytes);
    bool FixedArea;
};

DescriptorLayout LayoutOfSignature(std::uint8_t signature) {
    if (signature == kDBaseTwoSignature) return {8, 16, 11, TDBFField::From16, true};
    if (Is48ByteKind(VersionFromSignature(signature)))
        return {kHeaderSize + kExtraHeader48, 48, 32, TDBFField::From48, false};
    return {kHeaderSize, 32, 11, TDBFField::From32, false};
}

// FieldCount as the header length gives it: the descriptors that fit wholly
// in the header.  The terminator byte after them takes no room of its own
// (the division truncates), so a header written without one keeps its last
// descriptor.
std::int32_t ComputedFieldCount(const TDBFHeader& header) {
    const DescriptorLayout layout = LayoutOfSignature(header.Signature);
    if (layout.FixedArea) return kDBaseTwoFieldLimit;
    std::int32_t area = std::int32_t(header.HeaderLength) - std::int32_t(layout.First);
    if (IsVisualFoxProFamily(header.Signature)) area -= kVisualFoxProGap;
    return area / std::int32_t(layout.Size); // truncates toward zero
}

// A field type is a letter, a digit, "+" or "@".
bool IsFieldTypeByte(char type) {
    return IsAsciiLetter(type) || (type >= '0' && type <= '9') || type == '+' || type == '@';
}

// Bytes up to the first NUL, at most `width`.
std::string NameFromBytes(const std::uint8_t* bytes, std::size_t width) {
    const auto* text = reinterpret_cast<const char*>(bytes);
    return std::string(text, std::find(text, text + width, '\0'));
}

// The sheet caption from a file name in the ANSI set: UTF-8 is decoded, a
// byte that starts no valid sequence (and every byte of an 8-bit set) stands
// for the character of the same number.
std::u16string CaptionFromAnsi(std::string_view text) {
    const bool utf8 = AnsiCharset() == "UTF-8";
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t extra = !utf8 || lead < 0xC0 || lead >= 0xF8 ? 0
                                  : lead >= 0xF0                       ? 3
                                  : lead >= 0xE0                       ? 2
                                                                       : 1;
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        std::size_t k = 1;
        for (; k <= extra && i + k < text.size(); ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) break;
            code = (code << 6) | (next & 0x3F);
        }
        if (k <= extra) code = lead, k = 1;
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(char16_t(0xD800 + (code >> 10)));
            out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(char16_t(code));
        }
        i += k;
    }
    return out;
}

std::int64_t RecordLengthOfFieldList(const std::vector<TDBFField>& fields) {
    std::int64_t length = 1; // the deletion flag
    for (const TDBFField& field : fields) length += field.Length;
    return length;
}

// FoxPro and Clipper store the length of a C field beyond 255 bytes with
// its high byte in the decimals byte.  Read so only when that, and only
// that, makes the fields fill the header's record length.
void WidenLongCharacterFields(std::vector<TDBFField>& fields, std::uint16_t recordLength) {
    const std::int64_t plain = RecordLengthOfFieldList(fields);
    std::int64_t widened = plain;
    for (const TDBFField& field : fields)
        if (field.FieldType == 'C') widened += 256 * field.Decimals;
    if (plain == recordLength || widened != recordLength) return;
    for (TDBFField& field : fields) {
        if (field.FieldType != 'C') continue;
        field.Length = std::uint16_t(field.Length + 256 * field.Decimals);
    }
}

// Whether the file's last byte is the end-of-file mark 0x1A.
bool EndsWithEndOfFileByte(FileStream& stream) {
    const std::int64_t size = stream.Size();
    if (size <= 0) return false;
    std::uint8_t last = 0;
    stream.Seek(size - 1, SEEK_SET);
    stream.Read(&last, 1);
    return last == kEndOfFile;
}

// A record count as a sheet's row count, which the sheets keep in 32 bits.
std::int32_t SheetRows(std::uint32_t count) {
    return std::int32_t(std::min<std::uint32_t>(count, std::numeric_limits<std::int32_t>::max()));
}

std::string_view WithoutDirectory(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

// ---------------------------------------------------------------------------
// Versions

TDBFVersion VersionFromSignature(std::uint8_t signature) {
    const auto* found = std::find(VersionSignatures.begin(), VersionSignatures.end(), signature);
    return found == VersionSignatures.end() ? dBase3
                                            : TDBFVersion(found - VersionSignatures.begin());
}

bool Is48ByteKind(TDBFVersion version) {
    return version == dBase5 || version == dBase7 || version == dBase7Memo;
}

bool IsVisualFoxProFamily(std::uint8_t signature) {
    return signature == 0x30 || signature == 0x31 || signature == 0x32;
}

namespace {

bool IsKnownSignature(std::uint8_t signature) {
    return std::find(VersionSignatures.begin(), VersionSignatures.end(), signature) !=
               VersionSignatures.end() ||
           IsVisualFoxProFamily(signature);
}

// A stored descriptor: a name that a NUL ends within its bytes (a text
// line has no NUL) and a field type byte after it.
bool LooksLikeDescriptor(std::span<const std::uint8_t> descriptor, const DescriptorLayout& layout) {
    const auto name = descriptor.first(layout.NameSize);
    return name[0] != 0 && std::find(name.begin(), name.end(), 0) != name.end() &&
           IsFieldTypeByte(char(descriptor[layout.NameSize]));
}

// Up to `count` descriptors appended to fields; true when the terminator
// ended them.  A descriptor cut short by the end of the file reads zero
// bytes for what is missing, unless stopAtEnd.
bool ReadDescriptorRun(FileStream& stream, const DescriptorLayout& layout, std::int32_t count,
                       bool stopAtEnd, std::vector<TDBFField>& fields) {
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t raw[48] = {};
        const std::size_t got = stream.Read(raw, layout.Size);
        if (got > 0 && raw[0] == kFieldTerminator) return true;
        if (stopAtEnd && got < layout.Size) return false;
        fields.push_back(layout.Decode(raw));
    }
    return false;
}

// A field type byte (or zero, where the file ends inside the descriptor);
// a name without control characters.
bool IsPlausibleDescriptor(const TDBFField& field) {
    const bool typeByte = IsFieldTypeByte(field.FieldType) || field.FieldType == '\0';
    return typeByte && std::none_of(field.Name.begin(), field.Name.end(), [](char c) {
               return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
           });
}

// A header that no writer of tables made: an unknown signature without a
// terminator where the descriptors end, or a descriptor whose type or name
// no table has.
bool LooksLikeATable(const TQzDBFTable& table, bool terminated) {
    if (!terminated && !IsKnownSignature(table.Header.Signature)) return false;
    return std::all_of(table.Fields.begin(), table.Fields.end(), IsPlausibleDescriptor);
}

} // namespace

bool LooksLikeTableHeader(std::span<const std::uint8_t> bytes, std::int64_t fileSize) {
    if (bytes.size() < std::size_t(kHeaderSize) || !IsKnownSignature(bytes[0])) return false;
    const DescriptorLayout layout = LayoutOfSignature(bytes[0]);
    std::size_t headerEnd = bytes.size();
    if (!layout.FixedArea) {
        const std::size_t headerLength = bytes::Le16(bytes.data() + 8);
        const std::size_t recordLength = bytes::Le16(bytes.data() + 10);
        if (headerLength <= layout.First || std::int64_t(headerLength) > fileSize ||
            recordLength == 0)
            return false;
        headerEnd = std::min(headerEnd, headerLength);
    }
    std::size_t at = layout.First;
    for (; at + layout.Size <= headerEnd; at += layout.Size) {
        if (!LooksLikeDescriptor(bytes.subspan(at, layout.Size), layout)) break;
    }
    return at > layout.First && at < headerEnd && bytes[at] == kFieldTerminator;
}

// ---------------------------------------------------------------------------
// Records of the header

TDBFHeader TDBFHeader::FromBytes(const std::uint8_t* b) {
    TDBFHeader h;
    h.Signature = b[0];
    std::copy_n(b + 1, 3, h.LastUpdate.begin());
    h.RecordCount = bytes::Le32(b + 4);
    h.HeaderLength = bytes::Le16(b + 8);
    h.RecordLength = bytes::Le16(b + 10);
    std::copy_n(b + 12, 2, h.Reserved1.begin());
    h.TransactionFlag = b[14];
    h.EncryptionFlag = b[15];
    std::copy_n(b + 16, 12, h.Reserved2.begin());
    h.TableFlags = b[28];
    h.LanguageDriver = b[29];
    std::copy_n(b + 30, 2, h.Reserved3.begin());
    return h;
}

TDBFHeader TDBFHeader::FromDBaseTwo(const std::uint8_t* b) {
    TDBFHeader h;
    h.Signature = b[0];
    h.RecordCount = bytes::Le16(b + 1);
    h.LastUpdate = {b[5], b[3], b[4]}; // stored month, day, year
    h.RecordLength = bytes::Le16(b + 6);
    h.HeaderLength = kDBaseTwoHeaderLength;
    return h;
}

TDBFField TDBFField::From16(const std::uint8_t* b) {
    TDBFField f;
    f.Name = NameFromBytes(b, 11);
    f.FieldType = char(b[11]);
    f.Length = b[12];
    f.Decimals = b[15];
    return f;
}

TDBFField TDBFField::From32(const std::uint8_t* b) {
    TDBFField f;
    f.Name = NameFromBytes(b, 11);
    f.FieldType = char(b[11]);
    f.Length = b[16];
    f.Decimals = b[17];
    std::copy_n(b + 18, 2, f.Reserved1.begin());
    f.WorkAreaId = b[20];
    std::copy_n(b + 21, 2, f.Reserved2.begin());
    f.SetFieldsFlag = b[23];
    std::copy_n(b + 24, 8, f.Reserved3.begin());
    return f;
}

TDBFField TDBFField::From48(const std::uint8_t* b) {
    TDBFField f;
    f.Name = NameFromBytes(b, 32);
    f.FieldType = char(b[32]);
    f.Length = b[33];
    f.Decimals = b[34];
    std::copy_n(b + 35, 2, f.Reserved1.begin());
    f.IndexFlag = b[37];
    std::copy_n(b + 38, 4, f.Reserved3.begin());
    return f;
}

// ---------------------------------------------------------------------------
// Life cycle

TDBF::TDBF() {
    Sheets->SheetClass = [] { return std::make_unique<TQzDBFTable>(); };
    LoadOnDemand = true;
    NameKind = nkFieldName;
}

TDBF::~TDBF() {
    if (LoadOnDemand) AfterParse();
}

TQzDBFTable& TDBF::Table() {
    return dynamic_cast<TQzDBFTable&>(Sheets->Sheet(0));
}

bool TDBF::IsEncrypted() {
    return Table().Header.EncryptionFlag != 0;
}

void TDBF::GetHeader(TDBFHeader& header) {
    header = Table().Header;
}

void TDBF::GetField(std::int32_t index, TDBFField& field) {
    const auto& fields = Table().Fields;
    field =
        index >= 0 && std::size_t(index) < fields.size() ? fields[std::size_t(index)] : TDBFField{};
}

void TDBF::BeforeParse() {
    TSpreadSheetFile::BeforeParse();
    TQzDBFTable& table = Table();
    table.Caption = CaptionFromAnsi(WithoutDirectory(FileName));
    const TQzIRowStatuses both = RowStatusBit(rsNormal) | RowStatusBit(rsDeleted);
    table.Cells.TrackDimensions = LoadRowStatutes != both;
}

void TDBF::AfterParse() {
    dataStream_ = nullptr;
    CloseMemo();
    TSpreadSheetFile::AfterParse();
}

void TDBF::LoadFromFile(const std::u16string& fileName) {
    TSpreadSheetFile::LoadFromFile(fileName);
    FileStream file(FileName, FileStream::Mode::OpenRead);
    struct ForgetStream {
        FileStream*& stream;
        ~ForgetStream() { stream = nullptr; }
    } forget{dataStream_};
    file.Seek(0, SEEK_SET);
    ParseStream(file);
}

// ---------------------------------------------------------------------------
// Parsing

void TDBF::ParseStream(FileStream& stream) {
    TSpreadSheetFile::ParseStream(stream);
    // A memo file left open by an earlier parse belongs to another table.
    CloseMemo();
    memoLookupFailed_ = false;
    memoFileMissing_ = false;
    memoTextsCut_ = 0;
    recordsPresent_ = 0;
    recordsUncounted_ = 0;
    recordLength_ = 0;
    fieldsLength_ = 0;
    decoder_.reset();
    container_ = {};
    try {
        BeforeParse();
        TQzDBFTable& table = Table();
        std::uint8_t raw[kHeaderSize] = {};
        stream.Read(raw, sizeof raw);
        table.Header = raw[0] == kDBaseTwoSignature ? TDBFHeader::FromDBaseTwo(raw)
                                                    : TDBFHeader::FromBytes(raw);
        DBFVersion = VersionFromSignature(table.Header.Signature);
        ChooseTextConversion(table.Header.LanguageDriver);
        stream.Seek(std::int64_t(LayoutOfSignature(table.Header.Signature).First), SEEK_SET);
        table.Header.FieldCount = ComputedFieldCount(table.Header);
        if (OnDimensions)
            OnDimensions(this, 0, 0, SheetRows(table.Header.RecordCount), 0,
                         table.Header.FieldCount);
        const bool terminated = ReadDescriptors(stream, table);
        if (!LooksLikeATable(table, terminated))
            throw EDBFError(FormatMessage(msg::NotADBaseTable, FileName));
        const FileEnd end{stream.Size(), EndsWithEndOfFileByte(stream)};
        ChooseRecordLength(end, table);
        stream.Seek(table.Header.HeaderLength, SEEK_SET);
        dataStream_ = &stream;
        TDBFHeader stepping = table.Header;
        stepping.RecordLength = recordLength_;
        CountRecordsPresent(end, stepping);
        decoder_ = std::make_unique<RecordDecoder>(*this, table, recordLength_);
        DetectTextCodePage(table, stream);
        ConvertFieldNames(table);
        TakeLongFieldNames(stream, table);
        stream.Seek(table.Header.HeaderLength, SEEK_SET);
        if (!LoadOnDemand) LoadAllRecords(table.Header);
    } catch (...) {
        if (!LoadOnDemand) AfterParse();
        throw;
    }
    if (!LoadOnDemand) AfterParse();
}

bool TDBF::ReadDescriptors(FileStream& stream, TQzDBFTable& table) {
    const DescriptorLayout layout = LayoutOfSignature(table.Header.Signature);
    std::vector<TDBFField>& fields = table.Fields;
    fields.clear();
    fields.reserve(std::size_t(std::max(table.Header.FieldCount, 0)));
    bool terminated = ReadDescriptorRun(stream, layout, table.Header.FieldCount, false, fields);
    if (!terminated) {
        // The header length may leave descriptors out (a Visual FoxPro
        // signature without its backlink area): read on to the terminator,
        // and take those fields when they, and only they, fill a record.
        std::vector<TDBFField> extended = fields;
        const bool later = ReadDescriptorRun(stream, layout, kDescriptorLimit, true, extended);
        const bool atTheEnd = later && extended.size() == fields.size();
        const bool extendedFits = later && extended.size() > fields.size() &&
                                  RecordLengthOfFieldList(fields) != table.Header.RecordLength &&
                                  RecordLengthOfFieldList(extended) == table.Header.RecordLength;
        if (extendedFits) fields = std::move(extended);
        terminated = atTheEnd || extendedFits;
    }
    table.Header.FieldCount = std::int32_t(fields.size());
    WidenLongCharacterFields(fields, table.Header.RecordLength);
    std::int32_t running = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        TDBFField& field = fields[i];
        field.Offset = running + 1;
        running += field.Length;
        if (OnColumnWidth) OnColumnWidth(this, 0, std::int32_t(i), field.Length);
    }
    return terminated;
}

// A Visual FoxPro table names its database container in the bytes after the
// descriptors' terminator; the container's names replace those of the
// descriptors (all but _NullFlags, which the container does not list) and
// follow the table's code page as the descriptors' names do.
void TDBF::TakeLongFieldNames(FileStream& stream, TQzDBFTable& table) {
    if (!LongFieldNames || FileName.empty() || !IsVisualFoxProFamily(table.Header.Signature))
        return;
    const DescriptorLayout layout = LayoutOfSignature(table.Header.Signature);
    const std::int64_t terminator = std::int64_t(layout.First + table.Fields.size() * layout.Size);
    const std::int64_t headerEnd = table.Header.HeaderLength;
    if (terminator >= headerEnd) return;
    std::array<std::uint8_t, 1 + kBacklinkSize> area{}; // the terminator, then the backlink
    stream.Seek(terminator, SEEK_SET);
    stream.Read(area.data(),
                std::size_t(std::min<std::int64_t>(headerEnd - terminator, area.size())));
    if (area[0] != kFieldTerminator) return;
    container_ = FieldNamesFromContainer(FileName, std::span(area).subspan(1), table.Fields);
    if (container_.Outcome != ContainerOutcome::Taken) return;
    auto name = container_.Names.begin();
    for (TDBFField& field : table.Fields) {
        if (field.FieldType == kNullFlagsType) continue;
        if (!name->empty()) field.Name = decoder_ ? std::string(decoder_->TableText(*name)) : *name;
        ++name;
    }
}

// Records are stepped by the header's record length unless it contradicts
// both the fields and the file: then by the length of the fields when that
// one, and only that one, makes the records fill the file exactly.
void TDBF::ChooseRecordLength(const FileEnd& end, TQzDBFTable& table) {
    const TDBFHeader& header = table.Header;
    fieldsLength_ = RecordLengthOfFieldList(table.Fields);
    recordLength_ = header.RecordLength;
    if (table.Fields.empty() || fieldsLength_ == header.RecordLength || fieldsLength_ > 0xFFFF)
        return;
    auto fillsFile = [&](std::int64_t length) {
        const std::int64_t recordsEnd =
            header.HeaderLength + std::int64_t(header.RecordCount) * length;
        return recordsEnd == end.Size || (end.EndOfFileByte && recordsEnd == end.Size - 1);
    };
    if (fillsFile(fieldsLength_) && !fillsFile(header.RecordLength))
        recordLength_ = std::uint16_t(fieldsLength_);
}

// How many of the header's records the file holds at least in part: a record
// wholly past the end, or of which only the end-of-file byte is there, is not.
void TDBF::CountRecordsPresent(const FileEnd& end, const TDBFHeader& header) {
    const std::int64_t available = end.Size - header.HeaderLength;
    const std::int64_t count = header.RecordCount;
    if (available <= 0) {
        recordsPresent_ = 0;
        return;
    }
    // A record holds at least its deletion flag: with no bytes per record
    // the file holds none, whatever the count says.
    if (header.RecordLength == 0) {
        recordsPresent_ = 0;
        return;
    }
    const bool endOfFileByte = end.EndOfFileByte;
    std::int64_t present = available / header.RecordLength;
    const std::int64_t rest = available % header.RecordLength;
    if (rest > 1 || (rest == 1 && header.RecordLength > 1 && !endOfFileByte)) ++present;
    // Whole records past the count are not read (the count is what the
    // writer committed), but they are worth a word.  The end-of-file byte
    // is no record.
    const std::int64_t whole = (available - (endOfFileByte ? 1 : 0)) / header.RecordLength;
    recordsUncounted_ = std::max<std::int64_t>(whole - count, 0);
    recordsPresent_ = std::min(present, count);
}

void TDBF::LoadAllRecords(const TDBFHeader& header) {
    // Records past the end of the file are never delivered, so the loop ends there.
    const std::int64_t last = std::min<std::int64_t>(header.RecordCount, recordsPresent_);
    std::int32_t row = 0;
    for (std::int64_t i = 0; i < last; ++i) {
        if (LoadRecord(i, row)) ++row;
        if (i > Range->LastRow) break;
    }
}

} // namespace ostrane
