#include "engine/storage/tables/commit_journal.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <span>
#include <thread>
#include <utility>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/files/engine_file.h"
#include "engine/foundation/text/path_names.h"
#include "engine/storage/tables/staged_names.h"
#include "platform/rtl/ansi_case.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// An image (little-endian): magic, body length (int64), body, ContentChecksum
// of the body (uint64). Body: the commit's serial (uint64), super journal name
// (uint32 length + bytes), file count (uint32), per file its kind (uint8),
// size (int64), header area (uint32 length + bytes; none after the image
// that holds it), unit count (uint32) and per unit its offset (int64) and
// bytes (uint32 length + bytes); then whether a proof of the data file
// follows (uint8) and the proof: size (int64), unit size (int32), header
// (uint32 length + bytes), unit count (uint32) and per unit its offset
// (int64) and checksum (uint64). A commit's images follow one another, each
// with what was saved since the one before.
constexpr uint32_t kMagic = 0x4E4A525A;  // "ZRJN"
// In place of the magic, a clear not yet flushed (ClearPastCommitPoint).
constexpr uint32_t kClearedUnflushed = 0x4C43525A;  // "ZRCL"
constexpr std::size_t kPrefixBytes = 12;
constexpr std::size_t kChecksumBytes = 8;
// A cleared journal larger than this is cut to nothing.
constexpr int64_t kKeptBytes = 1 << 20;
constexpr int kOpenTries = 100;
constexpr std::chrono::milliseconds kOpenRetryWait{2};

// Appends to bytes that the journal keeps from one image to the next: a
// commit's image is tens of units, and growing a new one field by field
// cost a one-row commit more than its writes.
class TImageWriter {
public:
    explicit TImageWriter(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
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

private:
    std::vector<uint8_t>& bytes_;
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
    // A count, then that many entries, each read by readEntry.
    template <typename ReadEntry>
    void ForEachEntry(ReadEntry readEntry) {
        const auto count = Get<uint32_t>();
        for (uint32_t n = 0; n < count && whole_; ++n) readEntry();
    }
    // Nothing read past the end; and, when atEnd, every byte read.
    bool Whole(bool atEnd) const { return whole_ && (!atEnd || at_ == count_); }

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

// A number no other commit's image in the file carries: random per
// process, counted up per commit.
uint64_t NewSerial() {
    static std::atomic<uint64_t> next{std::random_device{}() * uint64_t{0x100000000} +
                                      std::random_device{}()};
    return next++;
}

// The image of what undo saved since the journal last took anything, made
// in Image in place of what it held.
void MakeImage(uint64_t serial, const TCommitUndo& undo, const std::string& superJournal,
               std::vector<uint8_t>& image) {
    image.clear();
    TImageWriter out(image);
    // The prefix's length is known once the body is written.
    out.Put<uint32_t>(kMagic);
    out.Put<int64_t>(0);
    out.Put<uint64_t>(serial);
    out.PutBytes(reinterpret_cast<const uint8_t*>(superJournal.data()), superJournal.size());
    out.Put<uint32_t>(
        static_cast<uint32_t>(std::ranges::count_if(undo.Files(), &TCommitUndo::TSavedFile::HasUnjournaled)));
    for (const TCommitUndo::TSavedFile& file : undo.Files()) {
        if (!file.HasUnjournaled()) continue;
        out.Put<uint8_t>(file.Kind);
        out.Put<int64_t>(file.Size);
        // The header area goes with the file's first image only, or again whole once it grew.
        out.PutBytes(file.HeaderArea.data(), file.HeaderJournaled ? 0 : file.HeaderArea.size());
        out.Put<uint32_t>(static_cast<uint32_t>(file.UnjournaledUnits.size()));
        for (const int64_t offset : file.UnjournaledUnits) {
            const std::vector<uint8_t>& bytes = file.Units.at(offset);
            out.Put<int64_t>(offset);
            out.PutBytes(bytes.data(), bytes.size());
        }
    }
    const std::optional<TCommitProof>& proof = undo.Proof();
    out.Put<uint8_t>(proof ? 1 : 0);
    if (proof) {
        out.Put<int64_t>(proof->Size);
        out.Put<int32_t>(proof->UnitSize);
        out.PutBytes(proof->Header.data(), proof->Header.size());
        out.Put<uint32_t>(static_cast<uint32_t>(proof->Units.size()));
        for (const auto& [offset, checksum] : proof->Units) {
            out.Put<int64_t>(offset);
            out.Put<uint64_t>(checksum);
        }
    }
    const std::span<const uint8_t> body(image.data() + kPrefixBytes, image.size() - kPrefixBytes);
    rtl::StoreLE<int64_t>(image.data() + sizeof(uint32_t), static_cast<int64_t>(body.size()));
    const uint64_t checksum = ContentChecksum(body);
    out.Put<uint64_t>(checksum);
}

// One image read back; its files name no file yet.
struct TImage {
    uint64_t Serial = 0;
    std::string SuperJournal;
    std::vector<TCommitUndo::TSavedFile> Files;
    std::optional<TCommitProof> Proof;
    std::size_t End = 0;  // where the next image would start
};

std::optional<TImage> ParseImage(const std::vector<uint8_t>& bytes, std::size_t at) {
    if (bytes.size() - at < kPrefixBytes + kChecksumBytes ||
        rtl::LoadLE<uint32_t>(bytes.data() + at) != kMagic)
        return std::nullopt;
    const auto length = rtl::LoadLE<int64_t>(bytes.data() + at + 4);
    if (length < 0 || static_cast<uint64_t>(length) > bytes.size() - at - kPrefixBytes - kChecksumBytes)
        return std::nullopt;
    const uint8_t* body = bytes.data() + at + kPrefixBytes;
    const auto count = static_cast<std::size_t>(length);
    if (rtl::LoadLE<uint64_t>(body + count) != ContentChecksum({body, count})) return std::nullopt;
    TImageReader reader(body, count);
    TImage image;
    image.Serial = reader.Get<uint64_t>();
    const std::vector<uint8_t> super = reader.GetBytes();
    image.SuperJournal.assign(super.begin(), super.end());
    const auto files = reader.Get<uint32_t>();
    for (uint32_t n = 0; n < files && reader.Whole(false); ++n) {
        TCommitUndo::TSavedFile file{};
        file.Kind = reader.Get<uint8_t>();
        file.Size = reader.Get<int64_t>();
        file.HeaderArea = reader.GetBytes();
        reader.ForEachEntry([&] {
            const auto offset = reader.Get<int64_t>();
            file.Units.emplace(offset, reader.GetBytes());
        });
        image.Files.push_back(std::move(file));
    }
    if (reader.Get<uint8_t>() != 0) {
        TCommitProof& proof = image.Proof.emplace();
        proof.Size = reader.Get<int64_t>();
        proof.UnitSize = reader.Get<int32_t>();
        proof.Header = reader.GetBytes();
        reader.ForEachEntry([&] {
            const auto offset = reader.Get<int64_t>();
            proof.Units.emplace(offset, reader.Get<uint64_t>());
        });
    }
    if (!reader.Whole(true)) return std::nullopt;
    image.End = at + kPrefixBytes + count + kChecksumBytes;
    return image;
}

// The commit a journal's bytes hold: its whole images, in order, up to the
// first torn one or one of another commit. None when even the first is torn.
std::vector<TImage> CommitImages(const std::vector<uint8_t>& bytes) {
    std::vector<TImage> images;
    for (std::optional<TImage> next = ParseImage(bytes, 0);
         next && (images.empty() || next->Serial == images.front().Serial);
         next = ParseImage(bytes, images.back().End))
        images.push_back(std::move(*next));
    return images;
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

TCommitJournal::TCommitJournal(const std::string& folder, const std::string& table, bool inMemory,
                               bool readOnly)
    : folder_(folder), table_(table) {
    file_.Name = NameOf(folder, table);
    file_.InMemory = inMemory;
    file_.ReadOnly = readOnly;
}

rtl::ShortString TCommitJournal::NameOf(const std::string& folder, const std::string& table) {
    return folder + table + kExtension;
}

bool TCommitJournal::Open(bool create) {
    if (file_.IsOpen) return true;
    if (!file_.Exists()) {
        if (!create) return false;
        try {
            file_.CreateNewFile();
        } catch (const EZELTRAEngineError& error) {
            // Made by another process meanwhile.
            if (error.ErrorCode != ZELTRA_OSEACCES) throw;
        }
        // A new file is held by its maker alone: opened again, it is shared
        // with the other processes that write the table.
        file_.CloseFile();
    }
    const bool readOnly = file_.ReadOnly;
    OpenShared();
    // Opened for reading only, as a file this process may not write is: a
    // journal it writes must refuse the commit, before any table write.
    if (file_.ReadOnly && !readOnly) {
        file_.CloseFile();
        file_.ReadOnly = false;
        GetDataEngine().RaiseError(ZELTRA_OSEACCES, {.TableName = file_.Name});
    }
    return true;
}

void TCommitJournal::OpenShared() {
    // Another process that has just made the file holds it alone until it
    // opens it again shared: a moment, not a refusal.
    for (int tries = 1;; ++tries) {
        try {
            file_.OpenFile();
            return;
        } catch (const EZELTRAEngineError& error) {
            if (error.ErrorCode != ZELTRA_OSEACCES || tries == kOpenTries) throw;
        }
        std::this_thread::sleep_for(kOpenRetryWait);
    }
}

void TCommitJournal::OpenForTable() {
    try {
        Open(!file_.ReadOnly);
    } catch (const std::exception&) {
    }
}

uint32_t TCommitJournal::ReadMark(uint64_t writeHold) {
    if (writeHold != 0 && writeHold == readHold_) return readMark_;
    uint8_t mark[4];
    readHold_ = 0;
    readMark_ = file_.ReadAt(0, mark, sizeof mark) == sizeof mark ? rtl::LoadLE<uint32_t>(mark) : 0;
    readHold_ = writeHold;
    return readMark_;
}

bool TCommitJournal::HoldsCommit(uint64_t writeHold) {
    return Open(false) && ReadMark(writeHold) == kMagic;
}

bool TCommitJournal::StillHoldsOwnCommit() {
    if (!wrote_) return false;
    uint8_t prefix[kPrefixBytes + sizeof(uint64_t)];
    if (file_.ReadAt(0, prefix, sizeof prefix) == sizeof prefix && rtl::LoadLE<uint32_t>(prefix) == kMagic &&
        rtl::LoadLE<uint64_t>(prefix + kPrefixBytes) == serial_)
        return true;
    end_ = 0;
    wrote_ = false;
    return false;
}

void TCommitJournal::Write(TCommitUndo& undo, const std::string& superJournal, bool flush,
                           uint64_t writeHold) {
    Open(true);
    if (end_ == 0) serial_ = NewSerial();
    // A commit before, whose clear is not yet on the disk, is gone once this
    // image is: before this commit's writes that would contradict its
    // proof, either this image is flushed or that clear is.
    if (end_ == 0 && !flush) FlushClear(writeHold);
    readHold_ = 0;
    // The images before hold the rest; with nothing new, only the flush may be due.
    if (end_ == 0 || undo.HasUnjournaled()) {
        MakeImage(serial_, undo, superJournal, image_);
        // Noted before the write: one that fails part-way leaves bytes the clear must take back.
        wrote_ = true;
        WriteInPieces(file_, end_, image_);
        if (flush) Flush();
        // Only a whole image counts: a later attempt writes over one that failed.
        end_ += static_cast<int64_t>(image_.size());
        // The room of a large write's image goes back; a one-row commit's stays for the next.
        if (image_.capacity() > kKeptBytes) image_ = {};
        undo.Journaled();
        return;
    }
    if (flush) Flush();
}

std::optional<TJournalContent> TCommitJournal::Read(const std::vector<TEngineFile*>& filesByKind,
                                                    std::optional<uint8_t> remadeKind) {
    if (!Open(false)) return std::nullopt;
    std::vector<TImage> images = CommitImages(ReadAllOf(file_));
    if (images.empty()) return std::nullopt;
    // The last image tells the commit's end: a super journal named there.
    TJournalContent content{.SuperJournal = std::move(images.back().SuperJournal), .Undo = {}};
    for (TImage& image : images) {
        for (TCommitUndo::TSavedFile& file : image.Files) {
            if (file.Kind == remadeKind) continue;
            // A kind the table no longer has (its BLOB file is not open) cannot be put back.
            if (file.Kind >= filesByKind.size() || filesByKind[file.Kind] == nullptr) return std::nullopt;
            file.File = filesByKind[file.Kind];
            content.Undo.Add(std::move(file));
        }
    }
    // Only the last image tells what the commit's last attempt wrote.
    content.Undo.SetProof(std::move(images.back().Proof));
    return content;
}

void TCommitJournal::Clear(bool flush) {
    ClearWith(0, flush);
}

void TCommitJournal::ClearPastCommitPoint() {
    ClearWith(kClearedUnflushed, false);
}

void TCommitJournal::ClearWith(uint32_t mark, bool flush) {
    if (!Open(false)) return;
    readHold_ = 0;
    // A large journal gives its space back; a small one stays as it is, so
    // that the next commit's write changes no more than its bytes.
    if (file_.GetSize() > kKeptBytes) {
        file_.Truncate(0);
        // A cut carries no mark: one that was to leave a mark is flushed.
        flush = flush || mark != 0;
    } else {
        uint8_t cleared[4];
        rtl::StoreLE<uint32_t>(cleared, mark);
        file_.WriteAt(0, cleared, sizeof cleared);
    }
    if (flush) Flush();
    unprovenClear_ = !flush && mark == 0;
    end_ = 0;
    wrote_ = false;
}

void TCommitJournal::FlushClear(uint64_t writeHold) {
    if (file_.IsOpen && ReadMark(writeHold) == kClearedUnflushed) Flush();
}

void TCommitJournal::FlushUnprovenClear() {
    if (unprovenClear_ && file_.IsOpen) Flush();
}

void TCommitJournal::Flush() {
    file_.FlushFile();
    unprovenClear_ = false;
}

void TCommitJournal::DeleteIfCleared(bool tableStays) {
    try {
        if (HoldsCommit()) return;
        if (tableStays && !TSuperJournal::RemoveUnusedListing(folder_, table_, file_.InMemory)) return;
        file_.CloseFile();
        if (file_.Exists()) file_.DeleteFile();
    } catch (const std::exception&) {
        // Open elsewhere, or the disk refuses: it stays, and holds no commit
        // or one that the next open puts back.
    }
    file_.CloseFile();
}

std::optional<std::string> TCommitJournal::SuperJournalOf(const rtl::ShortString& name, bool inMemory) {
    if (!GetDataEngine().FileExists(name, inMemory)) return std::nullopt;
    std::vector<TImage> images = CommitImages(ReadWholeFile(name, inMemory));
    if (images.empty() || images.back().SuperJournal.empty()) return std::nullopt;
    return std::move(images.back().SuperJournal);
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

void TSuperJournal::Write(const std::vector<std::string>& tables, bool flush) const {
    std::vector<uint8_t> list;
    for (const std::string& table : tables) {
        const std::string journal = table + TCommitJournal::kExtension;
        list.insert(list.end(), journal.begin(), journal.end());
        list.push_back('\n');
    }
    WriteWholeFile(folder_ + name_, inMemory_, list, flush);
}

std::vector<std::string> TSuperJournal::ListedTables() const {
    std::vector<std::string> tables;
    std::string journal;
    for (const uint8_t byte : ReadWholeFile(folder_ + name_, inMemory_)) {
        if (byte != '\n') {
            journal.push_back(static_cast<char>(byte));
            continue;
        }
        // A list written with the folder its writer reached the journal by
        // names the same file: only its name holds for every process.
        tables.push_back(RemoveFileExt(ExtractFileName(journal), TCommitJournal::kExtension).str());
        journal.clear();
    }
    return tables;
}

bool TSuperJournal::DoneWith(const std::string& table) const {
    TDataEngine& engine = GetDataEngine();
    const auto there = [&](const std::string& name) { return engine.FileExists(name, inMemory_); };
    const auto holdsThis = [&](const std::string& journal) {
        return TCommitJournal::SuperJournalOf(journal, inMemory_) == name_;
    };
    const std::string journal = TCommitJournal::NameOf(folder_, table).str();
    const std::string journalAside = journal + std::string(kAsideSuffix);
    const std::string dataFile = folder_ + table + engine.TableDataExtension.str();
    // A restore sets the journal aside with the files it replaces: while
    // they are aside, the table's data file missing, that journal is the
    // table's and the commit in it goes back with them. Once the restored
    // data file stands, the files it was written for are gone.
    if (there(dataFile)) {
        if (there(journal)) return !holdsThis(journal);
        // A journal goes with its table's files (a drop, a move) only once it
        // holds no commit. Beside its table, a journal out of reach may yet
        // hold the commit, which is put back only while this file is there.
        return there(journalAside);
    }
    if (there(journalAside)) return !holdsThis(journalAside);
    if (there(journal)) return !holdsThis(journal);
    // A table gone, not even aside, has nothing left to put back.
    return !there(dataFile + std::string(kAsideSuffix));
}

void TSuperJournal::RemoveWhenUnused() const {
    if (!Exists()) return;
    const std::vector<std::string> tables = ListedTables();
    if (std::ranges::all_of(tables, [&](const std::string& table) { return DoneWith(table); })) Remove();
}

void TSuperJournal::Remove() const {
    RemoveFile(folder_ + name_, inMemory_);
}

bool TSuperJournal::RemoveUnusedListing(const std::string& folder, const std::string& table, bool inMemory) {
    std::vector<std::string> names;
    GetDataEngine().ListFiles(inMemory, folder + "*" + TCommitJournal::kSuperExtension, names, true);
    bool anyLeft = false;
    for (const std::string& name : names) {
        const TSuperJournal super(folder, name, inMemory);
        try {
            const std::vector<std::string> tables = super.ListedTables();
            if (std::ranges::none_of(
                    tables, [&](const std::string& listed) { return rtl::AnsiSameText(listed, table); }))
                continue;
            super.RemoveWhenUnused();
        } catch (const EZELTRAEngineError&) {
            // Gone meanwhile, or unreadable: then it may list the table.
        }
        anyLeft = anyLeft || super.Exists();
    }
    return !anyLeft;
}

}  // namespace zeltra
