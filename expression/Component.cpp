/*
 * Parses expression texts into token trees and evaluates them, keeping one compiled form per text.
 * TQzIParser and TQzIParserFunction each hold a shared TCompiledExpression, rebuilt only when the
 * text or the current decimal separator changes. A parse error is stored and raised again at every
 * evaluation. Words the tree cannot resolve come back through ResolveWord: the parser asks
 * OnEvaluate and the process-wide user functions in an order set by ProcessBeforeEvent, while a
 * function resolves only its own parameters.
 */
#include "expression/Component.h"

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "util/QzIUtils.h"

namespace ostrane {

// --- TCompiledExpression -----------------------------------------------------

TCompiledExpression::TCompiledExpression(std::string_view text, TExpOwner* owner)
    : text_(text), decimalSeparator_(CurrentFormatSettings().DecimalSeparator) {
    // Any parse failure is caught and kept in error_ with root_ cleared, so the constructor never
    // throws.
    try {
        TokenizeAll(parser_, text_);
        std::vector<TExpToken*> tokens;
        tokens.reserve(parser_.Tokens().size());
        // The tree gets raw token pointers while parser_ keeps ownership, so the tokens must
        // outlive root_.
        for (const auto& token : parser_.Tokens()) tokens.push_back(token.get());
        root_ = std::make_unique<TExpNode>(owner, std::move(tokens), nullptr);
        root_->Build();
    } catch (...) {
        root_.reset();
        error_ = std::current_exception();
    }
}

TCompiledExpression::~TCompiledExpression() {
    // Frees the tree first, while parser_ still owns the tokens it points to.
    root_.reset();
}

Value TCompiledExpression::Evaluate() const {
    ThrowIfFailed();
    // root_ is null only when error_ is set, so it is non-null once ThrowIfFailed returns.
    return root_->Evaluate();
}

const Value& TCompiledExpression::Evaluate(Value& scratch) const {
    ThrowIfFailed();
    return root_->Evaluate(scratch);
}

void TCompiledExpression::ThrowIfFailed() const {
    if (error_) std::rethrow_exception(error_);
}

bool TCompiledExpression::Matches(std::string_view text) const {
    // The same text no longer matches once the separator changes, for example from '.' to ',', so
    // "1.5" is tokenized again.
    return text == text_ && decimalSeparator_ == CurrentFormatSettings().DecimalSeparator;
}

// --- TQzIParser ----------------------------------------------------------------

Value TQzIParser::Evaluate() {
    // Compiles on the first call and again after Text or the decimal separator changes.
    if (!compiled_ || !compiled_->Matches(Text))
        compiled_ = std::make_shared<const TCompiledExpression>(Text, this);
    // Held here so that a handler that changes Text and evaluates again
    // cannot free the tree being walked.
    const std::shared_ptr<const TCompiledExpression> compiled = compiled_;
    Value result = compiled->Evaluate();
    lastResult_ = result;
    return result;
}

bool TQzIParser::RaiseEvent(const std::string& name, const ArgumentSlots& args, bool isChild,
                            Value& value) {
    bool done = false;
    // ArgCount is always passed as ArgumentSlotCount, not as the number of arguments actually
    // written.
    OnEvaluate(this, name, args, ArgumentSlotCount, isChild, value, done);
    return done;
}

void TQzIParser::ResolveWord(const std::string& name, const ArgumentSlots& args, bool isChild,
                             Value& value) {
    // With ProcessBeforeEvent true, the word "PI" is first preset to its own text "PI", then the
    // user function PI sets 3.14 and returns, so the event is never raised.
    if (!ProcessBeforeEvent && OnEvaluate) {
        if (RaiseEvent(name, args, isChild, value)) return;
    } else {
        // This preset happens only on this branch; when the event runs first and leaves Done
        // false, value keeps whatever the handler wrote.
        value.SetText(name);
    }
    if (EvaluateUserFunction(name, args, value)) return;
    if (ProcessBeforeEvent && OnEvaluate) RaiseEvent(name, args, isChild, value);
}

// --- TQzIParserFunction --------------------------------------------------------

namespace {

void ThrowParse(std::string_view pattern, std::string_view argument) {
    throw EQzIParseException(FormatMessage(pattern, argument));
}

constexpr std::string_view HeaderNotValid = msg::FunctionHeaderNotValid;

} // namespace

void TQzIParserFunction::SetDefinition(std::string_view definition) {
    params_.clear();
    definition_ = definition;
    name_.clear();
    body_.clear();
    compiledBody_.reset();
    const std::size_t equals = definition.find('=');
    if (equals == std::string_view::npos) return; // a function no word can reach
    body_ = definition.substr(equals + 1);
    ReadHeader(definition.substr(0, equals));
}

// name [ "(" word { "," word } ")" ]; other tokens between the words are
// skipped.
void TQzIParserFunction::ReadHeader(std::string_view header) {
    TExpParser parser;
    parser.SetText(header);
    const TExpToken* token = parser.FirstToken();
    // For "F(a, b)" the name is F and the loop below collects a and b.
    if (!token || token->Kind != tkWord) ThrowParse(msg::FunctionNotValid, definition_);
    name_ = token->Text;

    token = parser.ReadToken();
    if (!token) return;
    bool listOpen = false;
    if (token->Kind == tkParen) {
        if (token->Text != "(") ThrowParse(HeaderNotValid, header);
        listOpen = true;
    }
    bool separatorExpected = false;
    while ((token = parser.ReadToken()) != nullptr) {
        if (token->Kind == tkParen) {
            // A closing parenthesis ends the header, and any tokens after it are not read.
            if (listOpen && token->Text == ")") return;
            ThrowParse(HeaderNotValid, header);
        }
        if (separatorExpected) {
            // "F(a b)" fails here because two words must be separated by a comma.
            if (token->Kind != tkComma) ThrowParse(msg::DelimiterExpected, ",");
            separatorExpected = false;
        } else if (token->Kind == tkWord) {
            // Only ArgumentSlotCount values reach a function.
            if (params_.size() == std::size_t(ArgumentSlotCount))
                throw EQzIParseException(std::string(msg::TooManyArguments));
            params_.push_back(token->Text);
            separatorExpected = true;
        }
    }
    // A list opened with "(" but never closed is rejected.
    if (listOpen) ThrowParse(HeaderNotValid, header);
}

void TQzIParserFunction::Evaluate(Value& value) {
    if (!compiledBody_ || !compiledBody_->Matches(body_))
        compiledBody_ = std::make_shared<const TCompiledExpression>(body_, this);
    // This local copy keeps the tree alive even if the definition is replaced during evaluation.
    const std::shared_ptr<const TCompiledExpression> body = compiledBody_;
    value = body->Evaluate();
}

void TQzIParserFunction::ResolveParameter(const std::string& name, Value& value) const {
    for (std::size_t i = 0; i < params_.size(); ++i) {
        if (EqualsIgnoreCaseAscii(name, params_[i])) {
            // Parameters map to argument slots by position, and ReadHeader caps their number at
            // ArgumentSlotCount, so i is always a valid slot.
            value = ParamValues[i];
            return;
        }
    }
}

void TQzIParserFunction::ResolveWord(const std::string& name, const ArgumentSlots&, bool,
                                     Value& value) {
    // Other words keep their preset value, and a body never reaches OnEvaluate or other user
    // functions through this owner.
    ResolveParameter(name, value);
}

// --- TQzIParserFunctions -------------------------------------------------------

TQzIParserFunctions::~TQzIParserFunctions() {
    while (!items_.empty()) items_.pop_back();
}

TQzIParserFunction* TQzIParserFunctions::Add(std::string_view definition) {
    auto function = std::make_unique<TQzIParserFunction>();
    // If the definition throws, the unique_ptr frees the function and nothing is appended.
    function->SetDefinition(definition);
    items_.push_back(std::move(function));
    return items_.back().get();
}

TQzIParserFunction* TQzIParserFunctions::Get(std::int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[std::size_t(index)].get();
}

void TQzIParserFunctions::Delete(std::int32_t index) {
    if (index < 0 || index >= Count())
        throw EListError(FormatMessage(msg::ListIndexOutOfBounds, std::to_string(index)));
    items_.erase(items_.begin() + index);
}

TQzIParserFunction* TQzIParserFunctions::FindByName(std::string_view name) const {
    for (const auto& function : items_) {
        // When two functions share a name, the earlier one hides the later.
        if (EqualsIgnoreCaseAscii(function->Name(), name)) return function.get();
    }
    return nullptr;
}

TQzIParserFunctions& GlobalFunctions() {
    static TQzIParserFunctions functions;
    // Function-local statics are initialized once, even under concurrent first calls, so PI is
    // added exactly once.
    static const bool piAdded = [] {
        TQzIParserFunction* pi = functions.Add("PI=3.14");
        pi->Description = "PI value";
        pi->Category = "Constants";
        pi->Group = "<All>";
        return true;
    }();
    (void)piAdded;
    return functions;
}

bool EvaluateUserFunction(const std::string& name, const ArgumentSlots& args, Value& value) {
    TQzIParserFunction* function = GlobalFunctions().FindByName(name);
    if (function == nullptr) return false;
    function->SetArguments(args);
    function->Evaluate(value);
    return true;
}

} // namespace ostrane
