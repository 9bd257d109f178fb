/*
 * Turns short fluent descriptions into the exact bytes of dBase-style table files and their memo
 * files. TableBuilder's setters only record fields, rows and optional overrides, so their order
 * matters only where a call changes the last field added. Bytes() composes the whole file on each
 * call: HeaderBytes() lays out the 32-byte header, the optional 36 extra bytes, the descriptors,
 * the terminator and the optional gap, and then come the records, the end-of-file byte, the
 * appended bytes and any truncation. MemoBuilder likewise keeps blocks and header patches and
 * places them only in Bytes().
 */
#include "support/TableBuilder.h"

#include <bit>
#include <stdexcept>

namespace ostrane::test {

namespace {

// Writes the low `count` bytes of v, least significant first unless bigEndian, and drops any
// higher bytes: v=0x0102 with count 2 gives 02 01 little-endian and 01 02 big-endian.
std::string Bytes(std::uint64_t v, int count, bool bigEndian) {
    std::string out(std::size_t(count), '\0');
    for (int i = 0; i < count; ++i) {
        const int shift = 8 * (bigEndian ? count - 1 - i : i);
        out[std::size_t(i)] = char((v >> shift) & 0xFF);
    }
    return out;
}

// Grows the file with NUL bytes when it is too short, so a block placed past the end leaves a
// zero-filled gap before it; bytes already there are overwritten.
void Place(std::string& file, std::size_t at, std::string_view bytes) {
    if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), '\0');
    file.replace(at, bytes.size(), bytes);
}

} // namespace

// Blanks are skipped even inside a pair, so "4 2" also gives 0x42; the first digit of a pair is
// the high nibble.
std::string Hex(std::string_view hex) {
    std::string out;
    int pending = -1;
    for (char c : hex) {
        if (c == ' ') continue;
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) throw std::invalid_argument("Hex: not a hex digit");
        // pending holds the high nibble of an unfinished pair, and -1 means there is none.
        if (pending < 0) {
            pending = digit;
        } else {
            out.push_back(char(pending * 16 + digit));
            pending = -1;
        }
    }
    if (pending >= 0) throw std::invalid_argument("Hex: odd number of digits");
    return out;
}

std::string Le16(std::uint16_t v) {
    return Bytes(v, 2, false);
}
std::string Be16(std::uint16_t v) {
    return Bytes(v, 2, true);
}
std::string Le32(std::uint32_t v) {
    return Bytes(v, 4, false);
}
std::string Be32(std::uint32_t v) {
    return Bytes(v, 4, true);
}
std::string Le64(std::uint64_t v) {
    return Bytes(v, 8, false);
}
// The double's bit pattern goes out as an integer, so -2.5 is written as its own 8 bytes in the
// chosen byte order.
std::string LeDouble(double v) {
    return Bytes(std::bit_cast<std::uint64_t>(v), 8, false);
}
std::string BeDouble(double v) {
    return Bytes(std::bit_cast<std::uint64_t>(v), 8, true);
}

// ---------------------------------------------------------------------------

TableBuilder::TableBuilder(std::uint8_t signature) : signature_(signature) {}

TableBuilder& TableBuilder::LanguageDriver(std::uint8_t driver) {
    languageDriver_ = driver;
    return *this;
}

// The year is stored as an offset from 1900 in one byte: 2024 becomes 124, which is 0x7C, the
// first byte of the default.
TableBuilder& TableBuilder::LastUpdate(int year, int month, int day) {
    lastUpdate_ = {char(year - 1900), char(month), char(day)};
    return *this;
}

TableBuilder& TableBuilder::EncryptionFlag(std::uint8_t flag) {
    encryptionFlag_ = flag;
    return *this;
}

TableBuilder& TableBuilder::Field(std::string name, char type, std::uint8_t length,
                                  std::uint8_t decimals) {
    fields_.push_back({std::move(name), type, length, decimals, std::nullopt, 0, {}});
    return *this;
}

// Changes the field added most recently, so a Field or RawDescriptor call must come first; on a
// raw descriptor it has no effect, because Descriptor returns Raw unchanged.
TableBuilder& TableBuilder::FieldFlags(std::uint8_t flags) {
    fields_.back().Flags = flags;
    return *this;
}

TableBuilder& TableBuilder::StoredOffset(std::uint32_t offset) {
    fields_.back().StoredOffset = offset;
    return *this;
}

// Its Length stays 0, so it adds nothing to the packed offsets or the record length, and each row
// still needs one text for it, which must be empty.
TableBuilder& TableBuilder::RawDescriptor(std::string bytes) {
    FieldDef raw;
    raw.Raw = std::move(bytes);
    fields_.push_back(std::move(raw));
    return *this;
}

// For fields of lengths 10 and 4, Row({"Alice", Le32(1)}) gives 1 + 10 + 4 = 15 bytes. A text that
// is too long throws before anything is stored.
TableBuilder& TableBuilder::AddRow(char flag, std::initializer_list<std::string> texts) {
    if (texts.size() != fields_.size()) throw std::invalid_argument("Row: one text per field");
    std::string record(1, flag);
    auto field = fields_.begin();
    for (const std::string& text : texts) {
        if (text.size() > field->Length) throw std::invalid_argument("Row: text too long");
        record += text;
        record.append(field->Length - text.size(), ' ');
        ++field;
    }
    records_.push_back(std::move(record));
    return *this;
}

TableBuilder& TableBuilder::Row(std::initializer_list<std::string> texts) {
    return AddRow(' ', texts);
}

TableBuilder& TableBuilder::DeletedRow(std::initializer_list<std::string> texts) {
    return AddRow('*', texts);
}

// Its length is not checked against the fields, so a test can write a record that is shorter or
// longer than the header says.
TableBuilder& TableBuilder::RawRecord(std::string bytes) {
    records_.push_back(std::move(bytes));
    return *this;
}

TableBuilder& TableBuilder::RecordCount(std::uint32_t count) {
    recordCount_ = count;
    return *this;
}

TableBuilder& TableBuilder::HeaderLength(std::uint16_t length) {
    headerLength_ = length;
    return *this;
}

TableBuilder& TableBuilder::RecordLength(std::uint16_t length) {
    recordLength_ = length;
    return *this;
}

// Descriptor treats any value other than 48 as 32-byte descriptors.
TableBuilder& TableBuilder::DescriptorSize(int size) {
    descriptorSize_ = size;
    return *this;
}

TableBuilder& TableBuilder::VfpGap(bool on) {
    vfpGap_ = on;
    return *this;
}

TableBuilder& TableBuilder::Backlink(std::string path) {
    // 263 is the size of the gap that HeaderBytes pads with NUL bytes; the path appears only when
    // the gap is on.
    if (path.size() > 263) throw std::invalid_argument("Backlink: longer than the gap");
    backlink_ = std::move(path);
    return *this;
}

TableBuilder& TableBuilder::Terminator(std::optional<std::uint8_t> byte) {
    terminator_ = byte;
    return *this;
}

TableBuilder& TableBuilder::EndOfFile(bool on) {
    endOfFile_ = on;
    return *this;
}

TableBuilder& TableBuilder::Append(std::string bytes) {
    appended_ += bytes;
    return *this;
}

TableBuilder& TableBuilder::TruncateTo(std::size_t size) {
    truncateTo_ = size;
    return *this;
}

int TableBuilder::DescriptorBytes() const {
    // Without an override, signatures 0x04 and 0x8C get 48-byte descriptors and all others get
    // 32-byte ones.
    if (descriptorSize_) return *descriptorSize_;
    return signature_ == 0x04 || signature_ == 0x8C ? 48 : 32;
}

// In the 32-byte form the name takes bytes 0-10, the type 11, the stored offset (LE) 12-15, the
// length 16, the decimals 17 and the flags 18. In the 48-byte form the name takes 0-31, the type
// 32, the length 33 and the decimals 34, with no offset or flags. Names are cut to the width, and
// a shorter name is followed by NUL bytes.
std::string TableBuilder::Descriptor(const FieldDef& field, std::uint32_t packedOffset) const {
    if (!field.Raw.empty()) return field.Raw;
    const bool wide = DescriptorBytes() == 48;
    const std::size_t nameWidth = wide ? 32 : 11;
    std::string d(wide ? 48 : 32, '\0');
    d.replace(0, std::min(field.Name.size(), nameWidth), field.Name.substr(0, nameWidth));
    const std::size_t typeAt = wide ? 32 : 11;
    d[typeAt] = field.Type;
    d[typeAt + 1 + (wide ? 0 : 4)] = char(field.Length);
    d[typeAt + 2 + (wide ? 0 : 4)] = char(field.Decimals);
    if (!wide) d.replace(12, 4, Le32(field.StoredOffset.value_or(packedOffset)));
    if (!wide) d[18] = char(field.Flags);
    return d;
}

// Truncation comes last, so it can cut into the appended bytes, the end-of-file byte, the records
// or even the header; a size at or beyond the file's length leaves the file unchanged.
std::string TableBuilder::Bytes() const {
    std::string file = HeaderBytes();
    for (const std::string& record : records_) file += record;
    if (endOfFile_) file.push_back('\x1A');
    file += appended_;
    if (truncateTo_ && *truncateTo_ < file.size()) file.resize(*truncateTo_);
    return file;
}

std::string TableBuilder::HeaderBytes() const {
    const bool wide = DescriptorBytes() == 48;
    // The gap defaults to on only for signatures 0x30 to 0x32, and VfpGap overrides that either
    // way.
    const bool gap = vfpGap_.value_or(signature_ >= 0x30 && signature_ <= 0x32);
    std::string descriptors;
    // Starts at 1 for the flag byte, so the first field sits at offset 1, and after the loop
    // packed is the record length: fields of 10 and 4 give 15.
    std::uint32_t packed = 1;
    for (const FieldDef& field : fields_) {
        descriptors += Descriptor(field, packed);
        packed += field.Length;
    }
    if (terminator_) descriptors.push_back(char(*terminator_));
    if (gap) descriptors += backlink_ + std::string(263 - backlink_.size(), '\0');

    const std::size_t extra = wide ? 36 : 0;
    // The computed header length is 32 + extension + descriptors + terminator + gap. For example,
    // signature 0x30 with two fields gives 32 + 64 + 1 + 263 = 360. Values above 65535 are cut to
    // 16 bits.
    const std::size_t headerLength =
        headerLength_.value_or(std::uint16_t(32 + extra + descriptors.size()));
    const std::uint16_t recordLength = recordLength_.value_or(std::uint16_t(packed));

    std::string file(32, '\0');
    file[0] = char(signature_);
    file.replace(1, 3, lastUpdate_);
    // The default count is every stored record, whether raw, deleted or normal.
    file.replace(4, 4, Le32(recordCount_.value_or(std::uint32_t(records_.size()))));
    file.replace(8, 2, Le16(std::uint16_t(headerLength)));
    file.replace(10, 2, Le16(recordLength));
    file[15] = char(encryptionFlag_);
    file[29] = char(languageDriver_);
    // In the 48-byte form, the 36 extra bytes after the base header stay zero.
    if (wide) file.append(36, '\0');
    file += descriptors;
    // Records start at the header length; a header length shorter than the
    // descriptors took lies, and the records simply follow them.
    if (file.size() < headerLength) file.resize(headerLength, '\0');
    return file;
}

std::string TableBuilder::Write(const std::string& dir, const std::string& fileName) const {
    const std::string path = dir + "/" + fileName;
    WriteFileBytes(path, Bytes());
    return path;
}

// ---------------------------------------------------------------------------

MemoBuilder::MemoBuilder(Layout layout, std::uint16_t blockSize)
    : layout_(layout), blockSize_(blockSize) {}

MemoBuilder& MemoBuilder::HeaderBytes(std::size_t offset, std::string bytes) {
    headerPatches_.emplace_back(offset, std::move(bytes));
    return *this;
}

MemoBuilder& MemoBuilder::Block(std::uint32_t number, std::string bytes) {
    blocks_.emplace_back(number, std::move(bytes));
    return *this;
}

// The length counts the text only, not the 8 header bytes, unlike DBase4Block.
MemoBuilder& MemoBuilder::LengthBlock(std::uint32_t number, std::string_view text) {
    const auto length = std::uint32_t(text.size());
    const std::string header =
        layout_ == Layout::FoxPro ? Be32(1) + Be32(length) : Le32(0) + Le32(length);
    return Block(number, header + std::string(text));
}

MemoBuilder& MemoBuilder::DBase4Block(std::uint32_t number, std::string_view text) {
    // Its length includes the 8 header bytes, so a 5-byte text stores 13.
    return Block(number,
                 Hex("FF FF 08 00") + Le32(std::uint32_t(text.size() + 8)) + std::string(text));
}

MemoBuilder& MemoBuilder::TerminatedBlock(std::uint32_t number, std::string_view text) {
    return Block(number, std::string(text) + "\x1A\x1A");
}

MemoBuilder& MemoBuilder::PadLastBlock() {
    padLastBlock_ = true;
    return *this;
}

std::string MemoBuilder::Bytes() const {
    // A block size of 0 still places blocks 512 bytes apart, even though the header records 0.
    // nextFree starts at the first block after the 512-byte header, which is 8 for 64-byte blocks.
    // It then grows to the number of blocks the file spans: block 8 of 64 bytes holding 13 bytes
    // ends at byte 525, giving (525 + 63) / 64 = 9.
    const std::size_t unit = blockSize_ == 0 ? 512 : blockSize_;
    std::string file(512, '\0');
    std::uint32_t nextFree = std::uint32_t((512 + unit - 1) / unit);
    for (const auto& [number, bytes] : blocks_) {
        Place(file, std::size_t(number) * unit, bytes);
        nextFree = std::max(nextFree, std::uint32_t((file.size() + unit - 1) / unit));
    }
    // Without padding, the file ends with the last byte of the last block; with padding, it is
    // rounded up to nextFree whole blocks.
    if (padLastBlock_) file.resize(std::size_t(nextFree) * unit, '\0');
    // The computed fields are placed after the blocks, so they override anything written at block
    // 0. The header patches go last and override both.
    if (layout_ == Layout::FoxPro) {
        Place(file, 0, Be32(nextFree));
        Place(file, 6, Be16(blockSize_));
    } else {
        Place(file, 0, Le32(nextFree));
        Place(file, 20, Le16(blockSize_));
    }
    for (const auto& [offset, bytes] : headerPatches_) Place(file, offset, bytes);
    return file;
}

std::string MemoBuilder::Write(const std::string& dir, const std::string& fileName) const {
    const std::string path = dir + "/" + fileName;
    WriteFileBytes(path, Bytes());
    return path;
}

} // namespace ostrane::test
