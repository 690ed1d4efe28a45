// The query's statement splitter: one statement of a script at a time, with
// its parameter markers turned into the "?" the SQL parser knows. Strings,
// quoted and bracketed names and comments are copied whole, so a ":" or ";"
// inside them neither starts a marker nor ends the statement. Line breaks
// are counted wherever they stand (also inside strings and comments), so
// the start line and column handed to the parser are those of the whole
// script.
#include "engine/components/query_params.h"

namespace zeltra {

namespace {

bool IsMarkerNameChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           (c >= 128 && c <= 254) || c == '!' || c == '$' || c == '@';
}

class ScriptScanner {
public:
    ScriptScanner(std::string_view sql, TScanPosition& position)
        : sql_(sql), at_(static_cast<std::size_t>(position.Position - 1)), position_(position) {
        // The column counts from the start of the line the scan begins on.
        lineStart_ = at_ - static_cast<std::size_t>(position.Column - 1);
    }

    bool AtEnd() const { return at_ >= sql_.size(); }
    char Peek(std::size_t ahead = 0) const { return at_ + ahead < sql_.size() ? sql_[at_ + ahead] : '\0'; }

    // Passes one character, counting a CR, an LF or a CR LF as one line break.
    char Take() {
        const char c = sql_[at_++];
        if (c == '\n' || (c == '\r' && Peek() != '\n')) {
            ++position_.Line;
            lineStart_ = at_;
        }
        return c;
    }
    void CopyOne(std::string& out) { out += Take(); }
    // Up to and including Last; the rest of the text when it never comes.
    void CopyThrough(std::string& out, char last) {
        while (!AtEnd()) {
            const char c = Take();
            out += c;
            if (c == last) return;
        }
    }
    // A quoted string or name, a doubled quote standing for one.
    std::string TakeQuoted(char quote) {
        std::string text;
        Take();
        while (!AtEnd()) {
            const char c = Take();
            if (c != quote) {
                text += c;
            } else if (Peek() == quote) {
                text += quote;
                Take();
            } else {
                break;
            }
        }
        return text;
    }
    void CopyQuoted(std::string& out, char quote) {
        const std::size_t begin = at_;
        TakeQuoted(quote);
        out.append(sql_.substr(begin, at_ - begin));
    }
    void CopyLineComment(std::string& out) {
        while (!AtEnd() && Peek() != '\r' && Peek() != '\n') CopyOne(out);
    }
    void CopyBlockComment(std::string& out) {
        out += Take();
        out += Take();
        while (!AtEnd()) {
            if (Peek() == '*' && Peek(1) == '/') {
                out += Take();
                out += Take();
                return;
            }
            CopyOne(out);
        }
    }
    // Blanks and comments; False at anything else.
    bool CopyBlankOrComment(std::string& out) {
        const auto c = static_cast<unsigned char>(Peek());
        if (c < 33) {
            CopyOne(out);
        } else if (c == '-' && Peek(1) == '-') {
            CopyLineComment(out);
        } else if (c == '/' && Peek(1) == '*') {
            CopyBlockComment(out);
        } else {
            return false;
        }
        return true;
    }
    std::string TakeMarkerName() {
        Take();
        if (Peek() == '"') return TakeQuoted('"');
        std::string name;
        if (Peek() == '[') {
            Take();
            while (!AtEnd() && Peek() != ']') name += Take();
            if (!AtEnd()) Take();
            return name;
        }
        while (!AtEnd() && IsMarkerNameChar(static_cast<unsigned char>(Peek()))) name += Take();
        return name;
    }

    void Finish() {
        position_.Position = static_cast<int32_t>(at_ + 1);
        position_.Column = static_cast<int32_t>(at_ - lineStart_ + 1);
    }

private:
    std::string_view sql_;
    std::size_t at_;
    std::size_t lineStart_;
    TScanPosition& position_;
};

}  // namespace

std::string TZELTRAParams::ParseSQL(std::string_view sql, TScanPosition& position, bool createParams) {
    if (createParams) Clear();
    position.StartLine = position.Line;
    position.StartColumn = position.Column;
    ScriptScanner scanner(sql, position);
    std::string text;
    while (!scanner.AtEnd()) {
        if (scanner.CopyBlankOrComment(text)) continue;
        const char c = scanner.Peek();
        if (c == '\'' || c == '"') {
            scanner.CopyQuoted(text, c);
        } else if (c == '[') {
            scanner.CopyThrough(text, ']');
        } else if (c == ':') {
            const std::string name = scanner.TakeMarkerName();
            if (createParams && !name.empty()) Add()->SetName(name);
            text += '?';
        } else if (c == ';') {
            scanner.Take();
            while (!scanner.AtEnd() && scanner.CopyBlankOrComment(text)) {
            }
            break;
        } else {
            scanner.CopyOne(text);
        }
    }
    scanner.Finish();
    return text;
}

}  // namespace zeltra
