/*
 * Builds B-trees over an in-memory table whose records are plain byte vectors, and checks a
 * finished tree page by page. Key fields are added first, since they fix the record's layout; then
 * comes the index file, then a cursor, which takes the record size as it stands and loads the
 * index. NewTree follows that order. Keys come from records through the cursor, so inserting and
 * checking use the same key layout. CheckTree reads pages through the index file's buffers and
 * gathers the leaf keys, and KeysDigest reduces those to one number that two processes can
 * compare.
 */
#include "storage/support/btree_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <sstream>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/storage/files/index_page_pin.h"
#include "platform/rtl/endian.h"

namespace zeltra::fixtures {

constexpr int32_t kRecordHeaderSize = 25;
constexpr int32_t kRecordIDOffset = 5;

TTreeTable::TTreeTable() {
    recordID_.SetFieldType(fieldtype::Integer);
    CalcFieldStorageSize(recordID_);
    // As a data file's: RecordID has no NULL flag, so its value starts at its offset.
    recordID_.SetOffset(kRecordIDOffset);
}

// Adds a field at the end of the record: a NULL flag byte, then the value. If the record is 25
// bytes long so far, a 4-byte Integer has its flag at 25 and its value at 26 to 29, and the next
// field starts at 30. The storage size must be calculated first, because both the key size and the
// new record size depend on it.
int16_t TTreeTable::AddKeyField(const std::string& name, uint8_t fieldType, uint16_t declaredSize) {
    TFieldDefinition def;
    def.SetFieldType(fieldType);
    def.SetDeclaredSize(declaredSize);
    CalcFieldStorageSize(def);
    const int16_t fieldNo = AddField(name, fieldType, FieldKeySize(def));
    def.SetOffset(static_cast<uint16_t>(recordSize_));
    defs_[fieldNo] = def;
    offsets_[fieldNo] = recordSize_;
    recordSize_ += 1 + def.StorageSize();
    return fieldNo;
}

const TFieldDefinition* TTreeTable::FieldDef(int16_t fieldNo) const {
    if (fieldNo == kRecordIDFieldNo) return &recordID_;
    auto found = defs_.find(fieldNo);
    return found == defs_.end() ? nullptr : &found->second;
}

int32_t TTreeTable::FieldOffset(int16_t fieldNo) const {
    // Callers read the value one byte after the offset returned. RecordID has no flag, so 4 is
    // returned to make them land on byte 5.
    return fieldNo == kRecordIDFieldNo ? kRecordIDOffset - 1 : offsets_.at(fieldNo);
}

// Values go to fields 1, 2 and so on in order. An empty optional still uses up its number and
// leaves flag and value zero; a value too long for its field is cut, a shorter one is padded with
// zeros. More values than fields throws std::out_of_range.
Bytes TTreeTable::MakeRecord(int32_t recordID, const std::vector<std::optional<Bytes>>& values) const {
    Bytes record(static_cast<std::size_t>(recordSize_), 0);
    rtl::StoreLE<int32_t>(&record[kRecordIDOffset], recordID);
    int16_t fieldNo = 0;
    for (const auto& value : values) {
        const int32_t at = offsets_.at(++fieldNo);
        if (!value) continue;
        record[static_cast<std::size_t>(at)] = 1;
        std::memcpy(&record[static_cast<std::size_t>(at + 1)], value->data(),
                    std::min<std::size_t>(value->size(), defs_.at(fieldNo).StorageSize()));
    }
    return record;
}

bool TTreeTable::ReadRecord(IBufferedFileCursor& cursor, int32_t recordNo, bool, std::span<uint8_t> dest) {
    // A change by others means the caller's place in the index may be out of date, so nothing is
    // copied and false is returned.
    if (cursor.ReadLockTable()) return false;
    const Bytes& record = Records.at(recordNo);
    const std::size_t size = std::min(dest.size(), record.size());
    std::memcpy(dest.data(), record.data(), size);
    std::fill(dest.begin() + static_cast<std::ptrdiff_t>(size), dest.end(), uint8_t{0});
    return true;
}

// Visits one record per call, whatever the maximum asked for, and returns its number as the last
// one visited; 0 says that the table was changed by others.
int32_t TTreeTable::VisitRecords(IBufferedFileCursor& cursor, int32_t first, int32_t /*maxCount*/,
                                 TRecordVisitor visit) {
    if (cursor.ReadLockTable()) return 0;
    visit(first, Records.at(first));  // nothing is cached here to keep
    return first;
}

TTreeCursor::TTreeCursor(TTreeTable& table) : table_(table) {
    AttachTable(table, table.RecordSize());
}

bool TTreeCursor::ReadLockTable() {
    ++ChangeChecks;
    // A test sets ChangedByOthers to play another process's write; ReadRecord and VisitRecords
    // then give up.
    return ChangedByOthers;
}

void TTreeCursor::GetTableFieldValue(int16_t fieldNo, const uint8_t* record, bool& isNull,
                                     uint8_t* dest) const {
    ++FieldValueCopies;
    const int32_t at = table_.FieldOffset(fieldNo);
    // For RecordID the byte at this offset belongs to the word before it and is no flag, so it
    // must not be tested.
    isNull = fieldNo != kRecordIDFieldNo && record[at] == 0;
    std::memcpy(dest, record + at + 1, table_.FieldDef(fieldNo)->StorageSize());
}

void TTreeCursor::FlushIndexFile() {
    TIndexFile& file = *table_.File;
    file.WriteIndexDescs(false);
    file.FlushBuffers(false);
    file.WriteHeader(false);
}

void TTreeCursor::CopyIndexFileTo() {
    // The copy is made from the file on disk, so changes still held in buffers have to be written
    // first.
    FlushIndexFile();
    const std::string path(table_.File->EngineFile().Name);
    std::filesystem::copy_file(path, path + ".ibk", std::filesystem::copy_options::overwrite_existing);
}

// Puts the copy made by CopyIndexFileTo back, or with skipRestore only deletes it. Cached pages
// are dropped first, as they would no longer match the file. The header and descriptors in memory
// are left alone; DiscardBuffers can reread those.
void TTreeCursor::RestoreIndexBackup(bool skipRestore) {
    const std::string path(table_.File->EngineFile().Name);
    if (!skipRestore) {
        table_.File->FreeAllBuffers();
        std::filesystem::copy_file(path + ".ibk", path, std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::remove(path + ".ibk");
}

void TTreeCursor::DiscardBuffers(bool rereadHeaders, bool rereadIndexDescs) {
    table_.File->FreeAllBuffers();
    if (rereadHeaders) table_.File->ReadHeader();
    if (rereadIndexDescs) table_.File->ReadIndexDescs();
}

void TTreeCursor::PurgeRecord(int32_t recordNo, std::span<const uint8_t>) {
    // MakeRecord leaves this status byte 0. The record's bytes stay in Records, so a test can
    // still look at them.
    table_.Records.at(recordNo)[0] = 1;  // deleted
    --table_.ActiveRecords;
}

Bytes TTreeCursor::KeyOf(const Bytes& record) const {
    Bytes key(static_cast<std::size_t>(GetKeyLength()));
    BuildKey(record.data(), key.data());
    return key;
}

// ---- Kinds of tree ----------------------------------------------------------------

std::string TTreeKind::Text() const {
    std::ostringstream out;
    // Seven words in this order: FromText reads them back, and the tree walker program takes
    // exactly seven before the path. Compression is widened to int because a uint8_t would be
    // written as a character.
    out << Unique << ' ' << int{Compression} << ' ' << NameDescending << ' ' << NumberDescending << ' '
        << Locale << ' ' << PageSize << ' ' << NameSize;
    return out.str();
}

TTreeKind TTreeKind::FromText(const std::string& text) {
    std::istringstream in(text);
    TTreeKind kind;
    int compression = 0;
    in >> kind.Unique >> compression >> kind.NameDescending >> kind.NumberDescending >> kind.Locale >>
        kind.PageSize >> kind.NameSize;
    kind.Compression = static_cast<uint8_t>(compression);
    return kind;
}

// The fields are added whether the file is created or opened, because the table has no other
// source for its record layout. An opened file brings its own index descriptors, so uniqueness,
// compression and directions in kind matter only when creating.
void MakeTreeTable(TTreeTable& table, const TTreeKind& kind, const std::string& path, bool create) {
    table.PageSize = kind.PageSize;
    table.Locale = kind.Locale;
    const int16_t name = table.AddKeyField("Name", fieldtype::String, kind.NameSize);
    const int16_t number = table.AddKeyField("Number", fieldtype::Integer);
    table.File = std::make_unique<TIndexFile>(table);
    table.File->EngineFile().Name = path;
    if (!create) {
        table.File->OpenFile();
        return;
    }
    TIndexDescriptor desc = MakeIndexDesc(table, "ByName", {name, number}, kind.Unique, kind.Compression);
    desc.SetFieldDescending(1, kind.NameDescending);
    desc.SetFieldDescending(2, kind.NumberDescending);
    desc.SetDescending(kind.NameDescending || kind.NumberDescending);
    CreateIndexFile(*table.File, {desc}, DefaultTextIndexDesc());
}

std::unique_ptr<TTreeCursor> NewTree(TTreeTable& table, const TTreeKind& kind, const std::string& path) {
    // Startup is skipped if a test or an earlier tree has already started the engine.
    if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    MakeTreeTable(table, kind, path, true);
    auto cursor = std::make_unique<TTreeCursor>(table);
    cursor->LoadIndexInfo(1);
    return cursor;
}

// ---- The tree check ------------------------------------------------------------------

namespace {

// Walks the tree depth first from the root, so leaf keys and the pages of each level are gathered
// from left to right. The links between pages and the key order are checked afterwards from those
// lists. Run moves the result out, so an object serves for one walk.
class TTreeWalk {
public:
    TTreeWalk(TTreeCursor& cursor, TIndexFile& file) : cursor_(cursor), file_(file) {}

    TTreeCheck Run() {
        const int32_t root = cursor_.GetIndexRoot();
        // A root of 0 is an empty tree: no error, no keys and depth 0.
        if (root != 0) {
            const int64_t total = Walk(root, 1, nullptr);
            if (check_.Error.empty() && total != static_cast<int64_t>(check_.Keys.size()))
                Fail("total", root);
            CheckLevels();
            CheckOrder();
        }
        return std::move(check_);
    }

private:
    void Fail(const std::string& what, int32_t pageNo) {
        // Only the first failure is kept. Later checks may run on lists that a failed walk left
        // incomplete, and what they find must not hide the cause.
        if (check_.Error.empty()) check_.Error = what + " at page " + std::to_string(pageNo);
    }

    // The keys below the page; -1 after a failure.
    int64_t Walk(int32_t pageNo, int32_t depth, const uint8_t* separator) {
        // Tested before the page is read, so child pointers that form a loop end in an error and
        // not in endless recursion.
        if (depth > kMaxTreeLevels) {
            Fail("depth", pageNo);
            return -1;
        }
        TPagePin page(file_);
        TBuffer* buffer = nullptr;
        file_.GetBuffer(nullptr, cursor_.ActiveIndex(), pageNo, false, TReadDirection::None, buffer);
        // The pin holds the page until this call returns. The page is read again after each
        // child's walk, so one page per level stays pinned on the way down.
        page.Reset(static_cast<TPage*>(buffer));
        ++check_.Pages;
        const int32_t count = page->GetKeyCount();
        const bool root = depth == 1;
        const uint8_t type = page->GetPageType();
        const bool typeOk = page->IsLeaf() ? type == (root ? pagetype::RootLeaf : pagetype::Leaf)
                                           : type == (root ? pagetype::RootWithChildren : pagetype::Internal);
        if (!typeOk) Fail("type " + std::to_string(type), pageNo);
        if (count == 0) Fail("empty page", pageNo);
        if (page->IsFull()) Fail("over-full page", pageNo);
        // Stops before any entry is read, since an empty page has no entry 1 to compare with the
        // separator.
        if (!check_.Error.empty()) return -1;
        const int32_t length = cursor_.GetKeyLength();
        // An inner entry must carry exactly the first key of the page below it; the root has no
        // separator to match.
        if (separator != nullptr && std::memcmp(separator, page->GetEntryKey(1), length) != 0)
            Fail("separator", pageNo);
        if (levels_.size() < static_cast<std::size_t>(depth)) levels_.resize(static_cast<std::size_t>(depth));
        levels_[static_cast<std::size_t>(depth - 1)].push_back(
            {pageNo, page->GetPriorPage(), page->GetNextPage()});
        if (page->IsLeaf()) {
            // The first leaf reached sets the depth, and every later one must lie at the same
            // depth.
            if (check_.Depth != 0 && check_.Depth != depth) Fail("leaf depth", pageNo);
            check_.Depth = depth;
            ++check_.LeafPages;
            for (int32_t entry = 1; entry <= count; ++entry) {
                const uint8_t* key = page->GetEntryKey(entry);
                check_.Keys.push_back({Bytes(key, key + length), page->GetEntryPointer(entry)});
            }
            return count;
        }
        int64_t total = 0;
        for (int32_t entry = 1; entry <= count && check_.Error.empty(); ++entry) {
            const Bytes key(page->GetEntryKey(entry), page->GetEntryKey(entry) + length);
            const int64_t below = Walk(page->GetEntryPointer(entry), depth + 1, key.data());
            if (below < 0) return -1;
            // With two leaves of 3 and 2 keys, the root's entries must say 3 and 2, and the total
            // of 5 must equal the number of keys gathered.
            if (!cursor_.KeyLayout().NoKeyStatistics && page->GetEntryKeyCount(entry) != below)
                Fail("key count of entry " + std::to_string(entry), pageNo);
            total += below;
        }
        return check_.Error.empty() ? total : -1;
    }

    void CheckLevels() {
        for (const auto& level : levels_) {
            for (std::size_t n = 0; n < level.size(); ++n) {
                // For a level with pages 4, 7 and 9, the prior links must be 0, 4 and 7 and the
                // next links 7, 9 and 0.
                const int32_t prior = n == 0 ? 0 : level[n - 1].PageNo;
                const int32_t next = n + 1 == level.size() ? 0 : level[n + 1].PageNo;
                if (level[n].Prior != prior) Fail("prior link", level[n].PageNo);
                if (level[n].Next != next) Fail("next link", level[n].PageNo);
            }
        }
    }

    void CheckOrder() {
        const int32_t length = cursor_.GetKeyLength();
        for (std::size_t n = 1; n < check_.Keys.size(); ++n) {
            // Equal neighbours fail too, so keys must differ even in a tree that is not unique.
            // The page is given as 0 because the gathered keys do not say where they came from.
            if (cursor_.CompareKeys(check_.Keys[n - 1].Key.data(), check_.Keys[n].Key.data(), length) >= 0)
                Fail("leaf order at key " + std::to_string(n + 1), 0);
        }
    }

    struct TLinks {
        int32_t PageNo, Prior, Next;
    };
    TTreeCursor& cursor_;
    TIndexFile& file_;
    TTreeCheck check_;
    std::vector<std::vector<TLinks>> levels_;
};

}  // namespace

TTreeCheck CheckTree(TTreeCursor& cursor, TIndexFile& file) {
    return TTreeWalk(cursor, file).Run();
}

// Record 7 gets the name "K0007" and the number 0. The zeros keep names in the order of their
// numbers up to 9999; "K10000" would sort before "K9999".
Bytes NumberedKey(const TTreeTable& table, const TTreeCursor& cursor, int32_t n) {
    char name[16];
    std::snprintf(name, sizeof name, "K%04d", n);
    return cursor.KeyOf(table.MakeRecord(n, {Bytes(name, name + std::strlen(name)), Bytes(4, 0)}));
}

void FillNumbered(TTreeTable& table, TTreeCursor& cursor, int32_t count) {
    // A stride prime to the count visits every record once, out of order.
    int32_t stride = 7919;
    while (count > 1 && std::gcd(stride, count) != 1) ++stride;
    for (int32_t k = 0; k < count; ++k) {
        // With a count of 10 the records come as 1, 10, 9, 8 and so on. The product is taken in 64
        // bits, as it outgrows 32 bits once k passes about 271,000.
        const int32_t n = static_cast<int32_t>((int64_t{k} * stride) % count) + 1;
        cursor.InsertKey(NumberedKey(table, cursor, n).data(), n);
    }
    // The counts are set, not added to, so the tree should be empty beforehand. Records is not
    // filled; a test that reads rows has to do that itself.
    table.ActiveRecords = table.SlotCount = count;
    cursor.UpdateRangePositions();
}

bool NoPagePinned(TIndexFile& file) {
    for (int32_t pageNo = 1; pageNo <= file.GetUnitCount(); ++pageNo) {
        // A page outside the cache cannot be pinned, and asking for it would only read it in.
        if (!file.IsCached(pageNo)) continue;
        TBuffer* buffer = nullptr;
        file.GetBuffer(nullptr, 1, pageNo, false, TReadDirection::None, buffer);
        // The GetBuffer above accounts for one use; any more means that someone still holds the
        // page.
        const bool pinnedElsewhere = buffer->UseCount() != 1;
        file.ReleaseBuffer(buffer);
        if (pinnedElsewhere) return false;
    }
    return true;
}

// Each byte is mixed in by exclusive or and multiplication, so the order of the keys counts as
// well as their content. Record numbers go in lowest byte first, 258 as 2, 1, 0, 0, which gives
// the same digest whatever the machine's byte order.
uint64_t KeysDigest(const std::vector<TLeafKey>& keys) {
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](uint8_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
    for (const TLeafKey& leaf : keys) {
        for (uint8_t byte : leaf.Key) mix(byte);
        for (int shift = 0; shift < 32; shift += 8) mix(static_cast<uint8_t>(leaf.RecordNo >> shift));
    }
    return hash;
}

}  // namespace zeltra::fixtures
