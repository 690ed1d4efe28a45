#include "app/ui/dialogs/tip_of_day.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/os/file_names.h"
#include "platform/rtl/number_text.h"

namespace holvane {

namespace {

// The file as written, or where only its case differs, the one that exists.
// The name as written is tried first because the case-insensitive lookup
// goes through engine text, which cannot spell every folder name.
std::string ExistingFileName(const std::string& nativeName) {
    std::error_code error;
    if (std::filesystem::exists(nativeName, error)) return nativeName;
    return os::ResolveOSFileName(os::NativeToEngineName(nativeName));
}

// A line ends at CR LF, LF or a lone CR; a break at the end adds no line.
std::optional<std::vector<std::string>> ReadLines(const std::string& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) return std::nullopt;
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) return std::nullopt;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

}  // namespace

TTipOfDayClass::TTipOfDayClass(IUserPreferences& preferences) : preferences_(preferences) {}

TTipOfDayClass::~TTipOfDayClass() {
    try {
        SaveState();
    } catch (...) {
        // Losing the place in the tips must not take the program down.
    }
}

bool TTipOfDayClass::LoadTips() {
    if (TipsFile.empty()) return false;
    try {
        auto lines = ReadLines(ExistingFileName(TipsFile));
        // Without a line there is no tip to show: that counts as a failed load.
        if (!lines || lines->empty()) return false;
        tips_ = std::move(*lines);
        lastIndex_ = static_cast<int32_t>(tips_.size()) - 1;

        const std::string nextTip = preferences_.Read("NextTip");
        int32_t index = 0;
        if (!nextTip.empty() && !rtl::TryStrToInt(nextTip, index)) return false;
        // A negative index names no tip either: start at the first.
        tipIndex_ = index < 0 || index > lastIndex_ ? 0 : index;

        const std::string showTips = preferences_.Read("ShowTips");
        ShowAtStartup = showTips.empty() || showTips == "0";
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string TTipOfDayClass::GetCurrentTip() const {
    return tips_.empty() ? std::string() : tips_[static_cast<std::size_t>(tipIndex_)];
}

std::string TTipOfDayClass::GetNextTip() {
    MoveNext();
    return GetCurrentTip();
}

std::string TTipOfDayClass::GetPreviousTip() {
    if (!tips_.empty()) tipIndex_ = tipIndex_ == 0 ? lastIndex_ : tipIndex_ - 1;
    return GetCurrentTip();
}

void TTipOfDayClass::MoveNext() {
    if (!tips_.empty()) tipIndex_ = tipIndex_ == lastIndex_ ? 0 : tipIndex_ + 1;
}

void TTipOfDayClass::SaveState() {
    MoveNext();
    preferences_.Write("NextTip", std::to_string(tipIndex_));
    preferences_.Write("ShowTips", ShowAtStartup ? "0" : "1");
}

}  // namespace holvane
