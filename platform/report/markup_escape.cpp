/*
 * Escapes UTF-8 text for HTML, byte by byte, and for RTF, by UTF-16 unit.
 */
#include "platform/report/markup_escape.h"

#include <QString>

namespace report {

std::string EscapeHtml(std::string_view utf8) {
    std::string escaped;
    escaped.reserve(utf8.size());
    // Bytes of multi-byte UTF-8 sequences are all 0x80 or above, so they match no case and pass
    // through unchanged.
    for (const char c : utf8) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string EscapeRtf(std::string_view utf8) {
    std::string escaped;
    escaped.reserve(utf8.size());
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    for (const QChar unit : text) {
        const char16_t c = unit.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            escaped += '\\';
            escaped += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            escaped += static_cast<char>(c);
        } else if (c >= 0x80) {
            escaped += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";
        }
    }
    return escaped;
}

}  // namespace report
