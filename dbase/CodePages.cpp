// TDBF: re-encoding of texts by the table's language driver, type names and
// the name-based services of the component.
#include <algorithm>
#include <array>

#include "dbase/CodePageDetection.h"
#include "dbase/QzDBF.h"
#include "dbase/RecordDecoder.h"
#include "platform/AsciiCase.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "util/QzIUtils.h"

namespace ostrane {

namespace {

// A code page number that stands for the OEM conversion.
constexpr std::uint16_t kOemRow = 1;

struct DriverRow {
    std::uint16_t CodePage; // kOemRow for the OEM conversion
    std::string_view Drivers;
};

// Language driver bytes and the conversion each asks for.  Bytes in no row
// (0 and 3 among them) leave texts as stored.
constexpr DriverRow kDriverRows[] = {
    {kOemRow, "\x01\x09\x0B\x0D\x0F\x11\x15\x18\x19\x1B"},
    {850, "\x02\x0A\x0E\x10\x12\x14\x16\x1A\x1D\x25\x37"},
    {620, "\x69"},
    {737, "\x6A\x86"},
    {852, "\x1F\x22\x23\x40\x64\x87"},
    {857, "\x6B\x88"},
    {860, "\x24"},
    {861, "\x67"},
    {863, "\x1C\x6C"},
    {865, "\x08\x17\x66"},
    {866, "\x26\x65"},
    {874, "\x50\x7C"},
    {895, "\x68"},
    {932, "\x13\x7B"},
    {936, "\x4D\x7A"},
    {949, "\x4E\x79"},
    {950, "\x4F\x78"},
    {1250, "\xC8"},
    {1251, "\xC9"},
    {1252, "\x58\x59"},
    {1253, "\xCB"},
    {1254, "\xCA"},
    {1257, "\xCC"},
    {10000, "\x04"},
    {10006, "\x98"},
    {10007, "\x96"},
    {10029, "\x97"},
};

constexpr std::array<std::uint16_t, 256> MakeDriverTable() {
    std::array<std::uint16_t, 256> table{};
    for (const DriverRow& row : kDriverRows)
        for (char driver : row.Drivers) table[static_cast<unsigned char>(driver)] = row.CodePage;
    return table;
}

// Code page of each language driver byte: 0 none, kOemRow, or a code page.
constexpr std::array<std::uint16_t, 256> kDriverCodePages = MakeDriverTable();

struct TypeName {
    char Type;
    std::string_view Name;
};

constexpr TypeName kTypeNames[] = {
    {'C', "String"},        {'D', "Date"},       {'T', "Time"},        {'F', "Number"},
    {'N', "Number"},        {'Y', "Currency"},   {'L', "Logical"},     {'M', "MEMO"},
    {'B', "BLOB"},          {'G', "OLE Object"}, {'P', "Graphic"},     {'0', "Bytes"},
    {'+', "AutoInc"},       {'I', "AutoInc"},    {'O', "Float"},       {'@', "TimeStamp"},
    {'2', "Short Integer"}, {'4', "Integer"},    {'8', "Double IEEE"},
};

constexpr std::uint8_t kWindowsAnsiDriver = 0x03;
constexpr std::uint16_t kOemCodePage = 437;
constexpr std::uint16_t kWindowsAnsiCodePage = 1252;
constexpr std::uint16_t kUtf8CodePage = 65001;
// A .cpg file holds one short line; anything longer is no code page name.
constexpr std::size_t kMaxCpgSize = 64;

// The code page named by the .cpg file beside a table; 0 when there is none
// or this system cannot convert from it.
std::uint16_t CodePageNamedBesideTable(const std::string& tableName) {
    if (tableName.empty()) return 0;
    const std::string path = FindFileIgnoringCase(WithoutExtension(tableName) + ".cpg");
    if (path.empty()) return 0;
    char bytes[kMaxCpgSize + 1] = {};
    std::size_t got = 0;
    try {
        FileStream file(path, FileStream::Mode::OpenRead);
        got = file.Read(bytes, sizeof bytes);
    } catch (const Exception&) {
        return 0; // an unreadable .cpg names nothing
    }
    std::string_view text(bytes, got);
    if (got > kMaxCpgSize) return 0;
    text = text.substr(0, text.find_first_of("\r\n"));
    std::uint16_t codePage = 0;
    return CodePageFromName(text, codePage) ? codePage : 0;
}

// Length of the text up to its first NUL, and whether that part is all ASCII.
std::size_t PrefixBeforeNul(std::string_view text, bool& ascii) {
    ascii = true;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != '\0'; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) ascii = false;
    return i;
}

// The sample for detection: kRecordsPerRun records at each of kSampleRuns
// places, and no more record and memo bytes than kMaxBytesExamined.
constexpr std::int64_t kSampleRuns = 64;
constexpr std::int64_t kRecordsPerRun = 16;
constexpr std::int64_t kMaxBytesExamined = 8 << 20;

bool HoldsText(char fieldType) {
    return fieldType == 'C' || fieldType == 'V' || fieldType == 'M';
}

} // namespace

std::u16string CodePageToWide(std::string_view text, std::uint16_t codePage) {
    std::u16string wide;
    CodePageToUtf16(text, codePage, wide);
    return wide;
}

TextConversion TextConversion::ForLanguageDriver(std::uint8_t languageDriver) {
    // "Windows ANSI": the code page of the Windows system that wrote the
    // table, in practice Windows-1252.
    if (languageDriver == kWindowsAnsiDriver) return ForCodePageOrUtf8(kWindowsAnsiCodePage);
    const std::uint16_t codePage = kDriverCodePages[languageDriver];
    TextConversion conversion;
    if (codePage == kOemRow) conversion.kind_ = Kind::Oem;
    return codePage == 0 || codePage == kOemRow ? conversion : ForCodePage(codePage);
}

TextConversion TextConversion::ForCodePage(std::uint16_t codePage) {
    TextConversion conversion;
    conversion.kind_ = Kind::CodePage;
    conversion.codePage_ = codePage;
    conversion.available_ = IsCodePageAvailable(codePage);
    return conversion;
}

TextConversion TextConversion::ForCodePageOrUtf8(std::uint16_t codePage) {
    TextConversion conversion = ForCodePage(codePage);
    conversion.kind_ = Kind::CodePageOrUtf8;
    return conversion;
}

std::uint16_t TextConversion::SourceCodePage() const {
    return kind_ == Kind::Oem ? kOemCodePage : codePage_;
}

bool TextConversion::DecodesEveryByte(std::string_view text) const {
    return kind_ != Kind::None && available_ && ostrane::DecodesEveryByte(text, SourceCodePage());
}

// ASCII stays ASCII in every code page of the table, so a text without high
// bytes needs no conversion: the OEM row keeps it whole, a code-page row cuts
// it at its first NUL.
std::string_view TextConversion::Apply(std::string_view text, std::string& scratch) const {
    if (kind_ == Kind::None) return text;
    bool ascii = true;
    const std::size_t prefix = PrefixBeforeNul(text, ascii);
    if (kind_ == Kind::Oem) {
        if (ascii) return text;
        scratch = OemToAnsi(text);
        return scratch;
    }
    if (!available_) return {};
    if (ascii) return text.substr(0, prefix);
    const std::string_view stored = text.substr(0, prefix);
    const bool utf8 = kind_ == Kind::CodePageOrUtf8 && IsValidUtf8(stored);
    CodePageToAnsi(stored, utf8 ? kUtf8CodePage : codePage_, scratch);
    return scratch;
}

// The user's code page wins, then a .cpg file beside the table (the GIS
// convention: one line naming the code page), then the language driver.
// Without any, DetectTextCodePage may find one later.
void TDBF::ChooseTextConversion(std::uint8_t languageDriver) {
    cpgCodePage_ = CodePageNamedBesideTable(FileName);
    if (TextsAsStored) {
        conversion_ = TextConversion();
        codePageUsed_ = {0, CodePageSource::Off};
        return;
    }
    CodePageSource source = CodePageSource::LanguageDriver;
    if (CodePage != 0)
        conversion_ = TextConversion::ForCodePage(CodePage), source = CodePageSource::Switch;
    else if (cpgCodePage_ != 0)
        conversion_ = TextConversion::ForCodePage(cpgCodePage_), source = CodePageSource::CpgFile;
    else
        conversion_ = TextConversion::ForLanguageDriver(languageDriver);
    if (!conversion_.Converts()) source = CodePageSource::None;
    codePageUsed_ = {conversion_.SourceCodePage(), source};
}

// Texts of a table that names no code page are most often in the code page
// of the system that wrote them, which their bytes show: a sample of them
// goes to the detector.  Reading the sample must not change what the run
// reports, and a record the sample cannot read is left to the run, which
// says which one it is.
void TDBF::DetectTextCodePage(const TQzDBFTable& table, FileStream& stream) {
    if (codePageUsed_.Source != CodePageSource::None || !decoder_) return;
    const std::int64_t cut = memoTextsCut_;
    const bool memoMissing = memoFileMissing_, memoLookupFailed = memoLookupFailed_;
    CodePageSample sample;
    for (const TDBFField& field : table.Fields) sample.Add(field.Name);
    decoder_->TextsAlwaysUtf8 = false; // the sample takes the texts as stored
    try {
        SampleRecordTexts(table, stream, sample);
    } catch (const Exception&) {
    }
    decoder_->TextsAlwaysUtf8 = TextsAlwaysUtf8;
    memoTextsCut_ = cut;
    memoFileMissing_ = memoMissing;
    memoLookupFailed_ = memoLookupFailed;
    stream.SeekTo(table.Header.HeaderLength);
    if (const std::uint16_t detected = DetectCodePage(sample); detected != 0) {
        conversion_ = TextConversion::ForCodePageOrUtf8(detected);
        codePageUsed_ = {detected, CodePageSource::Detected};
    }
    decoder_->SetConversion(conversion_); // the sample's texts are not counted
}

// Runs of records at places spread evenly over the file (every record of a
// small table), so that a large table is not read twice; the texts of C, V
// and M fields of live records go to the sample until it is full or enough
// bytes were read.
void TDBF::SampleRecordTexts(const TQzDBFTable& table, FileStream& stream, CodePageSample& sample) {
    std::vector<std::size_t> textFields;
    for (std::size_t i = 0; i < table.Fields.size(); ++i)
        if (HoldsText(table.Fields[i].FieldType)) textFields.push_back(i);
    const std::int64_t records = recordsPresent_;
    if (textFields.empty() || records == 0) return;
    const std::int64_t runs = records <= kSampleRuns * kRecordsPerRun ? 1 : kSampleRuns;
    const std::int64_t runLength = runs == 1 ? records : kRecordsPerRun;
    std::int64_t examined = 0;
    for (std::int64_t run = 0; run < runs; ++run) {
        const std::int64_t first = records * run / runs;
        stream.SeekTo(table.Header.HeaderLength + first * recordLength_);
        for (std::int64_t k = 0; k < runLength && first + k < records; ++k) {
            if (!decoder_->Read(stream)) break;
            examined += recordLength_;
            if (decoder_->Status() == rsDeleted) continue;
            for (const std::size_t i : textFields) {
                decoder_->DecodeField(i);
                const Value* value = decoder_->CellValue(std::int32_t(i));
                if (value->Kind() != ValueKind::ByteText) continue;
                const std::string_view text = value->TextPayload();
                examined += std::int64_t(text.size());
                // A memo holding NUL is binary; a field's text ends at NUL.
                if (table.Fields[i].FieldType == 'M' && text.find('\0') != text.npos) continue;
                sample.Add(text.substr(0, text.find('\0')));
            }
            if (sample.Full() || examined > kMaxBytesExamined) return;
        }
    }
}

// A name in ASCII reads the same in every code page: it stays even when the
// table's code page cannot be converted, where texts come out empty.
void TDBF::ConvertFieldNames(TQzDBFTable& table) {
    for (TDBFField& field : table.Fields) {
        const bool keep = !conversion_.Available() && IsAsciiText(field.Name);
        if (decoder_ && !keep) field.Name = std::string(decoder_->TableText(field.Name));
        field.ShortName = field.Name;
    }
}

std::string TDBF::ConvertText(std::string_view text) {
    std::string scratch;
    return std::string(conversion_.Apply(text, scratch));
}

std::string_view CodePageSourceName(CodePageSource source) {
    switch (source) {
    case CodePageSource::Switch: return "switch";
    case CodePageSource::CpgFile: return "cpg file";
    case CodePageSource::LanguageDriver: return "language driver";
    case CodePageSource::Detected: return "detected";
    case CodePageSource::None: return "none";
    case CodePageSource::Off: return "off";
    }
    return "none";
}

std::string TDBF::GetFieldTypeName(char fieldType) {
    const auto* found =
        std::find_if(std::begin(kTypeNames), std::end(kTypeNames),
                     [fieldType](const TypeName& t) { return t.Type == fieldType; });
    return std::string(found == std::end(kTypeNames) ? "<unknown>" : found->Name);
}

std::int32_t TDBF::GetColumnIndex(const std::string& name) {
    const std::int32_t fallback = TSpreadSheetFile::GetColumnIndex(name);
    const std::string_view key = std::string_view(name).substr(0, 10);
    const auto& fields = Table().Fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string_view fieldName = fields[i].ShortName;
        if (EqualsIgnoreCaseAscii(fieldName.substr(0, fieldName.find('\0')), key))
            return std::int32_t(i);
    }
    return fallback;
}

void TDBF::GetColumnNames(TStringList& list, const std::string& names) {
    TSpreadSheetFile::GetColumnNames(list, names);
    const auto& fields = Table().Fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        list.push_back({fields[i].Name, std::int32_t(i)});
}

} // namespace ostrane
