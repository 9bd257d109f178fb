/*
 * Builds the texts the program prints about itself and tells which request a first argument makes
 * instead of a conversion. BannerLines holds the banner line by line, with the usage line as its
 * last entry. BannerText joins the lines with CR LF, UsageLine reads the last entry alone, and
 * HelpText puts the LF-ended help body after the whole banner. InfoRequestOf matches the first
 * argument against a fixed table of spellings, and any other argument means a conversion.
 */
#include "converter/Usage.h"

#include <array>

namespace ostrane {
namespace {

// The banner is kept byte for byte as earlier versions printed it (CR LF line
// ends, the doubled line end after the description): scripts that call the
// program may compare it.  Only the usage line names the program as it is
// called here.
constexpr std::string_view BannerLineEnd = "\r\n";
constexpr std::string_view BannerLines[] = {
    "Ostrane v2.6",
    "convert dBase tables into text files\r\n",
    "",
    "ostrane <source.dbf> <target.txt> [/h] [/f] [/fixed] [/delimiter=<separator>] "
    "[/qualifier=<char>] [/recordseparator=<crlf|cr|lf|>] [/fields=<field1;field2;...>] "
    "[/filter=<filter>]",
};

// Shown after the banner; plain LF line ends.
constexpr std::string_view HelpBody = R"HELP(
Converts one dBase, FoxBASE, FoxPro or Visual FoxPro table (and the memo file
beside it) into a text file: one line per record that is not deleted, each
followed by the record separator.  A target of - writes the lines to standard
output; messages then go to standard error.

Switches (letter case does not matter; a value is taken as typed):
  /H                    first line: the field names
  /F                    next line: one type letter per field (S string,
                        N number, D date, L logical, M memo, ...)
  /FIXED                pad every value to its column width: numbers on the
                        left, everything else on the right (the delimiter
                        stays; add /DELIMITER=\0 for bare columns)
  /DELIMITER=<text>     written between fields                default: TAB
  /QUALIFIER=<text>     encloses every non-empty value, doubled inside it
                                                              default: none
  /RECORDSEPARATOR=<x>  CR or LF; anything else keeps CR LF   default: CR LF
  /FIELDS=<a;b;...>     only these fields, in table order     default: all
  /FILTER=<expression>  only the records for which it is true default: all
  /CODEPAGE=<page>      the code page of the table's texts: a number such as
                        437, 850, 866, 1250 to 1258, 932, 936, or a name
                        such as KOI8-R or UTF-8     default: the table's own
  /TRIM                 drop the trailing blanks of character values
  /CSV                  CSV for other tools (RFC 4180): "," between fields,
                        " only around values holding ",", ", CR or LF
                        (doubled inside), a header line, /TRIM, CR LF line
                        ends, binary values as base64; numbers, dates and
                        texts as in the C locale (1234.5, 2024-01-31,
                        UTF-8) whatever the locale; one form per column:
                        date-times always yyyy-mm-dd hh:nn:ss, logicals
                        true and false.  /DELIMITER=,
                        /QUALIFIER=, /RECORDSEPARATOR=, /F and /FIXED
                        change its parts
  /JSON                 JSON Lines: one object per record, keys the field
                        names, typed values (numbers, true/false, null,
                        "yyyy-mm-dd", "yyyy-mm-ddThh:nn:ss", UTF-8 texts
                        trimmed, binary values as base64), LF line ends, as
                        in the C locale.  /H /F /FIXED /DELIMITER=
                        /QUALIFIER= /RECORDSEPARATOR= do not apply
  /SQL                  a PostgreSQL script: CREATE TABLE with typed
                        columns, then COPY with the rows, in one
                        transaction; load it with
                        psql -v ON_ERROR_STOP=1 -f <target>, or pipe it:
                        ostrane t.dbf - /SQL | psql -v ON_ERROR_STOP=1 -f -
  /SQLITE               the target is an SQLite database: the table is
                        created with typed columns and filled in one
                        transaction (a table of that name stops the run)
  /TABLE=<name>         the table /SQL and /SQLITE create
                                             default: the source's file name
                        (/CSV, /JSON, /SQL and /SQLITE leave out the system
                        field _NullFlags and make repeated or empty field
                        names unique: NAME_2, FIELD_3)
  /JOBS=<n>             tables converted at once by a run of many tables
                                           default: the number of processors
  --help, -h, /?        this help          --version   the version
  --info [--json] <table or folder>...
                        what each table holds, without converting it: kind,
                        record counts, lengths, language driver, .cpg, the
                        code page used and how it was chosen, memo file,
                        database container, one line per field (name, type,
                        length, decimals, nullable, binary) and the warnings
                        a conversion gives; --json: one JSON object per table

Many tables at once: name folders, or tables and a folder as the target (one
that exists, or a name ending in /):
    ostrane <table or folder>... <target folder> [switches]
Every table below a named folder (recursively, .dbf in any letter case) is
converted exactly as its own run with the same switches would convert it,
into the target folder (created when missing) at the same relative path with
the form's extension (.txt, .csv for /CSV, .jsonl for /JSON, .sql for /SQL;
with /SQLITE the target is one database, a table per source); outputs keep
the layout below the deepest folder that holds all sources.  Files named .dbf
that are no tables are skipped.  A table that fails does not stop the others.
manifest.jsonl in the target folder has one JSON line per table, in path
order: source, target, status (converted, failed, skipped), records_in_header,
present, deleted, written, code_page, code_page_from, warnings, error,
seconds.  A summary line ends the run on standard error.
  ostrane archive/ out/ /CSV
  jq -r 'select(.status == "failed") | .source' out/manifest.jsonl
A very large archive spreads over machines with the tools at hand, since no
table's output depends on another's: for example
  find archive -iname '*.dbf' | parallel --sshloginfile hosts \
      'mkdir -p out/{//} && ostrane {} out/{.}.csv /CSV'

Escapes: a /DELIMITER or /QUALIFIER value that starts with a backslash names
one byte by its number, decimal or $ and hex: \9 TAB, \34 ", \39 ', \44 or
\$2C comma, \124 |, \0 none.  Any other value is used as typed.

Examples (quoted for a POSIX shell such as bash: \ and ; need the quotes):
  ostrane customers.dbf customers.txt /H
  ostrane customers.dbf customers.csv /H /DELIMITER=, '/QUALIFIER=\34'
  ostrane customers.dbf customers.csv /CSV
  ostrane customers.dbf - /JSON '/FIELDS=id;name;balance' | head -n 2
  ostrane customers.dbf customers.sql /SQL
  ostrane customers.dbf shop.db /SQLITE
  duckdb shop.duckdb "CREATE TABLE customers AS FROM read_csv('customers.csv')"
  ostrane customers.dbf names.txt '/FIELDS=name;city' /TRIM
  ostrane customers.dbf - '/FIELDS=name;city' /RECORDSEPARATOR=LF | head -n 3
  ostrane customers.dbf oslo.txt '/FILTER=TRIM([CITY]) = "Oslo"'
  ostrane customers.dbf rich.txt '/FILTER=([BALANCE] > 1000) AND ([ACTIVE] = 1)'

Filters: a field name, bare or in brackets ([CITY]), stands for the field's
value; "text" in double quotes is a text; any other bare word is its own text.
Character fields keep their trailing blanks, so compare TRIM([CITY]).
Operators: + - * / ^ = < > <= >= <> != AND OR NOT, and ! (factorial).  They
bind in this order, + loosest, so put each comparison in parentheses.
Blanks inside words are dropped and a word operator joins the word after it:
1 AND x reads as 1 and ANDx.  Put each operand in parentheses: (a) AND (b),
NOT (a).  A blank field is Null, which stops YEAR, ROUND and other functions;
guard it with IIF, which evaluates only the branch it picks:
IIF(ISNULL([SINCE]), 0, YEAR([SINCE])) >= 2020 (AND evaluates both sides).
Functions include TRIM, UPPER, LOWER, SUBSTR, POS, LENGTH, ISNULL, ISCONTAIN,
ISSTARTSWITH, IIF, ROUND, YEAR, MONTH, DAY and DATETOSTR; the manual page lists
them all: man ./docs/ostrane.1 in the source folder, man ostrane once
installed (make install).

Exit status: 0 when the table was converted (every table of a run of many
tables, skipped files aside), 1 on any error (a missing source included), 2
when the command line names no target, or several tables and a target that is
no folder.
A failed or interrupted run leaves the previous target as it was.  Warnings go
to standard error and start with "ostrane: warning:".
)HELP";

// Ties one exact spelling of a first argument to the request it makes.
struct InfoArgument {
    // Compared byte for byte, so letter case counts: "-H" or "--HELP" match nothing and fall
    // through to a conversion.
    std::string_view Text;
    InfoRequest Request;
};

// The array size must equal the number of entries. Each spelling appears once, so the first match
// found is the only one. Three spellings ask for help, one for the version and one for table
// information.
constexpr std::array<InfoArgument, 5> InfoArguments{{
    {"--help", InfoRequest::Help},
    {"-h", InfoRequest::Help},
    {"/?", InfoRequest::Help},
    {"--version", InfoRequest::Version},
    {"--info", InfoRequest::TableInfo},
}};

} // namespace

// The result ends with CR LF after the usage line, because every entry, the last included, gets
// BannerLineEnd.
std::string BannerText() {
    std::string text;
    // For example, the empty entry becomes just "\r\n", a blank line, while "Ostrane v2.6" becomes
    // "Ostrane v2.6\r\n".
    for (std::string_view line : BannerLines) text.append(line).append(BannerLineEnd);
    return text;
}

// Ends with LF rather than the banner's CR LF, so it can follow a plain reason line on standard
// error, as the refusals of a command line do.
std::string UsageLine() {
    // std::end(BannerLines)[-1] is the array's last element, the usage line. This holds only while
    // that line stays last.
    return std::string(std::end(BannerLines)[-1]) + "\n";
}

// The help body's raw string opens with a newline, so the help starts with a blank line after the
// banner's final CR LF. From there on, the lines end in LF only.
std::string HelpText() {
    // BannerText returns a new string, so appending to it changes no shared text.
    return BannerText().append(HelpBody);
}

// With ProgramVersion "2.6" this gives "ostrane 2.6\n". It is built from ProgramVersion, not from
// the banner's first line.
std::string VersionText() {
    return "ostrane " + std::string(ProgramVersion) + "\n";
}

// Looks at the first argument only, so "--info" or "--help" placed later asks for nothing here. An
// empty argument or any unlisted text gives None, and the caller then treats the arguments as a
// conversion.
InfoRequest InfoRequestOf(std::string_view firstArgument) {
    for (const InfoArgument& info : InfoArguments) {
        // A linear search over five entries; the first equal spelling decides.
        if (info.Text == firstArgument) return info.Request;
    }
    return InfoRequest::None;
}

} // namespace ostrane
