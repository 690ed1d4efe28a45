/*
 * Turns the command line and an optional settings file into one settings record. Two tables map
 * each setting's name to a function that converts the text and stores it in its field; one table
 * serves both sources and the other only the file. The options are collected first, then the files
 * are applied, then the remaining options, so the command line wins. Anything malformed or unknown
 * ends the reading with an exception.
 */
#include "tools/zeltra-server/server_settings.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

namespace zeltra {
namespace {

int32_t ToInteger(const std::string& name, const std::string& value) {
    int32_t result = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    // The whole text must be consumed: "80x", "80 " and an empty value are refused, as is a number
    // too large for int32_t. A minus sign is accepted, a plus sign is not.
    if (error != std::errc{} || end != value.data() + value.size())
        throw std::runtime_error("not a number for " + name + ": " + value);
    return result;
}

bool ToBoolean(const std::string& name, const std::string& value) {
    // The comparison is exact, so "True" or "YES" is refused rather than taken as no.
    if (value == "1" || value == "true" || value == "yes") return true;
    if (value == "0" || value == "false" || value == "no") return false;
    throw std::runtime_error("not a yes or no for " + name + ": " + value);
}

using TSetter = std::function<void(TDataServerSettings&, const std::string& name, const std::string& value)>;

// The pointer to member lets one function serve every text field. Text needs no conversion and
// cannot fail, so the setting's name goes unused.
TSetter Text(std::string TDataServerSettings::*field) {
    return
        [field](TDataServerSettings& s, const std::string&, const std::string& value) { s.*field = value; };
}

// The name is passed on only so that a failed conversion can say which setting was wrong.
TSetter Integer(int32_t TDataServerSettings::*field) {
    return [field](TDataServerSettings& s, const std::string& name, const std::string& value) {
        s.*field = ToInteger(name, value);
    };
}

// What both the file and the command line may set.
const std::map<std::string, TSetter>& PlainSettings() {
    // Built once, on the first call, and shared afterwards. A new setting that both sources may
    // give needs only an entry here.
    static const std::map<std::string, TSetter> setters{
        {"name", Text(&TDataServerSettings::ServerName)},
        {"description", Text(&TDataServerSettings::ServerDescription)},
        {"main-address", Text(&TDataServerSettings::MainAddress)},
        {"main-port", Integer(&TDataServerSettings::MainPort)},
        {"main-threads", Integer(&TDataServerSettings::MainThreadCacheSize)},
        {"admin-address", Text(&TDataServerSettings::AdminAddress)},
        {"admin-port", Integer(&TDataServerSettings::AdminPort)},
        {"admin-threads", Integer(&TDataServerSettings::AdminThreadCacheSize)},
        {"config-file", Text(&TDataServerSettings::ConfigFileName)},
        {"encrypted-only", [](TDataServerSettings& s, const std::string& name,
                              const std::string& value) { s.EncryptedOnly = ToBoolean(name, value); }},
        {"max-message-size",
         [](TDataServerSettings& s, const std::string& name, const std::string& value) {
             s.MaxMessageSize = static_cast<uint32_t>(ToInteger(name, value));
         }},
    };
    return setters;
}

// Secrets: only in the file, which an administrator can keep unreadable to others.
const std::map<std::string, TSetter>& SecretSettings() {
    static const std::map<std::string, TSetter> setters{
        {"encryption-password", Text(&TDataServerSettings::EncryptionPassword)},
        {"config-password", Text(&TDataServerSettings::ConfigPassword)},
        {"admin-user", [](TDataServerSettings& s, const std::string&,
                          const std::string& value) { s.Administrator.UserName = value; }},
        {"admin-password", [](TDataServerSettings& s, const std::string&,
                              const std::string& value) { s.Administrator.Password = value; }},
    };
    return setters;
}

void Apply(TDataServerSettings& settings, const std::string& name, const std::string& value, bool fromFile) {
    if (auto plain = PlainSettings().find(name); plain != PlainSettings().end()) {
        // Applying a name twice simply overwrites the field, which is what lets a later source
        // override an earlier one.
        plain->second(settings, name, value);
    } else if (auto secret = SecretSettings().find(name); fromFile && secret != SecretSettings().end()) {
        secret->second(settings, name, value);
    } else {
        // A secret given on the command line also ends here, reported as unknown. So does
        // "settings" inside a file, which means one file cannot pull in another.
        throw std::runtime_error("unknown setting: " + name);
    }
}

void ReadFile(TDataServerSettings& settings, const std::string& fileName) {
    std::ifstream file(fileName);
    if (!file) throw std::runtime_error("cannot read the settings file " + fileName);
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        // Removes the carriage return left by Windows line ends, which would otherwise become part
        // of the value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only a '#' in the very first column makes a comment; after a leading space the line is
        // read as a setting.
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            throw std::runtime_error(fileName + ":" + std::to_string(number) + ": no '=' in the line");
        // The first '=' divides the line, so "description=a=b" stores "a=b". Spaces are kept:
        // "main-port = 80" has the name "main-port " with a trailing space and is refused as
        // unknown.
        Apply(settings, line.substr(0, equals), line.substr(equals + 1), true);
    }
}

}  // namespace

TDataServerSettings ReadServerSettings(const std::vector<std::string>& arguments) {
    TDataServerSettings settings;
    std::vector<std::pair<std::string, std::string>> options;
    for (const std::string& argument : arguments) {
        const std::size_t equals = argument.find('=');
        // Requiring the two dashes also guarantees that the '=' is at position 2 or later, so the
        // length equals - 2 below cannot go negative.
        if (!argument.starts_with("--") || equals == std::string::npos)
            throw std::runtime_error("expected --name=value: " + argument);
        // For "--main-port=0" the '=' is at 11, giving the nine characters "main-port" and the
        // value "0".
        options.emplace_back(argument.substr(2, equals - 2), argument.substr(equals + 1));
    }
    // A separate pass, so that files are read first wherever --settings stands among the
    // arguments. Several files are read in the order given, a later one overriding an earlier one;
    // with none, fields keep their defaults unless an option sets them.
    for (const auto& [name, value] : options)
        if (name == "settings") ReadFile(settings, value);
    for (const auto& [name, value] : options)
        if (name != "settings") Apply(settings, name, value, false);
    return settings;
}

}  // namespace zeltra
