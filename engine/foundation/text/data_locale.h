#pragma once
// The locales a table can name: the neutral "ANSI Standard" locale (identifier 0,
// byte order) and the operating system's locales, each with the 256-byte sort
// table from which index keys take a locale's lowest and highest character.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/format_settings.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

using rtl::ShortString;

class TDataEngine;

class TDataLocale {
public:
    TDataLocale(TDataEngine& engine, int32_t localeID, const ShortString& name,
                const ShortString& abbreviation)
        : engine_(engine), localeID_(localeID), name_(name), abbreviation_(abbreviation) {}
    TDataLocale(const TDataLocale&) = delete;
    TDataLocale& operator=(const TDataLocale&) = delete;

    TDataEngine& Engine() const { return engine_; }
    int32_t LocaleID() const { return localeID_; }
    const ShortString& Name() const { return name_; }
    const ShortString& Abbreviation() const { return abbreviation_; }

    // Entries 0-30 are the characters 0-30; entries 31-255 the characters 31-255
    // in the locale's order, so entry 255 is the character that sorts last.
    // Built on the first call; threads asking at the same moment wait for the one build.
    const uint8_t* GetSortTable();

private:
    void BuildSortTable();

    TDataEngine& engine_;
    int32_t localeID_;
    ShortString name_;
    ShortString abbreviation_;
    std::array<uint8_t, 256> sortTable_{};
    std::once_flag sortTableBuilt_;
};

// The engine core's locale list and its format-settings section. Entry 0 is
// always "ANSI Standard"; the others follow sorted by name. The list is built
// with the core object, before any session exists, and only read afterwards.
class TDataLocales {
public:
    explicit TDataLocales(TDataEngine& engine) : engine_(engine) { BuildLocaleList(); }
    ~TDataLocales() { FreeLocales(); }
    TDataLocales(const TDataLocales&) = delete;
    TDataLocales& operator=(const TDataLocales&) = delete;

    void BuildLocaleList();
    void FreeLocales();

    size_t Count() const { return locales_.size(); }
    TDataLocale& operator[](size_t index) const { return *locales_[index]; }

    static bool IsValidLocaleID(int32_t localeID);
    bool LocaleNameExists(const ShortString& name) const;
    int32_t LocaleIDFromName(const ShortString& name) const;
    // The table of the first locale with the identifier; "ANSI Standard"'s when none has it.
    const uint8_t* GetLocaleSortTable(int32_t localeID) const;

    // Whoever switches the process-wide format settings holds this section
    // from saving them to restoring them.
    void EnterEngineSection() { engineSection_.lock(); }
    void LeaveEngineSection() { engineSection_.unlock(); }

private:
    const TDataLocale* FindByName(const ShortString& name) const;

    TDataEngine& engine_;
    std::vector<std::unique_ptr<TDataLocale>> locales_;
    std::mutex engineSection_;
};

}  // namespace zeltra
