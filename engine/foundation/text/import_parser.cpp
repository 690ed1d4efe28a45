/*
 * Walks a text held by the caller with one position, giving one token per NextToken call. The
 * owner sets the delimiter and the error names, calls SetText, then takes tokens and calls
 * NextLine after a line end, since the line count does not advance by itself. A token's raw text
 * runs from its start to the current position, so it must be read before moving on. Complaints
 * carry the column where the current token starts.
 */
#include "engine/foundation/text/import_parser.h"

#include "engine/foundation/core/raise_error.h"
#include "engine/foundation/text/text_helpers.h"

namespace zeltra {

void TImportParser::SetText(std::string_view text, int32_t firstLine) {
    text_ = text.substr(0, text.find('\0'));
    pos_ = tokenStart_ = tokenEnd_ = lineStart_ = 0;
    tokenKind_ = kImportEndOfText;
    line_ = firstLine;
}

void TImportParser::SkipBlanks() {
    while (CharAt(pos_) == ' ') ++pos_;
}

// A doubled quote belongs to the value: in 'it''s' the scan steps over both middle quotes and
// leaves the position at 7, just after the closing one.
uint8_t TImportParser::ScanQuoted(char quote, uint8_t kind) {
    std::size_t scan = tokenStart_ + 1;
    for (;;) {
        const char ch = CharAt(scan);
        if (IsLineEndOrEnd(ch)) {
            // The token shown in the complaint stops short of the last
            // character before the line end.
            pos_ = tokenEnd_ = scan - 1;
            tokenKind_ = kind;
            RaiseExpected(quote);
        }
        if (ch == quote) {
            if (CharAt(scan + 1) != quote) break;
            ++scan;
        }
        ++scan;
    }
    pos_ = tokenEnd_ = scan + 1;
    return kind;
}

// Quotes matter only at a token's start; an unquoted value runs to the delimiter or line end and
// keeps its inner and trailing blanks.
uint8_t TImportParser::NextToken() {
    SkipBlanks();
    tokenStart_ = pos_;
    const char ch = CharAt(pos_);
    uint8_t kind;
    if (ch == '\'') {
        kind = ScanQuoted(ch, kImportSingleQuoted);
    } else if (ch == '"') {
        kind = ScanQuoted(ch, kImportDoubleQuoted);
    } else if (IsLineEndOrEnd(ch) || ch == Delimiter) {
        kind = static_cast<uint8_t>(ch);
        // The end is not stepped over, so further calls keep returning kImportEndOfText.
        if (ch != '\0') ++pos_;
    } else {
        while (!IsLineEndOrEnd(CharAt(pos_)) && CharAt(pos_) != Delimiter) ++pos_;
        kind = kImportValue;
    }
    tokenKind_ = kind;
    return kind;
}

std::string TImportParser::GetTokenText() const {
    return std::string(text_.substr(tokenStart_, pos_ - tokenStart_));
}

std::string TImportParser::GetTokenValue() const {
    if (tokenKind_ == kImportSingleQuoted || tokenKind_ == kImportDoubleQuoted) {
        // For 'ab' tokenEnd_ lies 4 past tokenStart_, giving length 2; the 0 keeps the unsigned
        // subtraction from wrapping when an unclosed quote left a shorter token.
        const std::size_t innerLength = tokenEnd_ > tokenStart_ + 1 ? tokenEnd_ - tokenStart_ - 2 : 0;
        const std::string_view inner = text_.substr(tokenStart_ + 1, innerLength);
        return UnquoteText(text_[tokenStart_], inner);
    }
    return UnquoteText(' ', GetTokenText());
}

void TImportParser::NextLine() {
    ++line_;
    lineStart_ = pos_;
}

void TImportParser::RaiseExpected(char ch) const {
    // A token that starts at a line end has no text worth showing, so the message only says what
    // is missing.
    if (IsLineEndOrEnd(CharAt(tokenStart_))) RaiseError(std::string("Missing ") + ch);
    RaiseError(std::string("Expected ") + ch + " but instead found " + GetTokenText());
}

void TImportParser::RaiseInvalidToken() const {
    RaiseError("Invalid expression " + GetTokenText() + " found");
}

void TImportParser::RaiseError(std::string_view msg) const {
    RaiseEngineError(ErrorCode, TErrorContext{.DatabaseName = DatabaseName,
                                              .TableName = TableName,
                                              .Detail = std::string(msg) + " in " + Context.str(),
                                              .Line = line_,
                                              .Column = GetColumn()});
}

}  // namespace zeltra
