#include "converter/FilterBridge.h"
#include "platform/AsciiCase.h"

#include <algorithm>

#include "converter/Run.h"
#include "converter/Warnings.h"
#include "dbase/QzDBF.h"
#include "expression/Component.h"
#include "expression/TextHelpers.h"
#include "expression/Tokenizer.h"
#include "expression/Tree.h"
#include "framework/QzCells.h"
#include "platform/Exceptions.h"
#include "util/QzIUtils.h"

namespace ostrane {
namespace {

// The arguments of a word written without any.
const ArgumentSlots kNoArguments{};

// The extra function of the filter.
constexpr std::string_view kSubstitute = "SUBSTITUTE";
// Words without arguments that the expression engine answers itself.
constexpr std::string_view kEngineWords[] = {"NOW", "GETDATE"};

// Whether the filter language gives the word a meaning of its own: a
// built-in function, NOW or GETDATE, SUBSTITUTE, or a user function (PI).
bool IsLanguageWord(std::string_view word) {
    const std::string upper = UpperCaseAscii(word);
    return FindBuiltIn(upper) != nullptr || upper == kSubstitute ||
           std::find(std::begin(kEngineWords), std::end(kEngineWords), upper) !=
               std::end(kEngineWords) ||
           GlobalFunctions().FindByName(upper) != nullptr;
}

// "A", "A and B", "A, B and C".
std::string ListedNames(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
        list += names[i];
    }
    return list;
}

} // namespace

bool StripEnclosing(char open, char close, std::string& text) {
    if (text.empty() || text.front() != open || text.back() != close) return false;
    if (text.size() == 1) {
        text.clear();
    } else {
        text.erase(text.size() - 1, 1);
        text.erase(0, 1);
    }
    return true;
}

TFilter::TFilter(TA& ta, std::string filterText) : ta_(ta) {
    TDBFHeader header;
    ta_.Reader->GetHeader(header);
    TDBFField field;
    fieldCount_ = std::max(header.FieldCount, 0);
    for (std::int32_t i = 0; i < header.FieldCount; ++i) {
        ta_.Reader->GetField(i, field);
        upperNames_.push_back(UpperCaseAscii(field.Name));
        fieldByName_.try_emplace(upperNames_.back(), i);
    }
    // A field with a long name answers to its descriptor's name too, unless
    // that is another field's name.
    for (std::int32_t i = 0; i < header.FieldCount; ++i) {
        ta_.Reader->GetField(i, field);
        if (!field.ShortName.empty()) fieldByName_.try_emplace(UpperCaseAscii(field.ShortName), i);
    }
    text_ = std::move(filterText);
}

// Compiled again only when the text would now parse differently (another
// decimal separator), as the expression component does.
Value TFilter::Evaluate() {
    Value scratch;
    const Value& result = Evaluate(scratch);
    if (&result == &scratch) return scratch;
    return result;
}

const Value& TFilter::Evaluate(Value& scratch) {
    Compile();
    return compiled_->Evaluate(scratch);
}

void TFilter::Compile() {
    if (!compiled_ || !compiled_->Matches(text_)) {
        leafWords_.clear();
        compiled_ = std::make_unique<TCompiledExpression>(text_, static_cast<TExpOwner*>(this));
    }
    compiled_->ThrowIfFailed();
}

// A word with arguments: this filter's meaning, then a user function of that
// name.  The value arrives preset with the word's text (one pair of square
// brackets already removed).
void TFilter::ResolveWord(const std::string& name, const ArgumentSlots& args, bool, Value& value) {
    if (value.Kind() != ValueKind::ByteText) value.SetText(value.ToText());
    const WordMeaning& meaning = MeaningOf(value.TextPayload());
    if (meaning.kind == WordMeaning::Field) {
        AssignFieldValue(ta_, meaning.field, value);
        return;
    }
    ApplyMeaning(meaning, args, value);
    EvaluateUserFunction(name, args, value);
}

// The same for a word without arguments, with its meaning looked up by
// index; a field is read where the record keeps it.
const Value& TFilter::ResolveLeafWord(const TExpNode& word, Value& scratch) {
    if (word.WordIndex() < 0) return TExpOwner::ResolveLeafWord(word, scratch);
    const auto index = std::size_t(word.WordIndex());
    if (index >= leafWords_.size()) leafWords_.resize(index + 1);
    LeafWord& leaf = leafWords_[index];
    if (!leaf.known) leaf = WorkOutLeafWord(word);
    if (leaf.field >= 0) return FieldValueIn(ta_, leaf.field, scratch);
    if (EvaluateUserFunction(word.Token()->Text, kNoArguments, scratch)) return scratch;
    return leaf.constant;
}

TFilter::LeafWord TFilter::WorkOutLeafWord(const TExpNode& word) const {
    LeafWord leaf;
    leaf.known = true;
    const WordMeaning meaning = WorkOutMeaning(std::string(word.Preset()));
    if (meaning.kind == WordMeaning::Field) {
        leaf.field = meaning.field;
    } else {
        leaf.constant.SetText(word.Preset());
        ApplyMeaning(meaning, kNoArguments, leaf.constant);
    }
    return leaf;
}

// A word that names no field: a quoted text stands for itself; an other
// word or SUBSTITUTE's result becomes Null when empty.
void TFilter::ApplyMeaning(const WordMeaning& meaning, const ArgumentSlots& args, Value& value) {
    switch (meaning.kind) {
    case WordMeaning::Field: return;
    case WordMeaning::Quoted: value.SetText(meaning.text); return;
    case WordMeaning::Substitute: Substitute(args, value); break;
    case WordMeaning::Other: value.SetText(meaning.text); break;
    }
    if (value.IsText() && value.TextPayload().empty()) value.SetNull();
}

const TFilter::WordMeaning& TFilter::MeaningOf(const std::string& word) {
    for (const auto& [known, meaning] : meanings_)
        if (known == word) return meaning;
    meanings_.emplace_back(word, WorkOutMeaning(word));
    return meanings_.back().second;
}

TFilter::WordMeaning TFilter::WorkOutMeaning(std::string word) const {
    if (!word.empty()) {
        StripEnclosing('[', ']', word);
        if (StripEnclosing('"', '"', word)) return {WordMeaning::Quoted, -1, word};
    }
    const std::string upper = UpperCaseAscii(word);
    if (auto found = fieldByName_.find(upper); found != fieldByName_.end())
        return {WordMeaning::Field, found->second, {}};
    if (upper == kSubstitute) return {WordMeaning::Substitute, -1, {}};
    return {WordMeaning::Other, -1, word};
}

// SUBSTITUTE(x, "k1;k2;...", "v1;v2;..."): the value at the position of the
// first key equal to x, Null when there is none.
void TFilter::Substitute(const ArgumentSlots& args, Value& value) {
    value.SetNull();
    std::string keys = args[1].ToText();
    if (keys.empty()) return;
    std::string values = args[2].ToText();
    const std::string wanted = args[0].ToText();
    while (!keys.empty()) {
        const std::string key = NextToken(';', keys);
        std::string entry = NextToken(';', values);
        if (key == wanted) {
            value.SetText(entry);
            return;
        }
    }
}

template <class Visit> bool TFilter::VisitWords(const Visit& visit) const {
    TExpParser tokenizer;
    try {
        TokenizeAll(tokenizer, text_);
    } catch (const Exception&) {
        return false;
    }
    for (const auto& token : tokenizer.Tokens()) {
        if (token->Kind != tkWord) continue;
        // The word as the tree hands it over.
        visit(WorkOutMeaning(std::string(WordPreset(token->Text))), token->Text);
    }
    return true;
}

std::vector<bool> TFilter::NamedFields() const {
    std::vector<bool> named(std::size_t(fieldCount_), false);
    const bool read = VisitWords([&named](const WordMeaning& meaning, const std::string&) {
        if (meaning.kind == WordMeaning::Field) named[std::size_t(meaning.field)] = true;
    });
    if (!read) named.assign(named.size(), true);
    return named;
}

std::vector<TFilter::StrayWord> TFilter::BracketedWordsNamingNoField() const {
    std::vector<StrayWord> words;
    VisitWords([&words](const WordMeaning& meaning, const std::string& text) {
        if (text.front() != '[' || meaning.kind != WordMeaning::Other) return;
        if (IsLanguageWord(meaning.text)) return;
        if (std::none_of(words.begin(), words.end(),
                         [&](const StrayWord& known) { return known.Written == text; }))
            words.push_back({text, meaning.text});
    });
    return words;
}

std::vector<std::string> TFilter::BlankNamedFields() const {
    std::vector<std::string> blank;
    const std::vector<bool> named = NamedFields();
    for (std::size_t i = 0; i < named.size(); ++i) {
        if (named[i] && FieldValue(ta_, std::int32_t(i)).IsNull()) blank.push_back(upperNames_[i]);
    }
    return blank;
}

namespace {

bool IsWordOperator(std::string_view text) {
    return !text.empty() && IsAsciiUpper(text.front());
}

bool IsQuoted(const std::string& word) {
    return !word.empty() && (word.front() == '\'' || word.front() == '"' || word.front() == '[');
}

// The word operator that word begins with and goes on after, if any.
std::string_view LeadingWordOperator(std::string_view upperWord) {
    for (std::string_view op : OperatorTable) {
        if (IsWordOperator(op) && upperWord.size() > op.size() && upperWord.starts_with(op))
            return op;
    }
    return {};
}

// Whether what follows the word operators a word begins with is surely an
// operand: a bracketed word, a field name, or, for a call, a function.  Every
// split counts (NOTORDERS: ORDERS after NOT, DERS after NOT and OR).
template <class IsField>
bool JoinsSureOperand(std::string_view upperWord, bool call, const IsField& isField) {
    for (std::string_view op; !(op = LeadingWordOperator(upperWord)).empty();) {
        upperWord.remove_prefix(op.size());
        if (upperWord.front() == '[' || (call ? IsLanguageWord(upperWord) : isField(upperWord)))
            return true;
    }
    return false;
}

// Prefix operators take the operand after them, the others one on each side.
std::string OperatorExample(std::string_view op) {
    const std::string name(op);
    return OperandCountOf(op) == 1 ? name + " (a)" : "(a) " + name + " (b)";
}

void HintAtJoinedOperator(const JoinedWord& joined) {
    const std::string op(joined.Operator);
    Warn("the filter word \"" + joined.Word + "\" begins with the operator " + op + ": " + op +
         " joins the word after it (blanks inside words are dropped), so put each operand in "
         "parentheses, as in " +
         OperatorExample(op));
}

// A filter that does not compile may owe it to an operator that took in the
// word after it: say so, with the way out.  When a sure case was told as the
// filter was opened, that one explains the failure.
void HintAtJoinedOperatorAfterFailure(const TFilter& filter) {
    const std::vector<JoinedWord> joined =
        OperatorJoinedWords(filter.Text(), filter.UpperFieldNames());
    if (joined.empty() ||
        std::any_of(joined.begin(), joined.end(), [](const JoinedWord& w) { return w.Sure; }))
        return;
    HintAtJoinedOperator(joined.front());
}

// Null met a function or an operator that needs a number, a date or a truth
// value: name the fields that are blank and the guard.
void HintAtBlankValue(const TFilter& filter) {
    const std::vector<std::string> blank = filter.BlankNamedFields();
    std::string text = "the filter met a blank (Null) value where it needs a number, date or "
                       "truth value";
    if (blank.empty()) {
        text += ". Guard a value that may be blank with IIF(ISNULL(...), ..., ...)";
    } else {
        text += "; " + ListedNames(blank) + (blank.size() == 1 ? " is" : " are") +
                " blank in this record. Guard a field that may be blank with IIF(ISNULL([" +
                blank.front() + "]), ..., ...)";
    }
    Warn(text + "; AND and OR evaluate both sides, so they cannot guard");
}

} // namespace

std::unique_ptr<TFilter> OpenFilter(TA& ta, std::string filterText) {
    auto filter = std::make_unique<TFilter>(ta, std::move(filterText));
    for (const TFilter::StrayWord& word : filter->BracketedWordsNamingNoField()) {
        Warn("the filter word \"" + word.Written +
             "\" names no field of the table, so it stands for " +
             (word.Text.empty() ? std::string("a blank (Null) value")
                                : "the text \"" + word.Text + "\""));
    }
    for (const JoinedWord& joined : OperatorJoinedWords(filter->Text(), filter->UpperFieldNames()))
        if (joined.Sure) HintAtJoinedOperator(joined);
    return filter;
}

std::vector<JoinedWord> OperatorJoinedWords(std::string_view filterText,
                                            const std::vector<std::string>& upperFieldNames) {
    TExpParser tokenizer;
    try {
        TokenizeAll(tokenizer, filterText);
    } catch (const Exception&) {
        // An illegal character: the tokens before it are still looked at.
    }
    std::vector<JoinedWord> joined;
    const auto& tokens = tokenizer.Tokens();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const TExpToken& token = *tokens[i];
        if (token.Kind != tkWord || IsQuoted(token.Text)) continue;
        const std::string upper = UpperCaseAscii(token.Text);
        const std::string_view op = LeadingWordOperator(upper);
        if (op.empty()) continue;
        const bool call = i + 1 < tokens.size() && tokens[i + 1]->Text == "(";
        const auto isField = [&upperFieldNames](std::string_view word) {
            return std::find(upperFieldNames.begin(), upperFieldNames.end(), word) !=
                   upperFieldNames.end();
        };
        if (isField(upper) || (call && IsLanguageWord(upper))) continue;
        const bool sure = JoinsSureOperand(upper, call, isField);
        if (std::none_of(joined.begin(), joined.end(),
                         [&](const JoinedWord& known) { return known.Word == token.Text; }))
            joined.push_back({token.Text, op, sure});
    }
    return joined;
}

namespace {

// Runs use (an evaluation of the filter); an error it raises gets the hint
// that may explain it.
template <class Use> auto WithFilterHints(TA& ta, const Use& use) {
    try {
        return use();
    } catch (const EQzIParseException&) {
        if (ta.Filter) HintAtJoinedOperatorAfterFailure(*ta.Filter);
        throw;
    } catch (const ENullConversion&) {
        if (ta.Filter) HintAtBlankValue(*ta.Filter);
        throw;
    }
}

const Value& EvaluateFilterInto(TA& ta, const std::string& filterText, Value& scratch) {
    if (!ta.Filter) ta.Filter = OpenFilter(ta, filterText);
    return ta.Filter->Evaluate(scratch);
}

} // namespace

void CompileFilter(TA& ta) {
    if (ta.FilterText.empty()) return;
    if (!ta.Filter) ta.Filter = OpenFilter(ta, ta.FilterText);
    WithFilterHints(ta, [&] { ta.Filter->Compile(); });
}

Value EvaluateFilter(TA& ta, const std::string& filterText) {
    return WithFilterHints(ta, [&] {
        Value scratch;
        const Value& result = EvaluateFilterInto(ta, filterText, scratch);
        if (&result == &scratch) return scratch;
        return result;
    });
}

bool RecordPassesFilter(TA& ta) {
    return WithFilterHints(ta, [&] {
        Value scratch;
        return EvaluateFilterInto(ta, ta.FilterText, scratch).ToBoolean();
    });
}

} // namespace ostrane
