#pragma once
// The program keeps its texts as the engine does, Windows-1252 bytes; Qt
// shows UTF-16. Every text crosses between the two here.
#include <QString>
#include <string>
#include <string_view>

namespace desktop {

QString FromEngineText(std::string_view text);
// Characters outside Windows-1252 become "?".
std::string ToEngineText(const QString& text);
// A text for a label or message: its Windows line breaks (CR LF or a lone CR)
// become the line feeds that Qt breaks lines at.
QString DisplayText(std::string_view text);

}  // namespace desktop
