#include "engine/storage/tables/commit_journal.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <utility>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/files/engine_file.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// Layout (little-endian): magic, body length (int64), body, FNV-1a of the
// body (uint64). Body: super journal name (uint32 length + bytes), file
// count (uint32), per file its kind (uint8), size (int64), header area
// (uint32 length + bytes), unit count (uint32) and per unit its offset
// (int64) and bytes (uint32 length + bytes).
constexpr uint32_t kMagic = 0x4E4A525A;  // "ZRJN"
constexpr std::size_t kPrefixBytes = 12;
constexpr std::size_t kChecksumBytes = 8;

uint64_t Checksum(const uint8_t* bytes, std::size_t count) {
    uint64_t hash = 14695981039346656037ull;
    for (std::size_t n = 0; n < count; ++n) hash = (hash ^ bytes[n]) * 1099511628211ull;
    return hash;
}

class TImageWriter {
public:
    template <typename T>
    void Put(T value) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + sizeof(T));
        rtl::StoreLE<T>(bytes_.data() + at, value);
    }
    void PutBytes(const uint8_t* bytes, std::size_t count) {
        Put<uint32_t>(static_cast<uint32_t>(count));
        bytes_.insert(bytes_.end(), bytes, bytes + count);
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Reads a body; every read past its end makes it torn.
class TImageReader {
public:
    TImageReader(const uint8_t* bytes, std::size_t count) : bytes_(bytes), count_(count) {}
    template <typename T>
    T Get() {
        if (!Has(sizeof(T))) return T{};
        const T value = rtl::LoadLE<T>(bytes_ + at_);
        at_ += sizeof(T);
        return value;
    }
    std::vector<uint8_t> GetBytes() {
        const auto count = Get<uint32_t>();
        if (!Has(count)) return {};
        std::vector<uint8_t> bytes(bytes_ + at_, bytes_ + at_ + count);
        at_ += count;
        return bytes;
    }
    bool Whole() const { return whole_ && at_ == count_; }

private:
    bool Has(std::size_t count) {
        whole_ = whole_ && count <= count_ - at_;
        return whole_;
    }
    const uint8_t* bytes_;
    std::size_t count_;
    std::size_t at_ = 0;
    bool whole_ = true;
};

std::vector<uint8_t> Image(const TCommitUndo& undo, const std::string& superJournal) {
    TImageWriter body;
    body.PutBytes(reinterpret_cast<const uint8_t*>(superJournal.data()), superJournal.size());
    body.Put<uint32_t>(static_cast<uint32_t>(undo.Files().size()));
    for (const TCommitUndo::TSavedFile& file : undo.Files()) {
        body.Put<uint8_t>(file.Kind);
        body.Put<int64_t>(file.Size);
        body.PutBytes(file.HeaderArea.data(), file.HeaderArea.size());
        body.Put<uint32_t>(static_cast<uint32_t>(file.Units.size()));
        for (const auto& [offset, bytes] : file.Units) {
            body.Put<int64_t>(offset);
            body.PutBytes(bytes.data(), bytes.size());
        }
    }
    TImageWriter image;
    image.Put<uint32_t>(kMagic);
    image.Put<int64_t>(static_cast<int64_t>(body.Bytes().size()));
    image.Bytes().insert(image.Bytes().end(), body.Bytes().begin(), body.Bytes().end());
    image.Put<uint64_t>(Checksum(body.Bytes().data(), body.Bytes().size()));
    return std::move(image.Bytes());
}

std::optional<TJournalContent> Parse(const std::vector<uint8_t>& image,
                                     const std::vector<TEngineFile*>& filesByKind) {
    if (image.size() < kPrefixBytes + kChecksumBytes || rtl::LoadLE<uint32_t>(image.data()) != kMagic)
        return std::nullopt;
    const auto length = rtl::LoadLE<int64_t>(image.data() + 4);
    if (length < 0 || static_cast<uint64_t>(length) != image.size() - kPrefixBytes - kChecksumBytes)
        return std::nullopt;
    const uint8_t* body = image.data() + kPrefixBytes;
    const auto count = static_cast<std::size_t>(length);
    if (rtl::LoadLE<uint64_t>(body + count) != Checksum(body, count)) return std::nullopt;
    TImageReader reader(body, count);
    TJournalContent content;
    const std::vector<uint8_t> super = reader.GetBytes();
    content.SuperJournal.assign(super.begin(), super.end());
    const auto files = reader.Get<uint32_t>();
    for (uint32_t n = 0; n < files; ++n) {
        TCommitUndo::TSavedFile file{};
        file.Kind = reader.Get<uint8_t>();
        file.Size = reader.Get<int64_t>();
        file.HeaderArea = reader.GetBytes();
        const auto units = reader.Get<uint32_t>();
        for (uint32_t unit = 0; unit < units; ++unit) {
            const auto offset = reader.Get<int64_t>();
            file.Units.emplace(offset, reader.GetBytes());
        }
        // A kind the table no longer has (its BLOB file is not open) cannot be put back.
        if (file.Kind >= filesByKind.size() || filesByKind[file.Kind] == nullptr) return std::nullopt;
        file.File = filesByKind[file.Kind];
        content.Undo.Add(std::move(file));
    }
    if (!reader.Whole()) return std::nullopt;
    return content;
}

void RemoveFile(const rtl::ShortString& name, bool inMemory) {
    if (!GetDataEngine().FileExists(name, inMemory)) return;
    TEngineFile file;
    file.Name = name;
    file.InMemory = inMemory;
    file.DeleteFile();
}

}  // namespace

// ---- The table journal ------------------------------------------------------------------

TCommitJournal::TCommitJournal(const std::string& folder, const std::string& table, bool inMemory)
    : folder_(folder), name_(folder + table + kExtension), inMemory_(inMemory) {}

bool TCommitJournal::Exists() const {
    return GetDataEngine().FileExists(name_, inMemory_);
}

void TCommitJournal::Write(const TCommitUndo& undo, const std::string& superJournal, bool flush) const {
    WriteWholeFile(name_, inMemory_, Image(undo, superJournal), flush);
}

std::optional<TJournalContent> TCommitJournal::Read(const std::vector<TEngineFile*>& filesByKind) const {
    return Parse(ReadWholeFile(name_, inMemory_), filesByKind);
}

void TCommitJournal::Remove() const {
    RemoveFile(name_, inMemory_);
}

// ---- The super journal ------------------------------------------------------------------

std::string TSuperJournal::NewName() {
    static std::atomic<uint32_t> serial{0};
    static const uint64_t start = std::random_device{}() * uint64_t{0x100000000} + std::random_device{}();
    char text[64];
    std::snprintf(text, sizeof text, "zeltra-%d-%016llx-%u%s", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(start), ++serial, TCommitJournal::kSuperExtension);
    return text;
}

TSuperJournal::TSuperJournal(const std::string& folder, const std::string& name, bool inMemory)
    : folder_(folder), name_(name), inMemory_(inMemory) {}

bool TSuperJournal::Exists() const {
    return GetDataEngine().FileExists(folder_ + name_, inMemory_);
}

void TSuperJournal::Write(const std::vector<std::string>& tableJournals, bool flush) const {
    std::vector<uint8_t> list;
    for (const std::string& journal : tableJournals) {
        list.insert(list.end(), journal.begin(), journal.end());
        list.push_back('\n');
    }
    WriteWholeFile(folder_ + name_, inMemory_, list, flush);
}

void TSuperJournal::RemoveWhenUnused() const {
    if (!Exists()) return;
    const std::vector<uint8_t> list = ReadWholeFile(folder_ + name_, inMemory_);
    std::string journal;
    for (const uint8_t byte : list) {
        if (byte != '\n') {
            journal.push_back(static_cast<char>(byte));
            continue;
        }
        if (GetDataEngine().FileExists(journal, inMemory_)) return;
        journal.clear();
    }
    Remove();
}

void TSuperJournal::Remove() const {
    RemoveFile(folder_ + name_, inMemory_);
}

}  // namespace zeltra
