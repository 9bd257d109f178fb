// The dBase reader: TDBF reads one dBase/FoxPro table (header, field
// descriptors, records, memo file) and reports its values through the events
// of the import component.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/Container.h"
#include "framework/QzCells.h"
#include "platform/FileStream.h"

namespace ostrane {

// ---------------------------------------------------------------------------
// Versions

enum TDBFVersion : std::uint8_t {
    dBase3,
    dBase3Memo,
    dBase3Plus,
    dBase3PlusMemo,
    FoxPro,
    FoxProMemo,
    dBase4,
    dBase4Memo,
    VFP3,
    dBase5,
    dBase7,
    dBase7Memo,
    FoxBASE1,
    FoxBASE2,
    VFP3AutoIncrement,
    HyperSix,
    VFP3Binary,
    dBase4SQL,
    dBase4SQLSys,
    FoxPro2,
};

enum TDBFMemoType : std::uint8_t { dmDBT, dmFPT, dmSMT };

// The signature byte of each version, indexed by TDBFVersion.  Several
// versions share a byte; the lookup takes the first.
inline constexpr std::array<std::uint8_t, 20> VersionSignatures = {
    0x03, 0x83, 0x2F, 0x8A, 0x05, 0xF5, 0x03, 0x8B, 0x30, 0x04,
    0x04, 0x8C, 0x02, 0xFB, 0x31, 0xE5, 0x42, 0x62, 0x82, 0xFA,
};

// The first version whose signature is the byte; dBase3 for an unknown byte.
TDBFVersion VersionFromSignature(std::uint8_t signature);
// dBase5, dBase7 and dBase7Memo: 48-byte descriptors after 36 extra header
// bytes, big-endian integers with the top bit inverted.
bool Is48ByteKind(TDBFVersion version);
// Signatures 0x30, 0x31, 0x32: 263 bytes after the descriptors, binary memo
// block numbers, a FoxPro-layout ".fpt" memo file, little-endian integers.
bool IsVisualFoxProFamily(std::uint8_t signature);
// The type of Visual FoxPro's system field _NullFlags, no field of the user's.
inline constexpr char kNullFlagsType = '0';

// Whether the first bytes of a file of fileSize bytes read as a table
// header: a known signature, a header length the file holds, a record
// length, a first descriptor with a letter for its type and the descriptor
// terminator 0x0D at a descriptor boundary inside the header.  bytes holds
// the file's first bytes (up to 64 KiB suffices).
bool LooksLikeTableHeader(std::span<const std::uint8_t> bytes, std::int64_t fileSize);

// ---------------------------------------------------------------------------
// Header and field descriptors

// The 32 header bytes as stored (little-endian) and the computed field count.
struct TDBFHeader {
    std::uint8_t Signature = 0;
    std::array<std::uint8_t, 3> LastUpdate{};
    std::uint32_t RecordCount = 0; // stored unsigned
    std::uint16_t HeaderLength = 0;
    std::uint16_t RecordLength = 0;
    std::array<std::uint8_t, 2> Reserved1{};
    std::uint8_t TransactionFlag = 0;
    std::uint8_t EncryptionFlag = 0;
    std::array<std::uint8_t, 12> Reserved2{};
    std::uint8_t TableFlags = 0;
    std::uint8_t LanguageDriver = 0;
    std::array<std::uint8_t, 2> Reserved3{};
    std::int32_t FieldCount = 0; // computed, not stored

    static constexpr std::size_t StoredSize = 32;
    static TDBFHeader FromBytes(const std::uint8_t* bytes); // StoredSize bytes
    // A dBase II header (signature 0x02): the count in bytes 1-2, the date
    // as month, day, year in bytes 3-5, the record length in bytes 6-7; the
    // records follow a fixed area of 32 descriptors.
    static TDBFHeader FromDBaseTwo(const std::uint8_t* bytes); // StoredSize bytes
};

// One field descriptor.  Offset is computed by packing the fields one after
// another from byte 1 of the record; the stored position is ignored.
struct TDBFField {
    // The field's name: for a table in a database container, the long name
    // that the container gives it; else as the descriptor stores it.
    std::string Name;
    // The name as the descriptor stores it (at most 10 characters in the
    // 32-byte descriptors).
    std::string ShortName;
    char FieldType = 0;
    std::int32_t Offset = 0;
    // Up to 255 as stored; a long C field of FoxPro and Clipper takes its
    // high byte from the decimals byte.
    std::uint16_t Length = 0;
    std::uint8_t Decimals = 0;
    std::array<std::uint8_t, 2> Reserved1{};
    std::uint8_t WorkAreaId = 0;
    std::array<std::uint8_t, 2> Reserved2{};
    std::uint8_t SetFieldsFlag = 0;
    std::array<std::uint8_t, 8> Reserved3{};
    std::uint8_t IndexFlag = 0;

    // Visual FoxPro field flags (descriptor byte 18), which mean something
    // in Visual FoxPro tables only: the field may hold Null; its texts are
    // binary (no code page applies).
    static constexpr std::uint8_t kFlagNullable = 0x02;
    static constexpr std::uint8_t kFlagBinary = 0x04;
    std::uint8_t Flags() const { return Reserved1[0]; }

    static TDBFField From32(const std::uint8_t* bytes); // 32-byte descriptor
    static TDBFField From16(const std::uint8_t* bytes); // dBase II descriptor
    static TDBFField From48(const std::uint8_t* bytes); // 48-byte descriptor
};

// Sheet 0 of a TDBF: the header, the memo file's header copies and the
// descriptors of the table being read.
class TQzDBFTable : public TSpreadSheet {
public:
    TDBFHeader Header;
    std::array<std::uint8_t, 512> DBTHeader{}; // dBase layout, as stored
    std::array<std::uint8_t, 512> FPTHeader{}; // FoxPro layout, bytes 0-3 and 6-7 in host order
    std::vector<TDBFField> Fields;             // FieldCount entries
};

// ---------------------------------------------------------------------------
// Code pages and type names

// Decodes text in a Windows code page into UTF-16, up to the first NUL; an
// unavailable code page gives the empty text.
std::u16string CodePageToWide(std::string_view text, std::uint16_t codePage);

// The re-encoding of a table's texts, chosen once per table.
class TextConversion {
public:
    static TextConversion ForLanguageDriver(std::uint8_t languageDriver);
    // Texts in a code page named by the user or by a .cpg file.
    static TextConversion ForCodePage(std::uint16_t codePage);
    // Texts in a code page, except those that form valid UTF-8, which stay
    // as they are: for code pages that are assumed ("Windows ANSI") or
    // found from the texts, so that a wrong guess never garbles a text that
    // reads right as stored.
    static TextConversion ForCodePageOrUtf8(std::uint16_t codePage);

    // False: texts stay exactly as stored.
    bool Converts() const { return kind_ != Kind::None; }
    // The code page of a code-page row (0 for the OEM row and for none).
    std::uint16_t CodePage() const { return codePage_; }
    // The code page texts are read in: CodePage, 437 for the OEM row, 0
    // for none.
    std::uint16_t SourceCodePage() const;
    // False when the row's code page cannot be decoded here.
    bool Available() const { return available_; }

    // The converted text: a view of `text` itself when nothing changes, else
    // of `scratch`, which receives the conversion.
    std::string_view Apply(std::string_view text, std::string& scratch) const;
    // Whether Apply gives a character for every byte of the text (false
    // when texts are copied as stored).
    bool DecodesEveryByte(std::string_view text) const;

private:
    // CodePageOrUtf8: the code page, unless a text forms valid UTF-8
    // (which 8-bit text almost never does; newer writers store UTF-8
    // under "Windows ANSI").
    enum class Kind : std::uint8_t { None, Oem, CodePage, CodePageOrUtf8 };
    Kind kind_ = Kind::None;
    std::uint16_t codePage_ = 0;
    bool available_ = true;
};

// Where the code page of a table's texts comes from.
enum class CodePageSource : std::uint8_t {
    Switch,         // named by the user
    CpgFile,        // named by the .cpg file beside the table
    LanguageDriver, // named by the header's language driver byte
    Detected,       // found from the texts
    None,           // none known: texts as stored
    Off,            // the user asked for texts as stored
};

// The code page used for a table's texts and how it was chosen.  CodePage 0:
// texts as stored; 437 for the DOS (OEM) language drivers.
struct TextCodePage {
    std::uint16_t CodePage = 0;
    CodePageSource Source = CodePageSource::None;
};

// How a report names the source: "switch", "cpg file", "language driver",
// "detected", "none", "off".
std::string_view CodePageSourceName(CodePageSource source);

// ---------------------------------------------------------------------------
// Files beside the table

// The file itself when it exists; else a file in the same folder whose name
// differs only in ASCII letter case (the first in name order); else empty.
std::string FindFileIgnoringCase(const std::string& path);
// The same for a folder.
std::string FindFolderIgnoringCase(const std::string& path);
// The path without the extension of its last component.
std::string WithoutExtension(const std::string& path);

// ---------------------------------------------------------------------------
// Memo files

// Size of the next read of a memo text: `chunkSize` while at least that much
// remains, else what remains.
inline std::int64_t NextMemoChunk(std::int64_t remaining, std::int64_t chunkSize) {
    return remaining < chunkSize ? remaining : chunkSize;
}

// ---------------------------------------------------------------------------
// The reader

class RecordDecoder;
class CodePageSample;

// What LoadRecord does with a field: decodes it (Early), leaves it for
// ReportLateFields (Late), or skips it because nobody reads it (Unused) or
// because only its text is read, through AppendFieldText (Text).
enum class FieldUse : std::uint8_t { Unused, Early, Late, Text };

class TDBF : public TSpreadSheetFile {
public:
    TDBF();
    ~TDBF() override;

    TDBFVersion DBFVersion = dBase3;
    TDBFMemoType DBFMemoType = dmDBT;
    // The code page of the table's texts when the user names one (0: a .cpg
    // file beside the table names it, else the language driver byte, else
    // it is detected from the texts).
    std::uint16_t CodePage = 0;
    // Whether a Visual FoxPro table takes its field names from the database
    // container that it names (the container's own reader does not look).
    bool LongFieldNames = true;
    // The user asks for texts as stored: no code page, none detected.
    bool TextsAsStored = false;
    // Texts are delivered as valid UTF-8 even when no code page decodes
    // them (for outputs that other tools read): such a text is read byte by
    // byte as Windows-1252, which any reader can undo.  Set before a parse.
    bool TextsAlwaysUtf8 = false;

    bool IsEncrypted() override;
    std::string ReadBlob(std::int64_t blockNo, std::int32_t extra) override;
    // The memo text of a block into text (emptied first), read straight
    // into its storage: a long memo is held once.
    void ReadMemo(std::int64_t blockNo, std::string& text);
    void LoadFromFile(const std::u16string& fileName) override;
    void ParseStream(FileStream& stream) override;
    void BeforeParse() override;
    void AfterParse() override;
    bool SeekRecord(std::int64_t index) override;
    bool LoadRecord(std::int64_t index, std::int32_t rowNo) final;
    std::int32_t GetColumnIndex(const std::string& name) override;
    void GetColumnNames(TStringList& list, const std::string& names) override;

    // Copies of sheet 0's header and of descriptor `index` (all zero before
    // any parse, and for an index outside the parsed fields).
    void GetHeader(TDBFHeader& header);
    void GetField(std::int32_t index, TDBFField& field);

    // False: LoadRecord decodes the fields for DecodedValue only, without
    // raising OnCellValue (whose default handler stores every cell).
    bool FireCellEvents = true;
    // One use per field for the records that follow (fields beyond the list
    // are Early; an empty list makes every field Early, as after a parse).
    void SetFieldUses(const std::vector<FieldUse>& uses);
    // Decodes and reports the Late fields of the record just loaded.
    void ReportLateFields(std::int32_t rowNo);
    // Field i of the record just loaded as the reader decoded it; stale for
    // a field that was not decoded.  nullptr outside the fields.
    const Value* DecodedValue(std::int32_t field) const;
    // Appends the text of field i of the record just loaded: its decoded
    // value's text (a logical as 1 or 0), or for a Text field the same text
    // written straight from the record.  Nothing outside the fields.
    void AppendFieldText(std::int32_t field, std::string& out);
    // The record loop's state of the last parse, which reads the fields of
    // the record just loaded in place; nullptr before a parse.
    RecordDecoder* Records() { return decoder_.get(); }

    // Texts of the table re-encoded into the ANSI set by its language driver.
    std::string ConvertText(std::string_view text);
    static std::string GetFieldTypeName(char fieldType);

    // Diagnostics of the last parse.
    // Records of the header's count that the file holds at least in part
    // (those LoadRecord can deliver).
    std::int64_t RecordsPresent() const { return recordsPresent_; }
    // A memo field named a block but no memo file was found.
    bool MemoFileMissing() const { return memoFileMissing_; }
    // Memo texts that the memo file lacks in whole or in part: blocks past
    // its end, lengths beyond it.
    std::int64_t MemoTextsCut() const { return memoTextsCut_; }
    // The language driver's code page cannot be decoded: its texts come out empty.
    bool CodePageUnavailable() const { return !conversion_.Available(); }
    // The code page that a .cpg file beside the table names (0: none, or
    // one this system cannot convert from).
    std::uint16_t CodePageOfCpgFile() const { return cpgCodePage_; }
    // Texts copied as stored (the table names no code page) that are not
    // valid in the output character set; with TextsAlwaysUtf8, those read
    // as Windows-1252 instead.
    std::int64_t TextsNotValid() const;
    // The code page of the table's texts and where it came from.
    TextCodePage TextCodePageUsed() const { return codePageUsed_; }
    // The length records are stepped by: the header's, unless the fields and
    // the file size agree on another.
    std::uint16_t RecordLengthUsed() const { return recordLength_; }
    // 1 + the sum of the field lengths.
    std::int64_t RecordLengthOfFields() const { return fieldsLength_; }
    // Whole records that the file holds beyond the header's count.
    std::int64_t RecordsUncounted() const { return recordsUncounted_; }
    // The database container that a Visual FoxPro table names, and whether
    // its long field names were taken.
    const ContainerFieldNames& Container() const { return container_; }

    // The memo file of the table as the reader finds it: its path (empty
    // when there is none), layout (".dbt", ".fpt", ".smt") and block size.
    struct MemoFileFacts {
        std::string Path;
        std::string Layout;
        std::int64_t BlockSize = 0;
    };
    // Opens the memo file when it is there.
    MemoFileFacts DescribeMemoFile();

private:
    friend class RecordDecoder;

    TQzDBFTable& Table();
    // Reads the descriptors; false when no terminator ended them.
    bool ReadDescriptors(FileStream& stream, TQzDBFTable& table);
    void TakeLongFieldNames(FileStream& stream, TQzDBFTable& table);
    // The size of the table file and whether its last byte is 0x1A.
    struct FileEnd {
        std::int64_t Size = 0;
        bool EndOfFileByte = false;
    };
    void CountRecordsPresent(const FileEnd& end, const TDBFHeader& header);
    void ChooseRecordLength(const FileEnd& end, TQzDBFTable& table);
    void ChooseTextConversion(std::uint8_t languageDriver);
    // For a table whose texts would be copied as stored: the code page
    // its texts show, from a sample of records spread over the file.
    void DetectTextCodePage(const TQzDBFTable& table, FileStream& stream);
    void SampleRecordTexts(const TQzDBFTable& table, FileStream& stream, CodePageSample& sample);
    // The field names in the table's code page.
    void ConvertFieldNames(TQzDBFTable& table);
    void LoadAllRecords(const TDBFHeader& header);
    std::int64_t RecordPosition(const TDBFHeader& header, std::int64_t index) const;
    bool PositionForRecord(const TDBFHeader& header, std::int64_t index);
    bool AtRecord(const TDBFHeader& header, std::int64_t index);

    // Memo file.
    bool MemoIsFoxProLayout();
    bool MemoIsTerminatedForm();
    bool OpenMemo();
    std::int64_t MemoBlockSize();
    void CloseMemo();

    FileStream* dataStream_ = nullptr; // the caller's stream, not owned
    std::unique_ptr<FileStream> memoStream_;
    bool memoLookupFailed_ = false;
    TextConversion conversion_;
    std::unique_ptr<RecordDecoder> decoder_;
    std::int64_t recordsPresent_ = 0;
    std::int64_t recordsUncounted_ = 0;
    std::uint16_t cpgCodePage_ = 0;
    TextCodePage codePageUsed_;
    std::int64_t namesNotValid_ = 0;
    std::uint16_t recordLength_ = 0;
    std::int64_t fieldsLength_ = 0;
    bool memoFileMissing_ = false;
    std::int64_t memoTextsCut_ = 0;
    ContainerFieldNames container_;
};

} // namespace ostrane
