// The user's locale settings: separators, currency, date and time patterns,
// AM/PM and month names, converted into the output character set.  Read
// through newlocale + nl_langinfo_l: the process locale is never changed, so
// strtod and friends keep reading "." whatever the user's locale.
#include "platform/FormatSettings.h"
#include "platform/AsciiCase.h"

#include <langinfo.h>
#include <locale.h>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"

namespace ostrane {

namespace {

FormatSettings& Current() {
    static FormatSettings* settings = new FormatSettings(CLocaleProfile());
    return *settings;
}

// A null or empty name counts as C, as do "C", "POSIX" and any name starting "C." with something
// after it, such as "C.UTF-8" or "C.utf8"; "C." alone or "Cx" does not.
bool IsCLocaleName(const char* name) {
    if (name == nullptr) return true;
    std::string_view n(name);
    if (n.empty() || n == "C" || n == "POSIX") return true;
    return n.size() > 2 && n[0] == 'C' && n[1] == '.'; // C.UTF-8, C.utf8
}

// One step of a strftime format after expansion; `date` only has meaning for fields and is false
// for every literal.
struct PatternItem {
    bool field;       // a pattern token (dd, yyyy, ampm, ...) or a literal byte
    std::string text; // the token, or the literal byte
    bool date;        // a date field (d, m, y)
};

// Appends one item per conversion or literal byte; composite conversions (%T, %D, %r, ...)
// recurse, and calls at depth 4 expand nothing, so an ampmFormat that contains %r cannot loop.
void ExpandStrftime(std::string_view format, std::string_view ampmFormat,
                    std::vector<PatternItem>& items, int depth) {
    auto field = [&](const char* token, bool date) { items.push_back({true, token, date}); };
    auto literal = [&](char c) { items.push_back({false, std::string(1, c), false}); };
    auto expand = [&](std::string_view sub) {
        if (depth < 4) ExpandStrftime(sub, ampmFormat, items, depth + 1);
    };
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            literal(c);
            continue;
        }
        // Of the strftime flags only '-' changes the token (dd becomes d); '_', '0', '^' and '#'
        // are skipped, as are width digits and the E/O modifiers below.
        bool noPad = false;
        ++i;
        while (i < format.size() && (format[i] == '-' || format[i] == '_' || format[i] == '0' ||
                                     format[i] == '^' || format[i] == '#')) {
            if (format[i] == '-') noPad = true;
            ++i;
        }
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
        if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) ++i;
        // A '%' at the very end of the format, even after flags, yields nothing.
        if (i >= format.size()) break;
        switch (format[i]) {
        case 'd': field(noPad ? "d" : "dd", true); break;
        case 'e': field("d", true); break;
        case 'm': field(noPad ? "m" : "mm", true); break;
        case 'Y':
        case 'G':
        case 'y': // two-digit years are promoted: a converter must not drop the century
        case 'g': field("yyyy", true); break;
        case 'b':
        case 'h': field("mmm", true); break;
        case 'B': field("mmmm", true); break;
        case 'H':
        case 'I': field(noPad ? "h" : "hh", false); break;
        case 'k':
        case 'l': field("h", false); break;
        case 'M': field(noPad ? "n" : "nn", false); break;
        case 'S': field(noPad ? "s" : "ss", false); break;
        case 'p':
        case 'P': field("ampm", false); break;
        case 'T': expand("%H:%M:%S"); break;
        case 'R': expand("%H:%M"); break;
        case 'D': expand("%m/%d/%y"); break;
        case 'F': expand("%Y-%m-%d"); break;
        // %x takes this fixed form, not the locale's own D_FMT.
        case 'x': expand("%m/%d/%y"); break;
        case 'X': expand("%H:%M:%S"); break;
        // %r uses the locale's T_FMT_AMPM when one was given.
        case 'r': expand(ampmFormat.empty() ? std::string_view("%I:%M:%S %p") : ampmFormat); break;
        case 'n':
        // Newline and tab become blanks, which the trimming in PatternFromStrftime drops when they
        // end up at either end.
        case 't': literal(' '); break;
        case '%': literal('%'); break;
        default: break; // weekday names, zones, week numbers: dropped
        }
    }
}

} // namespace

std::string PatternFromStrftime(std::string_view format, std::string_view ampmFormat,
                                bool datePattern, char& separator) {
    std::vector<PatternItem> items;
    ExpandStrftime(format, ampmFormat, items, 0);
    // Blanks left at either end by dropped items (%a, %Z) go.
    while (!items.empty() && !items.front().field && items.front().text == " ")
        items.erase(items.begin());
    while (!items.empty() && !items.back().field && items.back().text == " ") items.pop_back();
    // The separator: the first literal after the first field of the kind.
    bool sepFound = false;
    for (size_t i = 0; i < items.size(); ++i) {
        // Only the first field of the requested kind is looked at; the loop stops there whether or
        // not a literal follows it.
        if (items[i].field && items[i].date == datePattern) {
            if (i + 1 < items.size() && !items[i + 1].field &&
                static_cast<unsigned char>(items[i + 1].text[0]) < 0x80) {
                separator = items[i + 1].text[0];
                sepFound = true;
            }
            break;
        }
    }
    const char separatorToken = datePattern ? '/' : ':';
    std::string pattern;
    for (const PatternItem& item : items) {
        if (item.field) {
            pattern += item.text;
            continue;
        }
        char c = item.text[0];
        // Every literal equal to the separator becomes the token, anywhere in the pattern.
        // Example: "%d.%m.%Y" as a date gives separator '.' and "dd/mm/yyyy".
        if (sepFound && c == separator) {
            pattern.push_back(separatorToken);
        } else if (IsAsciiLetter(c) || c == '/' || c == ':' || c == '\'') {
            pattern += '"';
            pattern.push_back(c);
            pattern += '"';
        } else if (c == '"') {
            pattern += "'\"'";
        } else {
            pattern.push_back(c);
        }
    }
    return pattern;
}

// Text inside either kind of quote is skipped, and letters match in both cases.
DateOrder DateOrderOfPattern(std::string_view pattern) {
    size_t d = std::string_view::npos, m = d, y = d;
    bool quoted = false;
    char quote = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (quoted) {
            if (c == quote) quoted = false;
            continue;
        }
        if (c == '"' || c == '\'') {
            quoted = true;
            quote = c;
        } else if ((c == 'd' || c == 'D') && d == std::string_view::npos) {
            d = i;
        } else if ((c == 'm' || c == 'M') && m == std::string_view::npos) {
            m = i;
        } else if ((c == 'y' || c == 'Y') && y == std::string_view::npos) {
            y = i;
        }
    }
    if (d == std::string_view::npos || m == std::string_view::npos || y == std::string_view::npos) {
        return DateOrder::MDY;
    }
    // Example: "dd/mm/yyyy" gives d=0, m=3, y=6, so DMY; "yyyy/mm/dd" gives YMD; "mm/dd/yyyy"
    // falls through to MDY.
    if (y < m && y < d) return DateOrder::YMD;
    if (d < m) return DateOrder::DMY;
    return DateOrder::MDY;
}

FormatSettings CLocaleProfile() {
    return FormatSettings{};
}

FormatSettings LoadFormatSettingsFromLocale() {
    FormatSettings fs = CLocaleProfile();
    // The empty name makes newlocale read LANG and LC_*; if that fails, the C profile is returned
    // unchanged.
    locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return fs;
    // The locale's codeset is what every text taken below is converted from.
    const char* codeset = nl_langinfo_l(CODESET, loc);
    auto ansi = [&](nl_item item) {
        std::string result;
        const char* text = nl_langinfo_l(item, loc);
        CharsetToAnsi(text == nullptr ? "" : text, codeset, result);
        return result;
    };
    auto isC = [&](int category) {
        // Each category is checked on its own, so a locale that is C for some categories changes
        // only the others.
        return IsCLocaleName(nl_langinfo_l(_NL_LOCALE_NAME(category), loc));
    };

    if (!isC(LC_NUMERIC)) {
        std::string radix = ansi(RADIXCHAR);
        // A radix that converts to more than one byte is ignored, keeping '.'.
        if (radix.size() == 1) fs.DecimalSeparator = radix[0];
        std::string thousands = ansi(THOUSEP);
        if (thousands == "?") { // the ANSI set lacks it (U+202F): a no-break space, else none
            CharsetToAnsi("\xC2\xA0", "UTF-8", thousands);
            if (thousands == "?") thousands.clear();
        }
        // A thousands separator equal to the decimal separator is dropped.
        if (thousands.size() == 1 && thousands[0] == fs.DecimalSeparator) thousands.clear();
        fs.ThousandSeparator = thousands;
    }
    if (!isC(LC_MONETARY)) {
        std::string currency = ansi(CRNCYSTR);
        if (!currency.empty() && (currency[0] == '-' || currency[0] == '+' || currency[0] == '.')) {
            currency.erase(0, 1); // position mark
        }
        fs.CurrencyString = currency.empty() ? "$" : currency;
    }
    if (!isC(LC_TIME)) {
        // The strftime formats are parsed as raw locale bytes; only ASCII separators can be taken
        // from them.
        const char* dateFormat = nl_langinfo_l(D_FMT, loc);
        const char* timeFormat = nl_langinfo_l(T_FMT, loc);
        const char* ampmFormat = nl_langinfo_l(T_FMT_AMPM, loc);
        std::string_view ampm = ampmFormat == nullptr ? "" : ampmFormat;
        // Seeded with the current value so that it stays the same when the pattern has no
        // separator.
        char dateSep = fs.DateSeparator;
        std::string datePattern =
            PatternFromStrftime(dateFormat == nullptr ? "" : dateFormat, ampm, true, dateSep);
        // An empty pattern, for example one made only of dropped conversions, keeps the defaults.
        if (!datePattern.empty()) {
            fs.ShortDateFormat = datePattern;
            fs.DateSeparator = dateSep;
            fs.Order = DateOrderOfPattern(datePattern);
        }
        char timeSep = fs.TimeSeparator;
        std::string timePattern =
            PatternFromStrftime(timeFormat == nullptr ? "" : timeFormat, ampm, false, timeSep);
        if (!timePattern.empty()) {
            fs.LongTimeFormat = timePattern;
            fs.TimeSeparator = timeSep;
        }
        // AM and PM strings are taken even when the locale gives empty ones.
        fs.TimeAMString = ansi(AM_STR);
        fs.TimePMString = ansi(PM_STR);
        for (int i = 0; i < 12; ++i) {
            // The alternative month names are tried first, then the usual ones; a name that is
            // still empty keeps its default.
            std::string longName = ansi(static_cast<nl_item>(ALTMON_1 + i));
            if (longName.empty()) longName = ansi(static_cast<nl_item>(MON_1 + i));
            std::string shortName = ansi(static_cast<nl_item>(_NL_ABALTMON_1 + i));
            if (shortName.empty()) shortName = ansi(static_cast<nl_item>(ABMON_1 + i));
            if (!longName.empty()) fs.LongMonthNames[i] = longName;
            if (!shortName.empty()) fs.ShortMonthNames[i] = shortName;
        }
    }
    // Freed here; the early return above happens only when newlocale failed, so there is nothing
    // to free.
    freelocale(loc);
    return fs;
}

namespace {

// Bumped by every install, including a scoped restore.
std::uint64_t generation = 0;

// Copies into the single instance, then bumps the generation so anything worked out from the old
// settings is redone.
void Install(const FormatSettings& settings) {
    Current() = settings;
    ++generation;
}

} // namespace

const FormatSettings& CurrentFormatSettings() {
    return Current();
}

void SetFormatSettings(const FormatSettings& settings) {
    Install(settings);
}

std::uint64_t FormatSettingsGeneration() {
    return generation;
}

// The copy of the settings in force is taken before the new ones are installed.
ScopedFormatSettings::ScopedFormatSettings(const FormatSettings& settings) : saved_(Current()) {
    Install(settings);
}

// Restoring counts as a change too: afterwards the generation differs from its value before the
// scope, even though the settings are the same again.
ScopedFormatSettings::~ScopedFormatSettings() {
    Install(saved_);
}

} // namespace ostrane
