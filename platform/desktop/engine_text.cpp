/*
 * Converts texts between Windows-1252 bytes and QString by table, with a variant that also unifies
 * line breaks.
 */
#include "platform/desktop/engine_text.h"

#include "platform/os/locale_codepage.h"

namespace desktop {

QString FromEngineText(std::string_view text) {
    const auto& table = os::Cp1252ToUtf16Table();
    QString result;
    result.reserve(static_cast<qsizetype>(text.size()));
    // Without the cast, bytes from 0x80 up would index negatively where char is signed.
    for (char c : text) result += QChar(table[static_cast<unsigned char>(c)]);
    return result;
}

std::string ToEngineText(const QString& text) {
    return os::Utf16ToCp1252Text(reinterpret_cast<const char16_t*>(text.utf16()),
                                 static_cast<int32_t>(text.size()));
}

QString DisplayText(std::string_view text) {
    QString result = FromEngineText(text);
    // Pairs go first; otherwise each CR LF would become two line feeds.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QChar('\r'), QChar('\n'));
    return result;
}

}  // namespace desktop
