// The record loop's working state: the record buffer, the decoding plan of
// every field and the value that each field is reported in.  Built once per
// parse, so that loading a record allocates nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/QzDBF.h"
#include "platform/CodePage.h"
#include "platform/Value.h"

namespace ostrane {

// A D field's text, YYYYMMDD, as a date-time; false for a year up to 1000, a
// part that is not a number or a day that the calendar does not have.  Eight
// ASCII digits take a direct route; ParseFieldDateGeneral reads every text
// part by part, and the tests hold the two to the same results.
bool ParseFieldDate(std::string_view text, double& value);
bool ParseFieldDateGeneral(std::string_view text, double& value);

// The text of an N or F field's stored text under the settings in force:
// what decoding it and writing the value's text give (nothing for a blank
// text).
// Plain decimals of up to 15 significant digits are written from their
// digits; AppendNumericFieldTextGeneral always goes through the value, and
// the tests hold the two to the same texts.
void AppendNumericFieldText(std::string_view text, std::uint8_t decimals, std::string& out);
// The plain route alone, as the record's text writer takes it: true with the
// text appended (nothing for a blank text); false, nothing appended, for a
// text only the value spells.
bool TryAppendNumericFieldText(std::string_view text, std::uint8_t decimals, std::string& out);
void AppendNumericFieldTextGeneral(std::string_view text, std::uint8_t decimals, std::string& out);

struct FieldSlot;
using FieldDecoder = void (*)(RecordDecoder&, const FieldSlot&, const std::uint8_t* bytes);
// Appends a field's text straight from its bytes and returns true; false,
// with nothing appended, for bytes whose text only the value knows (see
// RecordDecoder::AppendTextFromBytes).
using FieldTextWriter = bool (*)(RecordDecoder&, const FieldSlot&, const std::uint8_t* bytes,
                                 std::string& out);

// What the text that a field's bytes give is, by the field's type: the
// outputs that type their values know from it how to spell the text.
enum class TextKind : std::uint8_t {
    Characters, // the text of C, V and other character fields, as stored
    Number,     // N, F: the number's text in the general format
    Date,       // D: the date in the short date format
    Logical,    // L: 1 or 0
};
TextKind TextKindOf(char fieldType);

// How a field's bytes say that it holds no value.
enum class BlankRule : std::uint8_t {
    Text,   // all blanks or NULs (fields stored as text)
    Binary, // all blanks (a record blanked by its writer); for some types all zeros too
    None,   // every content is a value (binary integers)
};

// One field of the plan.
struct FieldSlot {
    std::size_t Start = 0; // first byte in the record buffer
    std::uint16_t Length = 0;
    std::uint8_t Decimals = 0;
    char Type = 0;
    BlankRule Blank = BlankRule::Text;
    bool ZeroIsNull = false; // Binary: all zero bytes mean no value
    // Visual FoxPro's binary flag on a C, V or M field: the writer did not
    // translate the text (see RecordDecoder::TableText).
    bool BinaryFlagged = false;
    // Visual FoxPro null flags: the bit that marks the field Null, and the
    // bit that marks a variable-length value shorter than the field; -1 none.
    std::int16_t NullBit = -1;
    std::int16_t LengthBit = -1;
    FieldDecoder Decode = nullptr;
    FieldTextWriter Write = nullptr;
    // Write without the text's trailing blanks.
    FieldTextWriter WriteTrimmed = nullptr;
    // Written by its text alone (FieldUse::Text): never decoded into a value.
    bool TextOnly = false;
    std::uint32_t Index = 0; // the field's position
};

class RecordDecoder {
public:
    // The widest fixed read of a field (8 bytes), whatever its length.
    static constexpr std::size_t kWidestFixedRead = 8;

    // `recordLength` is the length records are stepped by (the header's
    // unless the file contradicts it).
    RecordDecoder(TDBF& owner, const TQzDBFTable& table, std::uint16_t recordLength);

    const TDBFHeader& Header() const { return header_; }
    // Reads the record at the stream's position; false when the record is not
    // there at all (past the end, or only the end-of-file byte).
    bool Read(FileStream& stream);
    TQzIRowStatus Status() const { return buffer_[0] == '*' ? rsDeleted : rsNormal; }
    // Decodes the early fields (every field unless SetFieldUses said
    // otherwise) and reports each through OnCellValue when it is bound.
    // Inline: with every written field read as text there is nothing to do.
    void Report(std::int32_t row) {
        if (!early_.empty()) ReportFields(early_, row);
    }
    // The same for the late fields of the record last read.
    void ReportLate(std::int32_t row) {
        if (!late_.empty()) ReportFields(late_, row);
    }
    // Which fields Report and ReportLate decode; empty: every field early.
    void SetFieldUses(const std::vector<FieldUse>& uses);
    // Appends the text of field i of the record last read, as its value's
    // text (a logical as 1 or 0, nothing for no value); a field used as
    // Text goes from the record bytes to out without a value in between.
    void AppendText(std::size_t i, std::string& out) {
        if (!AppendTextFromBytes(i, out) && i < cells_.size()) cells_[i].AppendLineText(out);
    }
    // For a field used as Text whose bytes its type's writer reads: appends
    // the text that AppendText gives and returns true.  Otherwise appends
    // nothing and returns false; the field's value (CellValue, decoded now
    // for a Text field) then holds what it says.
    bool AppendTextFromBytes(std::size_t i, std::string& out) {
        return AppendFromBytes(&FieldSlot::Write, i, out);
    }
    // AppendTextFromBytes without the trailing blanks of the text, which a
    // character field's writer never copies.
    bool AppendTrimmedTextFromBytes(std::size_t i, std::string& out) {
        return AppendFromBytes(&FieldSlot::WriteTrimmed, i, out);
    }
    // Decodes field i into its value without reporting it.
    void DecodeField(std::size_t i);
    // The value of field i as last decoded; nullptr outside the fields.
    const Value* CellValue(std::int32_t i) const {
        return i >= 0 && std::size_t(i) < cells_.size() ? &cells_[std::size_t(i)] : nullptr;
    }
    // Texts from now on are in this code page (one found after the plan
    // was built); the count of texts not valid starts again.
    void SetConversion(const TextConversion& conversion);
    // A text of the table in the output set (a view of text itself or of
    // Scratch): converted by the table's code page, or as stored when the
    // table has none.  A binary-flagged text stays as stored when it is
    // valid UTF-8 and is converted only when the code page decodes every
    // byte.  A text left as stored that is not valid UTF-8 is counted, and
    // read as Windows-1252 under TextsAlwaysUtf8.
    std::string_view TableText(std::string_view text, bool binaryFlagged = false) {
        // The common case inline: a valid UTF-8 text that nothing converts.
        if ((binaryFlagged || !Conversion.Converts()) && IsValidUtf8(text)) return text;
        return ConvertedText(text, binaryFlagged);
    }

    // What the decoders read and write.
    TDBF& Owner;
    TextConversion Conversion; // the table's language driver
    // dBase 7 family: I and + big-endian with the top bit inverted, O doubles
    // stored in sort order.
    bool Dbase7Family = false;
    bool BinaryBlockNumbers = false; // memo fields hold 4-byte block numbers
    // The output set is UTF-8: texts copied as stored that are not UTF-8
    // are counted, so that the user can be told to name a code page.
    bool OutputIsUtf8 = false;
    bool TextsAlwaysUtf8 = false; // the owner's setting
    std::int64_t TextsNotValid = 0;
    // The value of the field being decoded, one of cells_: each field keeps
    // its own, so that a text overwrites the same field's text of the last
    // record in place.
    Value* Cell = nullptr;
    TAlignment Alignment = taLeftJustify;
    TQzICellType CellType = ictEmpty;
    std::string Scratch; // conversions of texts
    // Frees Scratch when a long text left it large: its room would be held
    // beside the long text's value for the rest of the run.
    void ReleaseLargeScratch() {
        if (Scratch.capacity() > kKeptScratch) std::string().swap(Scratch);
    }
    static constexpr std::size_t kKeptScratch = std::size_t(1) << 20;

private:
    bool AppendFromBytes(FieldTextWriter FieldSlot::*writer, std::size_t i, std::string& out) {
        if (i >= slots_.size()) return false;
        const FieldSlot& slot = slots_[i];
        if (!slot.TextOnly) return false;
        if ((slot.*writer)(*this, slot, buffer_.data() + slot.Start, out)) return true;
        DecodeField(i);
        return false;
    }
    // A text without a code page that decodes it.
    std::string_view StoredText(std::string_view text);
    // TableText beyond its common case.
    std::string_view ConvertedText(std::string_view text, bool binaryFlagged);
    void DecodeField(std::size_t i, const std::uint8_t* nullFlags);
    void ReportField(std::size_t i, std::int32_t row, const std::uint8_t* nullFlags);
    void ReportFields(const std::vector<std::uint32_t>& fields, std::int32_t row);
    // The null flag bytes of this record; none when the table has no null
    // flags or its writer blanked them.
    const std::uint8_t* NullFlags() const;

    TDBFHeader header_;
    // The _NullFlags field of a Visual FoxPro table; Length 0 when none.
    std::size_t nullFlagsStart_ = 0;
    std::uint16_t nullFlagsLength_ = 0;
    std::vector<FieldSlot> slots_;
    std::vector<Value> cells_; // one per slot
    // The slots that Report and ReportLate decode, in field order.
    std::vector<std::uint32_t> early_, late_;
    std::vector<std::uint8_t> buffer_;
};

} // namespace ostrane
