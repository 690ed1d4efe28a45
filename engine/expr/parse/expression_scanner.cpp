// The scanner half of the expression parser: tokens, positions, marks and the
// error raisers every parse error goes through.
#include <algorithm>

#include "engine/expr/parse/expression_parser.h"
#include "engine/foundation/core/raise_error.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

namespace {

// Cuts the expression text into tokens, one at a time and without lookahead storage. NextToken
// skips blanks and comments, then leaves tokenStart_ on the token, scanPosition_ just past it and
// its kind in kind_; the text and column methods compute their results from these positions on
// demand. SetText only resets the state, so NextToken must be called once before there is a
// current token. A saved position and two marks let callers refer back to earlier text. Errors are
// worded here and go out through Raise with a line and column.
constexpr unsigned char kCR = '\r';
constexpr unsigned char kLF = '\n';

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

bool IsIdentifierStart(unsigned char c) {
    // Bytes 128 to 254 count as letters, so names may hold national characters; 255 does not.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}

bool IsIdentifierPart(unsigned char c) {
    // "!", "$" and "@" may continue a name but not begin one.
    return IsIdentifierStart(c) || IsDigit(c) || c == '!' || c == '$' || c == '@';
}

bool EndsLine(unsigned char c) {
    // Zero stands for the end of the text, so scans that stop at a line end also stop there.
    return c == 0 || c == kCR || c == kLF;
}

bool IsExponent(unsigned char c) {
    return c == 'E' || c == 'e';
}

// Makes each doubled quote single, scanning from the end so that a run of four
// quotes becomes two. The result is built backwards in one pass: erasing in
// place would take time quadratic in a long literal full of quotes.
void UndoubleQuotes(std::string& text, std::string_view quotes) {
    std::string undoubled;
    undoubled.reserve(text.size());
    for (std::size_t i = text.size(); i-- > 0;) {
        undoubled.push_back(text[i]);
        // Only a pair of a listed quote is merged, by skipping its left half. Three quotes give
        // two: the last pair becomes one and the first is left on its own.
        if (i > 0 && text[i] == text[i - 1] && quotes.find(text[i]) != std::string_view::npos) --i;
    }
    text.assign(undoubled.rbegin(), undoubled.rend());
}

}  // namespace

void TExpressionParser::ClearText() {
    text_.clear();
    // clear alone may keep the buffer; this asks for the memory of a long text to be given back.
    text_.shrink_to_fit();
    scanPosition_ = 0;
    tokenStart_ = 0;
    kind_ = tokenkind::End;
    savedTokenStart_ = 0;
    savedLine_ = 0;
    savedLineStart_ = 0;
    savedColumnBase_ = 0;
    statementMark_ = 0;
    itemMark_ = 0;
    previousTokenEnd_ = 0;
    line_ = 0;
    lineStart_ = 0;
    columnBase_ = 0;
    copiedNodesLeft_ = 0;
}

void TExpressionParser::SetText(std::string_view text, int32_t firstLine, int32_t firstColumn) {
    ClearText();
    // A zero character ends the text for NextToken, so anything after the first one is dropped
    // here. Without one, find returns npos and the whole text is kept.
    text_ = text.substr(0, text.find('\0'));
    // The allowance grows with the length of the text after the cut, and ClearText has just set it
    // to zero, so this must come after both.
    copiedNodesLeft_ = kCopiedNodesAllowance + kCopiedNodesPerCharacter * text_.size();
    line_ = firstLine;
    savedLine_ = firstLine;
    // Column number of the first character, for text that starts in the middle of a line.
    // SkipCharacter sets the base to 1 at the first line break.
    columnBase_ = firstColumn;
    savedColumnBase_ = firstColumn;
}

uint8_t TExpressionParser::NextToken() {
    // Recorded before blanks and comments are skipped, so marked text ends right after the
    // previous token, without what follows it.
    previousTokenEnd_ = scanPosition_;
    SkipBlanksAndComments();
    tokenStart_ = scanPosition_;
    const unsigned char c = At(scanPosition_);
    if (c == 0) {
        kind_ = tokenkind::End;
    } else if (IsIdentifierStart(c)) {
        // The increment comes first because the starting character has already been tested.
        while (IsIdentifierPart(At(++scanPosition_))) {
        }
        kind_ = tokenkind::Identifier;
    } else if (c == '#') {
        while (IsDigit(At(++scanPosition_))) {
        }
        kind_ = tokenkind::CharCode;
    } else if (c == '\'') {
        ScanDelimited('\'', true);
        kind_ = tokenkind::String;
    } else if (c == '"') {
        ScanDelimited('"', true);
        kind_ = tokenkind::QuotedName;
    } else if (c == '[') {
        ScanDelimited(']', false);
        kind_ = tokenkind::BracketedName;
    } else if (IsDigit(c)) {
        while (IsDigit(At(++scanPosition_))) {
        }
        kind_ = tokenkind::Integer;
        // Changes the kind to Float if a point or an exponent follows the digits.
        ScanNumberTail(true);
    } else if (c == '.' && IsDigit(At(scanPosition_ + 1))) {
        // A point begins a number only when a digit follows; otherwise it becomes a token of its
        // own, as the qualifier test in ParseColumn expects.
        ++scanPosition_;
        kind_ = tokenkind::Float;
        ScanNumberTail(false);
    } else {
        ++scanPosition_;
        // Any other character is a token whose kind is its own code, which is why callers can
        // write TokenIs('('). Operators of two characters arrive as two tokens.
        kind_ = c;
    }
    return kind_;
}

void TExpressionParser::SkipCharacter() {
    const unsigned char c = At(scanPosition_++);
    if (c != kCR && c != kLF) return;
    // CR LF counts as one line break, and so does a CR or LF alone.
    if (c == kCR && At(scanPosition_) == kLF) ++scanPosition_;
    ++line_;
    lineStart_ = scanPosition_;
    columnBase_ = 1;
}

void TExpressionParser::SkipBlanksAndComments() {
    const int32_t tokenLine = line_;
    const std::size_t tokenLineStart = lineStart_;
    const int32_t tokenColumnBase = columnBase_;
    for (;;) {
        const unsigned char c = At(scanPosition_);
        if (c >= 1 && c <= ' ') {
            // Line breaks have to pass through SkipCharacter to be counted. A "--" comment
            // therefore stops in front of its line break and leaves it to the next round.
            SkipCharacter();
        } else if (c == '-' && At(scanPosition_ + 1) == '-') {
            while (!EndsLine(At(scanPosition_))) ++scanPosition_;
        } else if (c == '/' && At(scanPosition_ + 1) == '*') {
            scanPosition_ += 2;
            while (!(At(scanPosition_) == '*' && At(scanPosition_ + 1) == '/')) {
                if (At(scanPosition_) == 0) {
                    // The error is about the previous token, so its own line and
                    // column are reported, not the line the comment ran to.
                    line_ = tokenLine;
                    lineStart_ = tokenLineStart;
                    columnBase_ = tokenColumnBase;
                    ExpectedCharError('/');
                }
                SkipCharacter();
            }
            scanPosition_ += 2;
        } else {
            return;
        }
    }
}

void TExpressionParser::ScanDelimited(char closing, bool doubledClosingIsEscape) {
    ++scanPosition_;
    for (;;) {
        const unsigned char c = At(scanPosition_);
        // A delimited token must close on its own line, so this loop can advance scanPosition_
        // directly without counting lines.
        if (EndsLine(c)) {
            if (doubledClosingIsEscape) --scanPosition_;
            ExpectedCharError(closing);
        }
        ++scanPosition_;
        if (c == static_cast<unsigned char>(closing)) {
            // Two closing quotes in a row stand for one inside the token, so the scan goes on past
            // both; TokenString merges them later. With brackets the first "]" ends the name.
            if (!doubledClosingIsEscape || At(scanPosition_) != c) return;
            ++scanPosition_;
        }
    }
}

void TExpressionParser::ScanNumberTail(bool pointContinues) {
    for (;;) {
        const unsigned char c = At(scanPosition_);
        // A sign belongs to the number only straight after the exponent letter: "1e+5" is one
        // token, "1+5" is three. Looking back one character is possible because both callers have
        // already consumed at least one.
        const bool signOfExponent = (c == '+' || c == '-') && IsExponent(At(scanPosition_ - 1));
        if (IsDigit(c)) {
            ++scanPosition_;
        } else if ((c == '.' && pointContinues) || IsExponent(c) || signOfExponent) {
            ++scanPosition_;
            kind_ = tokenkind::Float;
        } else {
            return;
        }
    }
}

// The kind is printed as a character in the message, so this suits only tokens whose kind is their
// own character code.
void TExpressionParser::CheckToken(uint8_t kind) {
    if (!TokenIs(kind)) ExpectedCharError(static_cast<char>(kind));
}

void TExpressionParser::ExpectToken(uint8_t kind) {
    CheckToken(kind);
    NextToken();
}

bool TExpressionParser::AcceptToken(uint8_t kind) {
    if (!TokenIs(kind)) return false;
    NextToken();
    return true;
}

bool TExpressionParser::TokenIsName() const {
    return kind_ == tokenkind::Identifier || kind_ == tokenkind::BracketedName ||
           kind_ == tokenkind::QuotedName;
}

bool TExpressionParser::TokenIsKeyword(std::string_view keyword) const {
    // Only a plain identifier can be a keyword; [NULL] and "NULL" remain names.
    return kind_ == tokenkind::Identifier && rtl::AnsiSameText(GetTokenText(), keyword);
}

void TExpressionParser::CheckKeyword(std::string_view keyword) {
    if (!TokenIsKeyword(keyword)) ExpectedError(keyword, false);
}

std::string TExpressionParser::Span(std::size_t from, std::size_t to) const {
    // The end is limited to the text, and an empty or reversed range gives an empty string, so
    // callers need not check their positions.
    to = std::min(to, text_.size());
    return from < to ? text_.substr(from, to - from) : std::string();
}

std::string TExpressionParser::GetTokenText() const {
    return Span(tokenStart_, scanPosition_);
}

std::string TExpressionParser::GetSavedTokenText() const {
    return Span(savedTokenStart_, scanPosition_);
}

std::string TExpressionParser::TokenString() const {
    const bool delimited =
        kind_ == tokenkind::BracketedName || kind_ == tokenkind::String || kind_ == tokenkind::QuotedName;
    std::string text = delimited ? Span(tokenStart_ + 1, scanPosition_ - 1) : GetTokenText();
    // In a string literal only single quotes are merged, so 'a""b' keeps both double quotes. In
    // other tokens pairs of either quote are merged.
    UndoubleQuotes(text, kind_ == tokenkind::String ? "'" : "'\"");
    return text;
}

int32_t TExpressionParser::TokenColumn() const {
    // With a base of 5, a token at offset 3 of the first line is in column 8; on later lines the
    // base is 1 and the same offset gives column 4. The difference cannot go negative for a
    // scanned token, because blanks are skipped before tokenStart_ is set and no token crosses a
    // line.
    return static_cast<int32_t>(tokenStart_ - lineStart_) + columnBase_;
}

int32_t TExpressionParser::SavedTokenColumn() const {
    return static_cast<int32_t>(savedTokenStart_ - savedLineStart_) + savedColumnBase_;
}

void TExpressionParser::SaveTokenPosition() {
    // The four values belong together: the saved column is measured from the start and base of its
    // own line, which may no longer be the current one.
    savedTokenStart_ = tokenStart_;
    savedLine_ = line_;
    savedLineStart_ = lineStart_;
    savedColumnBase_ = columnBase_;
}

std::string TExpressionParser::GetMarkedText() const {
    // Ends with the token before the current one, so callers should already have moved past the
    // last token they want included.
    return Span(statementMark_, previousTokenEnd_);
}

std::string TExpressionParser::GetMarkedItemText() const {
    std::string text = Span(itemMark_, previousTokenEnd_);
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

std::string TExpressionParser::FoundText(bool atPrevious) const {
    std::string text = atPrevious ? GetSavedTokenText() : GetTokenText();
    // The whole text is replaced, so neither the content nor the length of the literal shows in
    // the message.
    if (HideStringLiterals && text.starts_with('\'')) return "'****'";
    return text;
}

void TExpressionParser::ExpectedCharError(char ch) {
    ExpectedError(std::string_view(&ch, 1), false);
}

void TExpressionParser::ExpectedError(std::string_view what, bool atPrevious) {
    const std::string expected(what);
    // At the end of the text there is no token to quote, so the message says what is missing
    // instead.
    if (EndsLine(At(tokenStart_))) Raise("Missing " + expected + " in " + ContextPhrase.str(), atPrevious);
    Raise(
        "Expected " + expected + " but instead found " + FoundText(atPrevious) + " in " + ContextPhrase.str(),
        atPrevious);
}

void TExpressionParser::InvalidExpressionError(bool atPrevious) {
    Raise("Invalid expression " + FoundText(atPrevious) + " found in " + ContextPhrase.str(), atPrevious);
}

// Callers rely on this not returning: the default case of ParsePrimary, for one, has no value to
// give back. Line and column are chosen by the same flag, so both describe the same token.
void TExpressionParser::Raise(const std::string& message, bool atPrevious) {
    RaiseEngineError(ErrorCode, TErrorContext{.DatabaseName = DatabaseName,
                                              .TableName = TableName,
                                              .Detail = message,
                                              .Line = atPrevious ? savedLine_ : line_,
                                              .Column = atPrevious ? SavedTokenColumn() : TokenColumn()});
}

}  // namespace zeltra
