/*
 * Tests the formatter that turns a table's field descriptors and one record's texts into a header
 * line, a line of type letters and a record line, shaped by OutputSettings (field list, fixed
 * width, qualifier, delimiter, quoting only where needed). It also tests the free helpers the
 * formatter is built from: type letters, alignment, column widths, padding, quoting and field
 * selection. FixedTexts hands the formatter each field's text by index, and Build runs one
 * formatter through all three line builders. Many expected lines are not written out but rebuilt
 * from the public helpers, padding first and quoting after, so the formatter must agree with them
 * byte for byte.
 */
#include "output/LineFormat.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "output/OutputSettings.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

namespace ostrane {
namespace {

// Field texts given up front.
class FixedTexts : public FieldTextSource {
public:
    explicit FixedTexts(std::vector<std::string> texts) : texts_(std::move(texts)) {}
    // Appends rather than assigns, as the formatter expects of a source; at() throws
    // std::out_of_range if the formatter asks for a field past the texts given, so such a request
    // fails the test instead of reading past the vector.
    void AppendFieldText(std::size_t i, std::string& out) const override { out += texts_.at(i); }

private:
    std::vector<std::string> texts_;
};

// NAME C(10), AGE N(3), OK L(1) holding Smith, 42, true.
const std::vector<FieldDescriptor> SmithFields{{"NAME", 'C', 10}, {"AGE", 'N', 3}, {"OK", 'L', 1}};
// The name is stored already blank-filled to its width of 10, so under fixed width only AGE and OK
// gain padding in the expected lines below.
const FixedTexts SmithRecord({"Smith     ", "42", "1"});

// Holds the three lines that one formatter produces for one field list and one record.
struct Lines {
    std::string Header, Type, Record;
};

// One formatter serves all three builders, so all three lines see the same selected fields; the
// Smith fields and record are the defaults.
Lines Build(const OutputSettings& settings,
            const std::vector<FieldDescriptor>& fields = SmithFields,
            const FieldTextSource& values = SmithRecord) {
    LineFormatter formatter(fields, settings);
    Lines lines;
    formatter.BuildHeaderLine(lines.Header);
    formatter.BuildTypeLine(lines.Type);
    formatter.BuildRecordLine(lines.Record, values);
    return lines;
}

// Captureless lambdas convert to this function pointer, which lets a case table change one or two
// settings inside a braced initializer.
OutputSettings With(void (*change)(OutputSettings&)) {
    OutputSettings settings;
    change(settings);
    return settings;
}

// Worked example for "fixed": NAME stays 10 wide, AGE is right aligned to 3 giving " 42", and OK's
// column is 2 wide, not its width of 1, because the column is at least as wide as the name, so "1"
// becomes "1 " and "L" becomes "L ". Type 'C' is written as the letter 'S'. A field list that
// selects nothing leaves all three lines empty.
TEST(LineFormat, SmithExampleUnderEachSwitch) {
    struct Case {
        const char* Title;
        OutputSettings Settings;
        Lines Expected;
    };
    const Case cases[] = {
        {"defaults", {}, {"NAME\tAGE\tOK", "S\tN\tL", "Smith     \t42\t1"}},
        {"fields age;ok",
         With([](OutputSettings& s) { s.FieldList = "age;ok;"; }),
         {"AGE\tOK", "N\tL", "42\t1"}},
        {"fields name;ok",
         With([](OutputSettings& s) { s.FieldList = "name;ok;"; }),
         {"NAME\tOK", "S\tL", "Smith     \t1"}},
        {"fields ok only", With([](OutputSettings& s) { s.FieldList = "ok;"; }), {"OK", "L", "1"}},
        {"fixed",
         With([](OutputSettings& s) { s.FixedWidth = true; }),
         {"NAME      \tAGE\tOK", "S         \tN  \tL ", "Smith     \t 42\t1 "}},
        {"qualifier",
         With([](OutputSettings& s) { s.Qualifier = "\""; }),
         {"\"NAME\"\t\"AGE\"\t\"OK\"", "\"S\"\t\"N\"\t\"L\"", "\"Smith     \"\t\"42\"\t\"1\""}},
        {"fixed and qualifier",
         With([](OutputSettings& s) {
             s.FixedWidth = true;
             s.Qualifier = "'";
         }),
         {"'NAME      '\t'AGE'\t'OK'", "'S         '\t'N  '\t'L '", "'Smith     '\t' 42'\t'1 '"}},
        {"no delimiter",
         With([](OutputSettings& s) { s.Delimiter = NoneMark; }),
         {"NAMEAGEOK", "SNL", "Smith     421"}},
        {"empty delimiter",
         With([](OutputSettings& s) { s.Delimiter = ""; }),
         {"NAMEAGEOK", "SNL", "Smith     421"}},
        {"two-byte delimiter",
         With([](OutputSettings& s) { s.Delimiter = "ab"; }),
         {"NAMEabAGEabOK", "SabNabL", "Smith     ab42ab1"}},
        {"empty qualifier writes values bare",
         With([](OutputSettings& s) { s.Qualifier = ""; }),
         {"NAME\tAGE\tOK", "S\tN\tL", "Smith     \t42\t1"}},
        {"field list matching nothing",
         With([](OutputSettings& s) { s.FieldList = "city;"; }),
         {"", "", ""}},
    };
    // The case title is streamed with each check so that a failure names its case.
    for (const Case& c : cases) {
        const Lines lines = Build(c.Settings);
        EXPECT_EQ(lines.Header, c.Expected.Header) << c.Title;
        EXPECT_EQ(lines.Type, c.Expected.Type) << c.Title;
        EXPECT_EQ(lines.Record, c.Expected.Record) << c.Title;
    }
}

// An empty value gets no qualifier even when one is set, so the record shows two tabs side by
// side.
TEST(LineFormat, EmptyValueIsNeitherQuotedNorPaddedAway) {
    OutputSettings settings;
    settings.Qualifier = "\"";
    EXPECT_EQ(Build(settings, SmithFields, FixedTexts({"Smith     ", "", "1"})).Record,
              "\"Smith     \"\t\t\"1\"");
    // Padding makes an empty value non-empty, so it is quoted.
    settings.FixedWidth = true;
    // Worked: NAME pads "" to 10 blanks and AGE pads it to 3, both then non-empty and quoted; "1"
    // pads to OK's column of 2.
    EXPECT_EQ(Build(settings, SmithFields, FixedTexts({"", "", "1"})).Record,
              "\"          \"\t\"   \"\t\"1 \"");
}

// Record lines against values padded and quoted one by one with the public
// helpers, over random texts, widths, qualifiers (blank, two bytes, inside
// the text) and both alignments.
TEST(LineFormat, UnmatchedFieldNamesAreTheListEntriesThatSelectNothing) {
    struct Case {
        std::string FieldList; // as stored: lower case, ";" after each entry
        std::vector<std::string> Unmatched;
    };
    // Entries are matched as whole names against the fields regardless of case, are reported in
    // the order of their first appearance, and an entry that matches a field is never reported.
    const Case cases[] = {
        {"", {}},
        {"age;ok;", {}},
        {"nosuch;age;", {"nosuch"}},
        {"x;age;x;;y;", {"x", "y"}}, // each once; empty entries name nothing
        {" age;", {" age"}},         // a blank is part of the name
        {"na;", {"na"}},             // whole names only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnmatchedFieldNames(SmithFields, c.FieldList), c.Unmatched) << c.FieldList;
    }
}

// A fixed seed makes every round reproducible. Qualifiers of one and two bytes, a blank among
// them, and an alphabet holding every qualifier byte put qualifiers and their first bytes inside
// the texts.
TEST(LineFormat, QuotedAndPaddedFieldsMatchPaddingThenQuoting) {
    const char* qualifiers[] = {"\"", "'", " ", "ab", "aa", "x"};
    const char alphabet[] = "ab x'\"";
    std::mt19937 rng(4);
    for (int round = 0; round < 20000; ++round) {
        OutputSettings settings;
        settings.Qualifier = qualifiers[rng() % 6];
        settings.FixedWidth = rng() % 2 == 0;
        std::vector<FieldDescriptor> fields;
        std::vector<std::string> texts;
        std::string expected;
        // One to four fields per round, so the tab between fields is covered as well as a single
        // field.
        for (int i = 0, n = int(rng() % 4) + 1; i < n; ++i) {
            const char type = rng() % 2 ? 'C' : 'N';
            // Widths 0 to 12 against texts of 0 to 15 bytes, so many texts are longer than their
            // column and must stay unpadded.
            const FieldDescriptor field{"F" + std::to_string(i), type, std::uint8_t(rng() % 13)};
            std::string text(rng() % 16, ' ');
            // The last byte of the alphabet array is its terminating NUL, which is left out of the
            // choice.
            for (char& c : text) c = alphabet[rng() % (sizeof alphabet - 1)];
            std::string padded = text;
            if (settings.FixedWidth) {
                padded = IsRightAligned(type) ? JustifyRight(text, ColumnWidth(field))
                                              : JustifyLeft(text, ColumnWidth(field));
            }
            if (i > 0) expected += '\t';
            // Mirrors the formatter's rule that an empty value, after any padding, is written
            // bare.
            if (!padded.empty()) expected += QuoteValue(padded, settings.Qualifier);
            fields.push_back(field);
            texts.push_back(text);
        }
        const std::string record = Build(settings, fields, FixedTexts(texts)).Record;
        // ASSERT stops at the first failing round so that one fault does not print thousands of
        // failures.
        ASSERT_EQ(record, expected) << "round " << round;
    }
}

// With no fields the formatter never asks the empty source for a text, so FixedTexts({}) is never
// indexed.
TEST(LineFormat, TableWithoutFieldsGivesEmptyLines) {
    const Lines lines = Build(OutputSettings(), {}, FixedTexts({}));
    EXPECT_EQ(lines.Header, "");
    EXPECT_EQ(lines.Type, "");
    EXPECT_EQ(lines.Record, "");
}

// The mapping is case sensitive: lowercase 'c' does not map as 'C' does. Every type not in the
// table, NUL included, gives '<'.
TEST(LineFormat, TypeLetters) {
    const std::pair<char, char> cases[] = {
        {'+', 'A'}, {'I', 'A'}, {'0', 'B'},  {'2', 'S'}, {'4', 'I'}, {'8', 'D'}, {'@', 'T'},
        {'B', 'B'}, {'C', 'S'}, {'D', 'D'},  {'F', 'N'}, {'N', 'N'}, {'G', 'O'}, {'L', 'L'},
        {'M', 'M'}, {'O', 'F'}, {'P', 'G'},  {'T', 'T'}, {'Y', 'C'}, {'Q', '<'}, {'V', '<'},
        {'W', '<'}, {'c', '<'}, {'\0', '<'}, {'X', '<'},
    };
    for (auto [type, letter] : cases) EXPECT_EQ(TypeLetter(type), letter) << type;
}

TEST(LineFormat, RightAlignedTypes) {
    // string_view over a literal leaves out the terminating NUL. Lowercase 'n' is not right
    // aligned, whereas 'N' is.
    for (char type : std::string_view("+248FINOY")) EXPECT_TRUE(IsRightAligned(type)) << type;
    for (char type : std::string_view("0@BCDGLMPTQVWn")) EXPECT_FALSE(IsRightAligned(type)) << type;
}

// Worked: 'I' width 4 gives "   7", 'Y' width 8 gives "     1.5", 'D' and 'M' pad on the right to
// 8 and 10. LONGNAME has width 2, but its column is as wide as its 8-letter name, so "3" becomes
// seven blanks and "3".
TEST(LineFormat, FixedPadsNumericTypesOnTheLeft) {
    OutputSettings settings;
    settings.FixedWidth = true;
    const std::vector<FieldDescriptor> fields{
        {"A", 'I', 4}, {"B", 'Y', 8}, {"C", 'D', 8}, {"D", 'M', 10}, {"LONGNAME", '8', 2}};
    EXPECT_EQ(Build(settings, fields, FixedTexts({"7", "1.5", "2024", "memo", "3"})).Record,
              "   7\t     1.5\t2024    \tmemo      \t       3");
}

// The empty list selects every field. Otherwise a name is selected only when it equals an entry as
// a whole, ignoring ASCII case only: "NAM" misses "name;", " city" keeps its blank, and byte 0xC4
// does not match 0xE4. A name holding ';' can match across two entries, as "A;B" does.
TEST(LineFormat, IsFieldSelected) {
    struct Case {
        const char* Name;
        const char* List;
        bool Selected;
    };
    const Case cases[] = {
        {"NAME", "", true},          {"NAME", "name;", true},
        {"Name", "age;name;", true}, {"NAME", "nam;", false},
        {"NAM", "name;", false},     {"CITY", "name; city;", false},
        {"A;B", "a;b;", true},       {"", ";", true},
        {"X", ";", false},           {"\xC4Z", "\xC4z;", true},
        {"\xC4Z", "\xE4z;", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFieldSelected(c.Name, c.List), c.Selected) << c.Name << " in " << c.List;
}

// The column is the larger of the declared width and the name's length, so "OK" of width 1 gives
// 2; 255, the largest width a byte holds, stays 255.
TEST(LineFormat, ColumnWidth) {
    EXPECT_EQ(ColumnWidth({"OK", 'L', 1}), 2u);
    EXPECT_EQ(ColumnWidth({"NAME", 'C', 10}), 10u);
    EXPECT_EQ(ColumnWidth({"", 'C', 0}), 0u);
    EXPECT_EQ(ColumnWidth({"X", 'C', 255}), 255u);
}

// Padding never cuts a longer text; 4096 bytes, either as text or as target width, is still
// accepted.
TEST(LineFormat, Justify) {
    EXPECT_EQ(JustifyLeft("ab", 4), "ab  ");
    EXPECT_EQ(JustifyRight("ab", 4), "  ab");
    EXPECT_EQ(JustifyLeft("abcdef", 4), "abcdef");
    EXPECT_EQ(JustifyRight("abcdef", 4), "abcdef");
    EXPECT_EQ(JustifyLeft("", 0), "");
    EXPECT_EQ(JustifyRight("", 3), "   ");
    EXPECT_EQ(JustifyLeft(std::string(4096, 'x'), 10).size(), 4096u);
    EXPECT_EQ(JustifyRight("x", 4096).size(), 4096u);
}

// Both alignments must fail on 4097 bytes of input, and a short text padded to a width of 4097
// fails as well.
TEST(LineFormat, JustifyBeyondTheLimitFails) {
    const std::string longText(4097, 'x');
    for (bool right : {false, true}) {
        try {
            std::string text = longText;
            JustifyInPlace(text, 0, 10, right);
            // Reached only when JustifyInPlace returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Format result longer than 4096 characters");
        }
    }
    EXPECT_THROW(JustifyLeft("x", 4097), EConvertError);
}

// The same formatter is reused after a throw, so a failed line leaves it usable for the next.
TEST(LineFormat, FixedMemoOverTheLimitFailsTheLine) {
    OutputSettings settings;
    settings.FixedWidth = true;
    const std::vector<FieldDescriptor> fields{{"NOTE", 'M', 10}};
    std::string line;
    LineFormatter formatter(fields, settings);
    EXPECT_NO_THROW(formatter.BuildRecordLine(line, FixedTexts({std::string(4096, 'm')})));
    EXPECT_THROW(formatter.BuildRecordLine(line, FixedTexts({std::string(4097, 'm')})),
                 EConvertError);
    // Without /FIXED nothing is padded and nothing limits the length.
    LineFormatter loose(fields, OutputSettings());
    loose.BuildRecordLine(line, FixedTexts({std::string(5000, 'm')}));
    // The line still held earlier output, so a size of exactly 5000 also shows that
    // BuildRecordLine starts the line afresh rather than appending.
    EXPECT_EQ(line.size(), 5000u);
}

// QuoteValue wraps the text in the qualifier and doubles every occurrence of it inside; unlike the
// line builders it quotes an empty text. Worked: "xaby" with "ab" becomes "ab", "x", "abab", "y",
// "ab". An empty qualifier returns the text as it is, and a NUL qualifier works like any other
// byte.
TEST(LineFormat, QuoteValue) {
    struct Case {
        std::string Text, Q, Quoted;
    };
    const Case cases[] = {
        {"O'Brien", "'", "'O''Brien'"},
        {"", "'", "''"},
        {"''", "'", "''''''"},
        {"a\"b\"", "\"", "\"a\"\"b\"\"\""},
        {"line1\r\nline2\tx", "\"", "\"line1\r\nline2\tx\""},
        {"xaby", "ab", "abxababyab"},
        {"b", "ab", "abbab"},
        // A copy inserted at p makes the text from p-1 on begin with q again.
        {"aaa", "aa", "aaaaaaaaaaa"},
        {"aab", "ab",
         "abaabab"
         "ab"},
        {"x", "", "x"},
        {std::string("a\0b", 3), std::string(1, '\0'), std::string("\0a\0\0b\0", 6)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteValue(c.Text, c.Q), c.Quoted) << c.Text << " with " << c.Q;
}

// CSV quotes only the values that hold the delimiter, the qualifier, CR or
// LF; header names follow the same rule.
TEST(LineFormat, QuotingOnlyWhereNeeded) {
    // Worked: with ';' and "'", "a,b" stays bare, "c;d" is quoted and "O'Neil" is quoted with its
    // mark doubled. Under a two-byte delimiter only the whole of it counts, so "a" and "b" stay
    // bare. With no delimiter only the qualifier triggers quoting.
    struct Case {
        std::string Delimiter, Qualifier;
        bool Fixed;
        std::vector<std::string> Texts;
        std::string Record;
    };
    const Case cases[] = {
        {",", "\"", false, {"Smith", "42", "1"}, "Smith,42,1"},
        {",", "\"", false, {"a,b", "", "1"}, "\"a,b\",,1"},
        {",", "\"", false, {"say \"hi\"", "x\ry", "a\nb"}, "\"say \"\"hi\"\"\",\"x\ry\",\"a\nb\""},
        {",", "\"", false, {"tab\there", "semi;colon", "'"}, "tab\there,semi;colon,'"},
        {";", "'", false, {"a,b", "c;d", "O'Neil"}, "a,b;'c;d';'O''Neil'"},
        {"ab", "\"", false, {"xaby", "a", "b"}, "\"xaby\"abaabb"},
        {NoneMark, "\"", false, {"a,b", "\"", "c"}, "a,b\"\"\"\"c"},
        // Padding first: blanks that are the delimiter make the value quoted.
        {",", "\"", true, {"Smith", "42", "1"}, "Smith     , 42,1 "},
        {" ", "\"", true, {"Smith", "42", "1"}, "\"Smith     \" \" 42\" \"1 \""},
    };
    for (const Case& c : cases) {
        OutputSettings settings;
        settings.Delimiter = c.Delimiter;
        settings.Qualifier = c.Qualifier;
        settings.QuoteWhenNeeded = true;
        settings.FixedWidth = c.Fixed;
        EXPECT_EQ(Build(settings, SmithFields, FixedTexts(c.Texts)).Record, c.Record) << c.Record;
    }
    OutputSettings settings;
    settings.Delimiter = ",";
    settings.Qualifier = "\"";
    settings.QuoteWhenNeeded = true;
    // The header names are checked against the same marks as values, so "A,B" is quoted and "C" is
    // not.
    const std::vector<FieldDescriptor> fields{{"A,B", 'C', 3}, {"C", 'N', 2}};
    EXPECT_EQ(Build(settings, fields, FixedTexts({"x", "1"})).Header, "\"A,B\",C");
    EXPECT_EQ(Build(settings, fields, FixedTexts({"", ""})).Record, ",");
    // A lone empty value would make an empty line, which readers skip.
    const std::vector<FieldDescriptor> one{{"A", 'C', 3}};
    EXPECT_EQ(Build(settings, one, FixedTexts({""})).Record, "\"\"");
    EXPECT_EQ(Build(settings, one, FixedTexts({"x"})).Record, "x");
}

// AppendValue adds one value to the end of the line without any delimiter and needs no fields. An
// empty value adds nothing, not even a pair of qualifiers.
TEST(LineFormat, AppendValue) {
    OutputSettings settings;
    LineFormatter bare(std::vector<FieldDescriptor>{}, settings);
    std::string line = "x";
    bare.AppendValue(line, "");
    bare.AppendValue(line, "a'b");
    EXPECT_EQ(line, "xa'b");
    settings.Qualifier = "'";
    LineFormatter quoted(std::vector<FieldDescriptor>{}, settings);
    line = "x";
    quoted.AppendValue(line, "");
    quoted.AppendValue(line, "a'b");
    EXPECT_EQ(line, "x'a''b'");
}

// The scan of a text in place, eight bytes at a time, finds a mark at every
// place of a long text, as the plain test does.
TEST(LineFormat, MarksAreFoundWhereverTheyStand) {
    OutputSettings settings;
    settings.Qualifier = "\"";
    settings.QuoteWhenNeeded = true;
    // A one-byte and a three-byte delimiter, so that the scan must also find a mark that spans
    // bytes.
    for (const std::string delimiter : {",", "<|>"}) {
        settings.Delimiter = delimiter;
        const LineFormatter formatter(SmithFields, settings);
        for (int c = 0; c < 256; ++c) {
            // Lengths below, at and past multiples of eight put the changed byte both in whole
            // eight-byte steps and in the tail.
            for (std::size_t length : {5, 8, 13, 20}) {
                for (std::size_t at = 0; at < length; ++at) {
                    std::string line = "prefix";
                    std::string text(length, 'a');
                    text[at] = char(c);
                    // For '<' the three bytes from that place become the whole delimiter "<|>";
                    // for any other byte the text is replaced by its own bytes and does not
                    // change.
                    if (at + 2 < length) text.replace(at, 3, c == '<' ? "<|>" : text.substr(at, 3));
                    line += text;
                    // The text starts 6 bytes into the line, just after "prefix", so the scan in
                    // place must start at that offset and judge only the text.
                    EXPECT_EQ(formatter.NeedsQuotingFrom(line, 6), formatter.NeedsQuoting(text))
                        << c << " at " << at << " of " << length;
                }
            }
        }
    }
}

// The same texts as those of the fields' types: numbers, dates and logicals
// are not scanned for marks they cannot hold.
class TypedFixedTexts final : public FixedTexts {
public:
    // The class adds nothing but this member to FixedTexts, so any difference between the two
    // record lines compared below can come only from it.
    static constexpr bool TypedTexts = true;
    using FixedTexts::FixedTexts;
};

// Takes the source by its own type rather than as a FieldTextSource, so BuildRecordLine is called
// with the derived type and can see its TypedTexts member.
template <class Source>
std::string RecordLine(const OutputSettings& settings, const std::vector<FieldDescriptor>& fields,
                       const Source& values) {
    std::string line;
    LineFormatter(fields, settings).BuildRecordLine(line, values);
    return line;
}

// Texts of numbers, dates and logicals as their fields write them under a
// locale, quoted and scanned as any text would be, whatever the marks.
TEST(LineFormat, TypedTextsAreQuotedAsAnyText) {
    const std::vector<FieldDescriptor> fields{
        {"N", 'N', 12}, {"F", 'F', 20}, {"D", 'D', 8}, {"L", 'L', 1}, {"C", 'C', 4}};
    // Separators are changed so that the number and date texts hold ',' and '.' where the C
    // profile writes '.' and '-'.
    FormatSettings comma = CLocaleProfile();
    comma.DecimalSeparator = ',';
    comma.DateSeparator = '.';
    comma.ThousandSeparator = "'"; // written by no number
    comma.ShortDateFormat = "dd/mm/yyyy";
    FormatSettings named = CLocaleProfile();
    named.ShortDateFormat = "d mmm yyyy";
    // The month name holds a double quote, so the date text "1 J\"an 2024" carries a qualifier
    // byte.
    named.ShortMonthNames[0] = "J\"an";
    struct Locale {
        FormatSettings Settings;
        std::vector<std::string> Texts; // texts its fields write
    };
    const Locale locales[] = {
        {CLocaleProfile(), {"-1.5", "1E+20", "2024-01-31", "1", "a\"b"}},
        {comma, {"-1234,5", "1,5E-7", "31.01.2024", "0", "x;y"}},
        {named, {"12", "-3", "1 J\"an 2024", "true", "q'"}},
    };
    // The marks include bytes the typed texts do hold ('"', '.', '-', ',', 'E', '1', blank), so a
    // skipped scan would show as a difference.
    const std::string marks[] = {"\"", "'", ".", "-", ",", "E", "1", ":", ";", "<>", "J\"", " "};
    for (const Locale& locale : locales) {
        const ScopedFormatSettings guard(locale.Settings);
        for (const std::string& mark : marks) {
            for (const bool csv : {false, true}) {
                for (const bool fixed : {false, true}) {
                    OutputSettings settings;
                    // In CSV mode the mark is the delimiter and the qualifier is '"'; otherwise
                    // the mark is the qualifier with tab as delimiter and every non-empty value
                    // quoted.
                    settings.Qualifier = mark;
                    settings.Delimiter = csv ? mark : "\t";
                    if (csv) settings.Qualifier = "\"";
                    settings.QuoteWhenNeeded = csv;
                    settings.FixedWidth = fixed;
                    const std::vector<std::string>& texts = locale.Texts;
                    EXPECT_EQ(RecordLine(settings, fields, TypedFixedTexts(texts)),
                              RecordLine(settings, fields, FixedTexts(texts)))
                        << mark << " csv " << csv << " fixed " << fixed;
                }
            }
        }
    }
}

// A qualifier, whole or its first byte only, at every place of texts of 0
// to 17 bytes, in both alignments, with widths below and above the texts'
// lengths: each value is what padding and then quoting it gives.
TEST(LineFormat, QualifierAtEveryPlaceOfShortTexts) {
    // Two-byte qualifiers let the first byte appear without the second; widths 3, 12 and 20 fall
    // below, within and above the text lengths of 0 to 17.
    for (const std::string qualifier : {"\"", "<>", " ", "a "}) {
        for (const bool fixed : {false, true}) {
            OutputSettings settings;
            settings.Qualifier = qualifier;
            settings.FixedWidth = fixed;
            for (const std::uint8_t width : {3, 12, 20}) {
                // One left- and one right-aligned field receive the same text, so each case checks
                // both alignments.
                const std::vector<FieldDescriptor> fields{{"L", 'C', width}, {"R", 'N', width}};
                for (std::size_t length = 0; length <= 17; ++length) {
                    for (std::size_t at = 0; at <= length; ++at) { // at == length: none
                        for (const bool whole : {false, true}) {
                            std::string text(length, 'x');
                            if (at < length) text[at] = qualifier[0];
                            // The second byte is written only when the whole qualifier is wanted
                            // and fits before the end of the text.
                            if (whole && at + 1 < length && qualifier.size() > 1)
                                text[at + 1] = qualifier[1];
                            std::string expected;
                            for (const FieldDescriptor& field : fields) {
                                // Compares addresses to put a tab before every field but the
                                // first.
                                if (&field != &fields.front()) expected += '\t';
                                std::string padded = text;
                                if (fixed && IsRightAligned(field.FieldType)) {
                                    padded = JustifyRight(text, ColumnWidth(field));
                                } else if (fixed) {
                                    padded = JustifyLeft(text, ColumnWidth(field));
                                }
                                if (!padded.empty()) expected += QuoteValue(padded, qualifier);
                            }
                            ASSERT_EQ(RecordLine(settings, fields, FixedTexts({text, text})),
                                      expected)
                                << qualifier << " fixed " << fixed << " width " << int(width)
                                << " text " << text;
                        }
                    }
                }
            }
        }
    }
}

// Quoting does not lift the limit of padded texts: a text or a width
// beyond 4096 bytes fails the line, whatever the qualifier.
TEST(LineFormat, QuotedFixedFieldsOverTheLimitFailTheLine) {
    // Worked: a name of 4097 letters with an empty text still fails, because the column is as wide
    // as the name and padding to it passes 4096 bytes.
    struct Case {
        std::string Name;
        std::size_t TextLength;
        bool Fails;
    };
    const Case cases[] = {
        {"NOTE", 4096, false},
        {"NOTE", 4097, true},
        {std::string(4096, 'N'), 0, false},
        {std::string(4097, 'N'), 0, true},
    };
    for (const std::string qualifier : {"\"", "<>", " "}) {
        for (const Case& c : cases) {
            OutputSettings settings;
            settings.FixedWidth = true;
            settings.Qualifier = qualifier;
            const std::vector<FieldDescriptor> fields{{c.Name, 'M', 10}};
            const FixedTexts texts({std::string(c.TextLength, 'm')});
            if (c.Fails) {
                EXPECT_THROW(RecordLine(settings, fields, texts), EConvertError)
                    << qualifier << " " << c.TextLength;
            } else {
                // 'M' is left aligned, so the expected value is left padding followed by quoting.
                const std::string padded =
                    JustifyLeft(std::string(c.TextLength, 'm'), ColumnWidth(fields[0]));
                EXPECT_EQ(RecordLine(settings, fields, texts), QuoteValue(padded, qualifier))
                    << qualifier << " " << c.TextLength;
            }
        }
    }
}

} // namespace
} // namespace ostrane
