#include "engine/storage/tables/commit_undo.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <vector>

#include "engine/foundation/files/buffered_file.h"
#include "engine/foundation/files/engine_file.h"

namespace zeltra {
namespace {

// Units read in one call at most, so that a run's copy stays small.
constexpr std::size_t kMaxUnitsPerRead = 256;

std::vector<uint8_t> ReadRange(TEngineFile& file, int64_t offset, int64_t length) {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(length));
    const int32_t read = file.ReadAt(offset, bytes.data(), static_cast<int32_t>(length));
    bytes.resize(static_cast<std::size_t>(read));
    return bytes;
}

void WriteRange(TEngineFile& file, int64_t offset, const std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) file.WriteAt(offset, bytes.data(), static_cast<int32_t>(bytes.size()));
}

}  // namespace

TCommitUndo::TSavedFile& TCommitUndo::SavedFile(TEngineFile& file, uint8_t kind, int64_t headerBytes,
                                                std::span<const uint8_t> headerOnDisk) {
    auto found = std::find_if(files_.begin(), files_.end(),
                              [&](const TSavedFile& saved) { return saved.File == &file; });
    if (found == files_.end()) {
        const int64_t size = file.GetSize();
        const auto known = static_cast<std::size_t>(
            std::min({static_cast<int64_t>(headerOnDisk.size()), headerBytes, size}));
        files_.push_back(TSavedFile{.File = &file,
                                    .Kind = kind,
                                    .Size = size,
                                    .HeaderArea = {headerOnDisk.begin(), headerOnDisk.begin() + known}});
        found = std::prev(files_.end());
    }
    // The rest of the area from the file: on a first save, what memory does
    // not hold; after it, definitions that changed since, which nothing of
    // the commit has written yet, as they go with the commit's last writes.
    const auto held = static_cast<int64_t>(found->HeaderArea.size());
    const int64_t wanted = std::min(headerBytes, found->Size);
    if (held < wanted) {
        const std::vector<uint8_t> rest = ReadRange(file, held, wanted - held);
        found->HeaderArea.insert(found->HeaderArea.end(), rest.begin(), rest.end());
        found->HeaderJournaled = false;
    }
    return *found;
}

void TCommitUndo::Save(TBufferedFile& units, TEngineFile& file, uint8_t kind, int64_t headerBytes,
                       std::span<const uint8_t> headerOnDisk) {
    TSavedFile& saved = SavedFile(file, kind, headerBytes, headerOnDisk);
    const int64_t unitSize = units.GetUnitSize();
    const auto keep = [&](int64_t offset, std::span<const uint8_t> bytes) {
        saved.Units.emplace(offset, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        saved.UnjournaledUnits.push_back(offset);
    };
    // What the cache knows the disk holds is taken from memory; the rest is read.
    std::vector<int64_t> offsets;
    for (const int32_t unitNo : units.ModifiedUnits()) {
        const int64_t offset = units.GetDataOffset() + (unitNo - 1) * unitSize;
        if (offset >= saved.Size || saved.Units.contains(offset)) continue;
        const std::span<const uint8_t> known = units.KnownDiskImage(unitNo);
        if (known.empty())
            offsets.push_back(offset);
        else
            keep(offset, known.first(static_cast<std::size_t>(std::min(unitSize, saved.Size - offset))));
    }
    std::sort(offsets.begin(), offsets.end());
    // Neighbouring units come in one read: rows that reuse freed slots lie side by side.
    for (std::size_t first = 0; first < offsets.size();) {
        std::size_t end = first + 1;
        while (end < offsets.size() && offsets[end] == offsets[end - 1] + unitSize &&
               end - first < kMaxUnitsPerRead)
            ++end;
        const int64_t start = offsets[first];
        const std::vector<uint8_t> run =
            ReadRange(file, start, std::min(offsets[end - 1] + unitSize, saved.Size) - start);
        for (std::size_t n = first; n < end; ++n) {
            const auto from = std::min(static_cast<std::size_t>(offsets[n] - start), run.size());
            const std::size_t to = std::min(from + static_cast<std::size_t>(unitSize), run.size());
            keep(offsets[n], std::span(run).subspan(from, to - from));
        }
        first = end;
    }
}

void TCommitUndo::NoteSpilled(uint8_t kind) {
    for (TSavedFile& saved : files_)
        if (saved.Kind == kind) saved.Spilled = true;
}

bool TCommitUndo::Spilled(uint8_t kind) const {
    return std::ranges::any_of(files_,
                               [&](const TSavedFile& saved) { return saved.Kind == kind && saved.Spilled; });
}

void TCommitUndo::Add(TSavedFile saved) {
    const auto found = std::find_if(files_.begin(), files_.end(),
                                    [&](const TSavedFile& held) { return held.Kind == saved.Kind; });
    if (found == files_.end()) {
        files_.push_back(std::move(saved));
        return;
    }
    for (auto& [offset, bytes] : saved.Units) found->Units.emplace(offset, std::move(bytes));
    // A later image holds more of the header area when definitions changed.
    if (saved.HeaderArea.size() > found->HeaderArea.size())
        found->HeaderArea.insert(
            found->HeaderArea.end(),
            saved.HeaderArea.begin() + static_cast<std::ptrdiff_t>(found->HeaderArea.size()),
            saved.HeaderArea.end());
}

bool TCommitUndo::HasUnjournaled() const {
    return proofUnjournaled_ || std::ranges::any_of(files_, &TSavedFile::HasUnjournaled);
}

void TCommitUndo::Journaled() {
    for (TSavedFile& saved : files_) {
        saved.HeaderJournaled = true;
        saved.UnjournaledUnits.clear();
    }
    proofUnjournaled_ = false;
}

void TCommitUndo::SetProof(std::optional<TCommitProof> proof) {
    // Dropping none changes nothing the journal holds.
    proofUnjournaled_ = proofUnjournaled_ || proof || proof_;
    proof_ = std::move(proof);
}

void TCommitUndo::Restore() {
    for (TSavedFile& saved : files_) {
        for (const auto& [offset, bytes] : saved.Units) WriteRange(*saved.File, offset, bytes);
        saved.File->FlushFile();
    }
    // The headers last, as a commit writes them: a crash before leaves the
    // units of before under the headers of the commit, which repair mends.
    for (TSavedFile& saved : files_) {
        WriteRange(*saved.File, 0, saved.HeaderArea);
        if (saved.File->GetSize() > saved.Size) saved.File->Truncate(saved.Size);
        saved.File->FlushFile();
    }
}

}  // namespace zeltra
