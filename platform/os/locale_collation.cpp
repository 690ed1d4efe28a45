#include "platform/os/locale_collation.h"

#include <unicode/ucol.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/os/locale_catalog.h"
#include "platform/os/locale_codepage.h"

namespace os {

namespace {

// Texts up to this many bytes convert on the stack; longer ones use a buffer
// kept per thread, so no comparison allocates once the buffer has grown.
constexpr int32_t kStackUnits = 512;

// Collator strength per flag combination: NORM_IGNORENONSPACE drops accents
// (primary strength) but keeps case (case level); NORM_IGNORECASE drops case.
// Punctuation always counts, as in the platform's string sort; its word sort
// differs only in how it weighs hyphens and apostrophes.
enum CollatorKind { kExact, kIgnoreCase, kIgnoreAccents, kIgnoreCaseAndAccents, kCollatorKinds };

CollatorKind KindOfFlags(uint32_t flags) {
    bool ignoreCase = (flags & NORM_IGNORECASE) != 0;
    if ((flags & NORM_IGNORENONSPACE) != 0) return ignoreCase ? kIgnoreCaseAndAccents : kIgnoreAccents;
    return ignoreCase ? kIgnoreCase : kExact;
}

UCollator* OpenCollator(const char* icuName, CollatorKind kind) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(icuName, &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator = ucol_open("", &status);
    }
    static constexpr std::array<UColAttributeValue, kCollatorKinds> kStrength{UCOL_TERTIARY, UCOL_SECONDARY,
                                                                              UCOL_PRIMARY, UCOL_PRIMARY};
    ucol_setAttribute(collator, UCOL_STRENGTH, kStrength[kind], &status);
    ucol_setAttribute(collator, UCOL_CASE_LEVEL, kind == kIgnoreAccents ? UCOL_ON : UCOL_OFF, &status);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    return collator;
}

// Collators are set up once and then only compared with, which ICU allows
// from any number of threads at once. They are closed when the process ends.
struct CollatorSlot {
    std::once_flag once;
    std::atomic<UCollator*> collator{nullptr};
};

// One row per catalog entry and a last row for the root collation.
class CollatorTable {
public:
    CollatorTable() : rows_(LocaleCatalogSize() + 1) {}
    ~CollatorTable() {
        for (auto& row : rows_) {
            for (auto& slot : row) ucol_close(slot.collator.load());
        }
    }
    CollatorTable(const CollatorTable&) = delete;
    CollatorTable& operator=(const CollatorTable&) = delete;

    const UCollator* Get(uint32_t locale, uint32_t flags) {
        const LocaleCatalogEntry* entry = FindLocale(locale);
        size_t row = entry != nullptr ? LocaleCatalogIndex(*entry) : LocaleCatalogSize();
        CollatorKind kind = KindOfFlags(flags);
        CollatorSlot& slot = rows_[row][kind];
        // Every comparison passes here: the made collator is read without entering call_once.
        if (UCollator* made = slot.collator.load(std::memory_order_acquire)) return made;
        std::call_once(slot.once, [&] {
            slot.collator.store(OpenCollator(entry != nullptr ? entry->IcuName : "", kind),
                                std::memory_order_release);
        });
        return slot.collator.load(std::memory_order_acquire);
    }

private:
    std::vector<std::array<CollatorSlot, kCollatorKinds>> rows_;
};

const UCollator* CollatorFor(uint32_t locale, uint32_t flags) {
    static CollatorTable table;
    return table.Get(locale, flags);
}

// UTF-16 copy of a Windows-1252 text, on the stack when it is short. A length
// of -1 converts up to the terminating zero in the same pass that finds it.
class Utf16Text {
public:
    Utf16Text(const char* text, int32_t length, std::vector<UChar>& spill) {
        const auto& table = Cp1252ToUtf16Table();
        data_ = stack_;
        if (length < 0) {
            int32_t i = 0;
            for (; i < kStackUnits && text[i] != 0; ++i) stack_[i] = table[static_cast<uint8_t>(text[i])];
            length_ = i;
            if (i < kStackUnits) return;
            length = static_cast<int32_t>(std::strlen(text));
        }
        length_ = length;
        if (length > kStackUnits) {
            if (spill.size() < static_cast<size_t>(length)) spill.resize(static_cast<size_t>(length));
            data_ = spill.data();
        }
        for (int32_t i = 0; i < length; ++i) data_[i] = table[static_cast<uint8_t>(text[i])];
    }
    const UChar* data() const { return data_; }
    int32_t length() const { return length_; }

private:
    UChar stack_[kStackUnits];
    UChar* data_;
    int32_t length_;
};

void MapCase(const std::array<uint8_t, 256>& table, const char* source, char* dest, int32_t length) {
    for (int32_t i = 0; i < length; ++i) dest[i] = static_cast<char>(table[static_cast<uint8_t>(source[i])]);
}

}  // namespace

int CompareStringA(uint32_t locale, uint32_t flags, const char* s1, int32_t length1, const char* s2,
                   int32_t length2) {
    thread_local std::vector<UChar> spill1;
    thread_local std::vector<UChar> spill2;
    const UCollator* collator = CollatorFor(locale, flags);
    Utf16Text text1(s1, length1, spill1);
    Utf16Text text2(s2, length2, spill2);
    return ucol_strcoll(collator, text1.data(), text1.length(), text2.data(), text2.length()) + CSTR_EQUAL;
}

int LCMapStringA(uint32_t /*locale*/, uint32_t flags, const char* source, int32_t sourceLength, char* dest,
                 int32_t destLength) {
    // The catalog holds no locale whose casing differs from the simple Unicode
    // mapping, so linguistic casing needs no rules of its own.
    const std::array<uint8_t, 256>* table = nullptr;
    uint32_t caseFlags = flags & (LCMAP_UPPERCASE | LCMAP_LOWERCASE);
    if (caseFlags == LCMAP_UPPERCASE) table = &Cp1252UpperTable();
    if (caseFlags == LCMAP_LOWERCASE) table = &Cp1252LowerTable();
    int32_t length = sourceLength < 0 ? static_cast<int32_t>(std::strlen(source)) + 1 : sourceLength;
    if (table == nullptr || length > destLength) return 0;
    MapCase(*table, source, dest, length);
    return length;
}

void CharUpperA(char* text) {
    MapCase(Cp1252UpperTable(), text, text, static_cast<int32_t>(std::strlen(text)));
}

void CharLowerA(char* text) {
    MapCase(Cp1252LowerTable(), text, text, static_cast<int32_t>(std::strlen(text)));
}

}  // namespace os
