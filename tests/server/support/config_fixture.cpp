/*
 * Gathers the log records of the fixture's engine in memory and opens configurations on its one
 * file, so a test can look at both.
 */
#include "server/support/config_fixture.h"

namespace zeltra {

ConfigFixture::ConfigFixture() {
    engine.IsServer = true;
    engine.SetServerLogEventHook([this](const TServerLogRecord& record) { entries.push_back(record); });
}

std::unique_ptr<TConfiguration> ConfigFixture::Open(const std::string& password) {
    auto configuration = std::make_unique<TConfiguration>(log, engine);
    configuration->SetFileName(fileName);
    if (!password.empty()) configuration->SetPassword(password);
    configuration->Load();
    return configuration;
}

std::vector<std::string> ConfigFixture::Messages() const {
    std::vector<std::string> messages;
    // The element at kMessage is the text's length and the text follows it: 5 there takes five
    // characters from kMessage + 1.
    for (const auto& record : entries)
        messages.emplace_back(reinterpret_cast<const char*>(record.data() + log_record::kMessage + 1),
                              record[log_record::kMessage]);
    return messages;
}

}  // namespace zeltra
