#include "support/TypedTables.h"

#include "support/TableBuilder.h"

namespace ostrane::test {

// A Visual FoxPro table with every type it knows, its null flags and memo
// file: a record full of awkward values, one of blanks, zeros and Nulls, and
// a deleted one.  Language driver 0x03: texts in Windows-1252.
std::string VisualFoxProTable(const TempDir& dir) {
    MemoBuilder(MemoBuilder::Layout::FoxPro, 64)
        .LengthBlock(8, "Line one,\r\n\"two\" \xD8re  ")
        .LengthBlock(9, std::string("GIF89a\0\x01", 8))
        .LengthBlock(10, std::string("\0\xFF", 2))
        .Write(dir.Path(), "vfp.fpt");
    return TableBuilder(0x30)
        .LanguageDriver(0x03)
        .Field("ID", 'I', 4)
        .Field("NAME", 'C', 14)
        .Field("NICK", 'V', 8) // null flag bit 0: shorter than the field
        .Field("AMOUNT", 'N', 9, 2)
        .FieldFlags(0x02) // null flag bit 1: Null
        .Field("RATE", 'F', 10, 3)
        .Field("SINCE", 'D', 8)
        .Field("STAMP", 'T', 8)
        .Field("OK", 'L', 1)
        .Field("PRICE", 'Y', 8)
        .Field("RATIO", 'B', 8)
        .Field("NOTE", 'M', 4)
        .Field("PIC", 'G', 4)
        .Field("BLOB", 'W', 4)
        .Field("RAW", 'Q', 6) // null flag bit 2: shorter than the field
        .Field("_NullFlags", '0', 1)
        .Row({Le32(1), "Smith, \"Jo\"", std::string("Bo\0\0\0\0\0\x02", 8), "  1250.50",
              "     0.125", "20240229", Le32(JulianDay) + Le32(Milliseconds), "T", Le64(123456),
              LeDouble(-2.5), Le32(8), Le32(9), Le32(10), std::string("\x01\x02\x03\0\0\x03", 6),
              "\x05"})
        .Row({Le32(2), "\xD8re", "Ann Lee ", "     0.00", "", "", std::string(8, '\0'), " ",
              Le64(0), LeDouble(0), Le32(0), Le32(0), Le32(0), "abcdef", "\x02"})
        .DeletedRow({Le32(3), "gone", "", "", "", "", std::string(8, '\0'), "", Le64(0),
                     LeDouble(0), Le32(0), Le32(0), Le32(0), "", std::string(1, '\0')})
        .Write(dir.Path(), "vfp.dbf");
}

// A dBase 7 table: time stamps, doubles stored in sort order, and
// big-endian autoincrements.
std::string DBase7Table(const TempDir& dir) {
    return TableBuilder(0x04)
        .Field("SEQ", '+', 4)
        .Field("WHEN", '@', 8)
        .Field("SIZE", 'O', 8)
        .Field("DONE", 'L', 1)
        .Row({Be32(5 ^ 0x80000000u), BeDouble(DayFromYearOne * 86400000.0 + Milliseconds),
              BeDouble(-3.75), "f"})
        .Row({Be32(6 ^ 0x80000000u), std::string(8, '\0'), std::string(8, '\0'), "?"})
        .Write(dir.Path(), "dbase7.dbf");
}

// A dBase IV table naming no code page (texts copied as stored: UTF-8 here,
// and one text that is not), binary integers and doubles, a time of day,
// numbers too wide for the plain notation, and memo texts with line breaks,
// delimiters, quotes and a picture.
std::string DBase4Table(const TempDir& dir) {
    MemoBuilder(MemoBuilder::Layout::DBase, 512)
        .DBase4Block(1, "Caf\xC3\xA9 \"Bl\xC3\xA5\"\r\nline two,\ttab")
        .DBase4Block(2, std::string("\x89PNG\r\n\x1A\n\0\0\0\x0D", 12))
        .Write(dir.Path(), "dbase4.dbt");
    return TableBuilder(0x8B)
        .Field("NAME", 'C', 10)
        .Field("SMALL", '2', 2)
        .Field("COUNT", '4', 4)
        .Field("REAL", '8', 8)
        .Field("BIG", 'N', 21)
        .Field("CLOCK", 'T', 6)
        .Field("NOTE", 'M', 10)
        .Row({"Bl\xC3\xA5 b\xC3\xA6r", Le16(0xFFFF), Le32(70000), LeDouble(0.1),
              "100000000000000000000", "073005", "         1"})
        .Row({"caf\xE9", Le16(7), Le32(0), LeDouble(1.0 / 3), "-0.000001", "", "         2"})
        .Write(dir.Path(), "dbase4.dbf");
}

} // namespace ostrane::test
