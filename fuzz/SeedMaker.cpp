// Writes the seed corpora of the fuzz targets:
//
//   fuzz_seed_maker <output folder> [<folder of real tables>]
//
// <output>/table holds small tables made by the test table builder (every
// signature family, every field type, memo files of both layouts) and the
// real tables found under the second folder, each joined with its memo file;
// <output>/filter and <output>/switches hold filter texts and argument lists.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "support/TableBuilder.h"

namespace {

using namespace ostrane;
using namespace ostrane::test;
namespace fs = std::filesystem;
using Layout = MemoBuilder::Layout;
using namespace std::string_view_literals;

// Real tables are cut to these sizes so that the fuzzer stays fast; a cut
// table is one more damaged table.
constexpr std::size_t MaxTableSeed = 48 * 1024;
// The memo file is cut to its own limit, separately from the table, before the two are joined.
constexpr std::size_t MaxMemoSeed = 16 * 1024;

// Writes each seed as its own file in one folder, named seed-1, seed-2 and so on in the order Add
// is called. The constructor creates the folder and any missing parents, so Add can write at once.
class SeedWriter {
public:
    explicit SeedWriter(fs::path folder) : folder_(std::move(folder)) {
        fs::create_directories(folder_);
    }
    void Add(std::string_view bytes) {
        // count_ is raised before its use, so the first file is seed-1.
        WriteFileBytes((folder_ / ("seed-" + std::to_string(++count_))).string(), bytes);
    }

private:
    fs::path folder_;
    // The number of seeds written so far, which is also the number in the latest file name.
    int count_ = 0;
};

// Right-aligns the block number in ten characters padded with spaces: block 8 gives nine spaces
// and then "8". EveryType takes the NOTE field's width from this text, so these memo fields are
// ten bytes wide.
std::string BlockText(int block) {
    const std::string digits = std::to_string(block);
    return std::string(10 - digits.size(), ' ') + digits;
}

// Fields of every type in a table of the given signature, two live records
// and a deleted one.
std::string EveryType(std::uint8_t signature, std::string memoBlock) {
    // The NOTE field is as wide as memoBlock: ten bytes from BlockText, four from Le32.
    TableBuilder table(signature);
    table.LanguageDriver(0x03)
        .Field("NAME", 'C', 12)
        .Field("AGE", 'N', 4)
        .Field("PRICE", 'F', 9, 3)
        .Field("OK", 'L', 1)
        .Field("BORN", 'D', 8)
        .Field("ID", 'I', 4)
        .Field("AUTO", '+', 4)
        .Field("SALARY", 'Y', 8)
        .Field("RATE", 'B', 8)
        .Field("DBL", '8', 8)
        .Field("FLT", 'O', 8)
        .Field("STAMP", '@', 8)
        .Field("TIME", 'T', 8)
        .Field("HMS", 'T', 6)
        .Field("SHORT", '2', 2)
        .Field("LONG", '4', 4)
        .Field("NOTE", 'M', std::uint8_t(memoBlock.size()))
        .Field("FLAGS", '0', 1);
    // One eight-byte value made of two little-endian 32-bit words. It fills the eight-byte TIME
    // field in the live row and the deleted row.
    const std::string stamp = Le32(2444254) + Le32(49530000);
    // Values follow field order, each already in its stored form: texts for the character, number,
    // logical, date and six-byte time fields; little-endian words for I, +, Y, 2 and 4;
    // little-endian doubles for B and 8; big-endian doubles for O and @. 65535 sets all 16 bits,
    // and 0x80000000 sets only the top bit of 32.
    table.Row({"O'Brien", "42", "-12.500", "T", "19800115", Le32(7), Le32(1), Le64(12345000),
               LeDouble(2.5), LeDouble(-0.125), BeDouble(3.0), BeDouble(6.2e13), stamp, "134530",
               Le16(65535), Le32(0x80000000), memoBlock, "\x01"});
    // Blanks and zeros in every field, with '?' as the logical value and spaces in place of the
    // memo reference, so each type's empty form is read too.
    table.Row({"", "", "", "?", "", Le32(0), Le32(0), Le64(0), LeDouble(0), LeDouble(0),
               BeDouble(0), BeDouble(0), Le64(0), "      ", Le16(0), Le32(0),
               std::string(memoBlock.size(), ' '), " "});
    // Marked deleted. Its date is a leap day and its time is the last second of a day.
    table.DeletedRow({"gone", "1", "1", "F", "20000229", Le32(3), Le32(3), Le64(1), LeDouble(1),
                      LeDouble(1), BeDouble(1), BeDouble(1), stamp, "235959", Le16(1), Le32(1),
                      memoBlock, " "});
    return table.Bytes();
}

// A Visual FoxPro table that is its own database container: its backlink
// names "t.dbc" (where the fuzz target writes the table again), its rows
// list it as a Table and its five fields as Field rows, and the memo holds
// the Table row's properties.
std::string OwnContainerSeed() {
    // A property record whose 32-bit length counts the whole record: 4 length bytes + 2 fixed
    // bytes + 1 id byte + the value. A one-byte value therefore gives a length of 8.
    const auto property = [](char id, const std::string& value) {
        return Le32(std::uint32_t(7 + value.size())) + Hex("01 00") + id + value;
    };
    TableBuilder table(0x30);
    table.Field("OBJECTID", 'I', 4)
        .Field("PARENTID", 'I', 4)
        .Field("OBJECTTYPE", 'C', 10)
        .Field("OBJECTNAME", 'C', 24)
        .Field("PROPERTY", 'M', 4)
        .FieldFlags(0x04)
        .Backlink("T.DBC");
    // The Table row's PROPERTY points at block 8, the block the memo below writes the properties
    // into.
    table.Row({Le32(1), Le32(1), "Table", "t", Le32(8)});
    // Field rows get object ids 2 to 6, all with parent 1, which is the Table row's id.
    std::int32_t id = 2;
    for (const char* name : {"objectid", "parentid", "objecttype", "objectname", "property"})
        table.Row({Le32(std::uint32_t(id++)), Le32(1), "Field", name, Le32(0)});
    table.DeletedRow({Le32(9), Le32(1), "Field", "gone", Le32(0)});
    // The explicit length 6 keeps the trailing NUL of the name. Built from the bare literal, the
    // std::string would stop before it.
    const std::string properties = property(2, "\x01") + property(1, std::string("t.dbf\0", 6));
    return fuzz::JoinTableInput(table.Bytes(), 0,
                                MemoBuilder(Layout::FoxPro, 64).LengthBlock(8, properties).Bytes());
}

void TableSeeds(SeedWriter& out) {
    // The memo text holds a CR LF pair and a 0x1A byte in the middle, so the memo readers meet
    // both inside a text.
    const std::string text = "Line one\r\nLine two \x1A in the middle";
    // dBase III with a terminated memo, dBase IV with counting blocks.
    out.Add(fuzz::JoinTableInput(EveryType(0x83, BlockText(1)), 0,
                                 MemoBuilder(Layout::DBase, 0).TerminatedBlock(1, text).Bytes()));
    out.Add(fuzz::JoinTableInput(EveryType(0x8B, BlockText(1)), 0,
                                 MemoBuilder(Layout::DBase, 512).DBase4Block(1, text).Bytes()));
    // FoxPro and Visual FoxPro with .fpt memos; dBase 7 with 48-byte fields.
    out.Add(fuzz::JoinTableInput(EveryType(0xF5, BlockText(8)), 0,
                                 MemoBuilder(Layout::FoxPro, 64).LengthBlock(8, text).Bytes()));
    // This seed and the next share the same table and memo bytes and differ only in the control
    // flags, so one input reaches different paths.
    out.Add(fuzz::JoinTableInput(EveryType(0x30, Le32(8)),
                                 fuzz::ControlLoadAll | fuzz::ControlAllStatuses,
                                 MemoBuilder(Layout::FoxPro, 64).LengthBlock(8, text).Bytes()));
    out.Add(fuzz::JoinTableInput(EveryType(0x30, Le32(8)),
                                 fuzz::ControlFixedQuoted | fuzz::ControlFilter,
                                 MemoBuilder(Layout::FoxPro, 64).LengthBlock(8, text).Bytes()));
    out.Add(fuzz::JoinTableInput(EveryType(0x8C, BlockText(1)), 0,
                                 MemoBuilder(Layout::DBase, 512).DBase4Block(1, text).Bytes()));
    out.Add(fuzz::JoinTableInput(EveryType(0x03, BlockText(2)), 2,
                                 MemoBuilder(Layout::DBase, 64).LengthBlock(2, text).Bytes()));
    // Memo fields without a memo file; a HyperSix table.
    out.Add(EveryType(0x83, BlockText(1)));
    out.Add(fuzz::JoinTableInput(EveryType(0xE5, Le32(1)), 0,
                                 MemoBuilder(Layout::DBase, 64).LengthBlock(1, text).Bytes()));
    // Code pages: an OEM driver, a Windows code page, a double-byte one.
    for (std::uint8_t driver : {0x01, 0x57, 0x7A, 0xC9}) {
        out.Add(TableBuilder(0x03)
                    .LanguageDriver(driver)
                    .Field("T\x8E", 'C', 6)
                    .Row({"\x80\x8E\xA4\xE9\xFF"})
                    .Bytes());
    }
    // Lying headers.
    out.Add(TableBuilder().Field("A", 'C', 3).Row({"abc"}).RecordCount(10000000).Bytes());
    // A record length of 0 against a three-byte field.
    out.Add(TableBuilder().Field("A", 'C', 3).Row({"abc"}).RecordLength(0).Bytes());
    // A header length that differs from the one the builder would compute.
    out.Add(TableBuilder().Field("A", 'C', 3).Row({"abc"}).HeaderLength(40).Bytes());
    // A 200-byte field in a record declared 3 bytes long, with only three raw bytes after it.
    out.Add(TableBuilder().Field("A", 'C', 200).RecordLength(3).RawRecord(" ab").Bytes());
    // The field list ends without its terminator byte, and "12" is shorter than the five-byte
    // field.
    out.Add(TableBuilder().Field("A", 'N', 5).Terminator(std::nullopt).Row({"12"}).Bytes());
    out.Add(TableBuilder().EncryptionFlag(1).Field("A", 'C', 1).Row({"x"}).Bytes());
    out.Add(OwnContainerSeed());
}

// <name>.dbt / .fpt / .smt beside a table, letter case ignored.
std::string MemoBeside(const fs::path& table) {
    // Compares each entry's lower-cased name with the lower-cased stem plus each extension. The
    // first match in directory order is read whole. No match gives an empty string, and so does an
    // empty memo file; the caller treats both as having no memo.
    const std::string stem = table.stem().string();
    for (const fs::directory_entry& entry : fs::directory_iterator(table.parent_path())) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        std::string lowerStem = stem;
        std::transform(lowerStem.begin(), lowerStem.end(), lowerStem.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        for (const char* extension : {".dbt", ".fpt", ".smt"}) {
            if (name == lowerStem + extension) return ReadFileBytes(entry.path().string());
        }
    }
    return {};
}

void CorpusSeeds(SeedWriter& out, const fs::path& corpus) {
    // With error_code, a folder that cannot be read ends the walk instead of throwing.
    std::error_code error;
    for (fs::recursive_directory_iterator it(corpus, error), end; !error && it != end;
         it.increment(error)) {
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        // Only regular files whose extension, lower-cased, is .dbf count as tables. An .DBF file
        // is found too.
        if (!it->is_regular_file() || extension != ".dbf") continue;
        std::string table = ReadFileBytes(it->path().string());
        // Larger tables are cut to MaxTableSeed; the cut table is kept as a damaged input.
        table.resize(std::min(table.size(), MaxTableSeed));
        std::string memo = MemoBeside(it->path());
        // A table without a memo beside it is written alone, not joined.
        if (memo.empty()) {
            out.Add(table);
            continue;
        }
        memo.resize(std::min(memo.size(), MaxMemoSeed));
        out.Add(fuzz::JoinTableInput(table, 0, memo));
    }
}

// Besides ordinary filters, the list includes a division by zero, a product beyond the range of a
// double, a bare field, and a text plus a number.
constexpr std::string_view FilterSeeds[] = {
    "TRIM([CITY]) = Oslo",
    "city = \"Oslo\" AND AGE > 40",
    "[NAME] = 'O''Brien' OR NOT (OK = 1)",
    "SUBSTITUTE(TRIM([STATUS]), \"A;B;C\", \"Active;Blocked;Closed\") = Blocked",
    "PI > 3",
    "5! = 120",
    "2 ^ 10 - 1024 <> 0",
    "AGE / 0 = 1",
    "(((1 + 2) * 3) - 4) / 5 >= 1",
    "YEAR(BORN) = 1980 AND MONTH(BORN) = 1 AND DAY(BORN) = 15",
    "HOUR(STAMP) + MINUTE(STAMP) + SECOND(STAMP) > 0",
    "DATEPART(STAMP) < TIMEPART(STAMP)",
    "DATETOSTR(BORN) = STRTODATE(\"1980-01-15\")",
    "DATETIMEFROMSTRING(\"1980-01-15 13:45:30\") > GETDATE() OR NOW() > 0",
    "SUBSTR(NAME, 2, 3) = SUBSTRING(NAME, 2, 3) AND COPY(NAME, 1, 1) = O",
    "REPLACESTR(NOTE, \"one\", \"1\") <> NOTE",
    "PADL(AGE, 6) = PADR(AGE, 6)",
    "CHR(65) = UPPER(LOWER(\"A\"))",
    "TRIMLEFT(TRIMRIGHT(NAME)) = TRIM(NAME)",
    "POS(\"Brien\", NAME) = 3 AND LENGTH(NAME) = 10 AND ORD(NAME) = 79",
    "STRTOFLOAT(\"1.5\") + STRTOINT(\"$1F\") > 0",
    "VARTOSTR(SALARY) = INTTOSTR(ID) OR FLOATTOSTR(RATE) = 2.5",
    "COALESCE(NAME, CITY, \"x\") <> \"\"",
    "MAX(1, 2, 3) + MIN(4, 5) + SUM(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11) > AVG(1, 2) + COUNT(1, 2)",
    "FRAC(PRICE) + INT(PRICE) = ROUND(PRICE, 2)",
    "DIV(7, 2) + MOD(7, 2) = 4",
    "RANDOM(10) < 10",
    "ABS(PRICE) + POWER(2, 3) + EXP(1) + LN(2) + LOG(100) + SQR(3) + SQRT(16) > 0",
    "PERCENT(50, 200) = 25",
    "IIF(ISNULL(NOTE), 1, 0) = 0",
    "ISNUMERIC(AGE) AND ISALPHA(NAME)",
    "ISCONTAIN(\"Oslo\", CITY) OR ISSTARTSWITH(\"O\", NAME) OR ISENDSWITH(\"o\", CITY)",
    "STAMP",
    "NOTE + 1",
    "[ID] * 1.5e300 * 1e300",
    "-(-(-1)) < +1",
    "1 != 2 AND 1 <= 2 AND 2 >= 1",
};

// Arguments are separated by NUL bytes. The sv suffix keeps them: built from a plain literal, a
// string_view would end at the first NUL. The last seed is a single command-line text of quotes
// and backslashes.
constexpr std::string_view SwitchSeeds[] = {
    "a.dbf\0b.txt\0/H\0/F"sv,
    "a.dbf\0b.txt\0/FIXED\0/DELIMITER=\\0\0/RECORDSEPARATOR=LF"sv,
    "a.dbf\0b.txt\0/DELIMITER=,\0/QUALIFIER=\\34\0/FIELDS=name;age"sv,
    "a.dbf\0b.txt\0/QUALIFIER=\\$27\0/FIELDS=\0/RECORDSEPARATOR=cr\0/RECORDSEPARATOR=crlf"sv,
    "a.dbf\0b.txt\0/DELIMITER=ab\0/QUALIFIER=xyx\0/FIXED\0/H"sv,
    "a.dbf\0b.txt\0/DELIMITER=\\t"sv,
    "a.dbf\0b.txt\0/QUALIFIER=\\ -300"sv,
    "/h\0a.dbf\0b.txt\0/FILTER=[CITY] = \"Oslo\""sv,
    "\"a b\" c\\\\\"d e\" \"\"f\\\""sv,
};

// The auto parameter makes this a template, so the same function takes both seed arrays.
void TextSeeds(SeedWriter& out, const auto& texts) {
    for (std::string_view text : texts) out.Add(text);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: fuzz_seed_maker <output folder> [<folder of real tables>]\n";
        // Exit code 2 marks a usage error; nothing is written.
        return 2;
    }
    const fs::path root = argv[1];
    SeedWriter tables(root / "table");
    TableSeeds(tables);
    // Real tables go through the same writer as the built ones, so their file numbers continue
    // after the built seeds.
    if (argc > 2 && fs::is_directory(argv[2])) CorpusSeeds(tables, argv[2]);
    SeedWriter filters(root / "filter");
    TextSeeds(filters, FilterSeeds);
    SeedWriter switches(root / "switches");
    TextSeeds(switches, SwitchSeeds);
    return 0;
}
