// Altering a table: the checks, the new definition compared with the
// table's, and the way of reaching it that does the least work. The
// in-place rewrite of names, descriptions and header values is here; the
// index rebuild and the full restructure have files of their own.
#include "engine/cursor/maintenance/table_alter.h"

#include <algorithm>
#include <string>

#include "engine/cursor/maintenance/table_rebuild.h"
#include "engine/cursor/maintenance/target_database.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/locale_string_list.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {
namespace {

// From the least work to the most. The index rebuild ends with the same rewrite of definitions
// that InPlace consists of.
enum class TAlterWork : uint8_t { InPlace, Indexes, Restructure };

// Where the work files go: the in-memory database for an in-memory table,
// the table's own directory when the engine keeps temporary tables there,
// else the session's private directory.
rtl::ShortString WorkDatabaseName(const TDataCursor& cursor) {
    // Asked first, so an in-memory table keeps its work files in memory whatever the engine's
    // setting says.
    if (cursor.Database().IsInMemory()) return "Memory";
    if (GetDataEngine().CreateTempTablesInDatabase) return {};
    return cursor.GetSession().GetPrivateDirectory();
}

// The password a table is encrypted with; none for a table that is not.
rtl::ShortString EffectivePassword(const TTableOptions& options) {
    // A password left in the options of an unencrypted table must not count as a change, nor reach
    // the header.
    return options.Encrypted ? options.Password : rtl::ShortString();
}

// LastAutoIncValue -1, no stop-word list and empty character sets take the table's own.
void ResolveOmittedValues(TDataCursor& cursor, const TTableDesign& current, TTableOptions& options) {
    if (options.LastAutoIncValue == -1) options.LastAutoIncValue = current.Options.LastAutoIncValue;
    // Only an absent list is filled in; a list given without words stays empty and so removes the
    // table's stop words.
    if (!options.TextIndexStopWords) {
        const TLocaleStringList& words = cursor.GetTextIndexStopWords();
        options.TextIndexStopWords.emplace();
        for (int32_t n = 0; n < words.Count(); ++n) options.TextIndexStopWords->push_back(words.Strings(n));
    }
    const TCharSet none{};
    if (options.TextIndexSpaceChars == none) options.TextIndexSpaceChars = cursor.GetTextIndexSpaceChars();
    if (options.TextIndexIncludeChars == none)
        options.TextIndexIncludeChars = cursor.GetTextIndexIncludeChars();
}

}  // namespace

// Dereferences the list unchecked, so ResolveOmittedValues must have run on the options first.
TLocaleStringList StopWordsOf(const TTableOptions& options) {
    TLocaleStringList words;
    words.SetLocaleID(options.LocaleID);
    for (const std::string& word : *options.TextIndexStopWords) words.Add(word);
    return words;
}

bool SameTextSettings(TDataCursor& cursor, const TTableOptions& options) {
    const TLocaleStringList words = StopWordsOf(options);
    return SameLocaleStringLists(options.LocaleID, &cursor.GetTextIndexStopWords(), &words) &&
           options.TextIndexSpaceChars == cursor.GetTextIndexSpaceChars() &&
           options.TextIndexIncludeChars == cursor.GetTextIndexIncludeChars();
}

namespace {

// Picks the cheapest way that still reaches the new definition. Needs resolved options: an omitted
// value would otherwise be compared as if it had been asked for.
TAlterWork Classify(TDataCursor& cursor, const TTableDesign& current, const TTableDesign& next) {
    const TTableOptions& was = current.Options;
    const TTableOptions& will = next.Options;
    bool restructure = was.Encrypted != will.Encrypted || EffectivePassword(was) != EffectivePassword(will) ||
                       was.IndexPageSize != will.IndexPageSize || was.BlobBlockSize != will.BlobBlockSize ||
                       was.LocaleID != will.LocaleID || current.Fields.size() != next.Fields.size();
    // Differing field counts have already set restructure, so the loop never starts and
    // current.Fields[i] stays in range: with 5 fields now and 6 wanted, no field is compared.
    for (std::size_t i = 0; i < next.Fields.size() && !restructure; ++i)
        restructure = TDataCursor::FieldDefinitionChanged(current.Fields[i], next.Fields[i]);
    if (restructure) return TAlterWork::Restructure;
    // Equal index counts are settled here before the loop below reads both lists by the same slot.
    // The full-text index has a slot of its own and is compared apart.
    bool indexes = current.IndexCount != next.IndexCount || !SameTextSettings(cursor, will) ||
                   cursor.IndexDefinitionChanged(current.Indexes[kTextIndexSlot],
                                                 next.Indexes[kTextIndexSlot], next.Fields);
    // The bound is inclusive, as slot 0 is the primary index: a count of 2 compares slots 0, 1 and
    // 2.
    for (int32_t slot = 0; slot <= current.IndexCount && !indexes; ++slot)
        indexes = cursor.IndexDefinitionChanged(current.Indexes[slot], next.Indexes[slot], next.Fields);
    return indexes ? TAlterWork::Indexes : TAlterWork::InPlace;
}

}  // namespace

// Changes the caller's design on the way: sizes are rounded, omitted values filled in and, unless
// the table is restructured, the auto-increment counter is raised to the table's. With the table
// at 500, a design asking for 100 gets 500 and one asking for 900 keeps 900.
void TDataCursor::AlterTable(TTableDesign& design, bool noBackup, bool remoteProgress, bool remoteDataLost) {
    CommitPendingTransaction();
    CheckClosed();
    CheckExclusive();
    CheckWritable();
    // Rounded before the check and the comparison, so that both see the sizes the table would
    // really get.
    RoundTableSizes(design.Options);
    CheckTableDefinition(design, false);
    if (IsRemote()) return RemoteAlterTable(design, noBackup, remoteProgress, remoteDataLost);
    OpenCursor();
    TCloseOnError closeTable{*this};
    TTargetDatabase work(*this, WorkDatabaseName(*this));
    // Taken once the cursor is open and before anything is written; both the omitted values and
    // the choice of work are measured against it.
    const TTableDesign current = DesignOf(*this);
    ResolveOmittedValues(*this, current, design.Options);
    // Holds the design by reference, so the counter raised further down still reaches the index
    // rebuild.
    const TAlteration alteration{*this, work.Database(), design, noBackup};
    const TAlterWork kind = Classify(*this, current, design);
    if (kind == TAlterWork::Restructure) {
        RestructureTable(alteration);
        return;
    }
    // Records keep their auto-increment values: the counter never goes
    // below them, or the next insert could repeat one.
    design.Options.LastAutoIncValue =
        static_cast<int32_t>(std::max(static_cast<uint32_t>(design.Options.LastAutoIncValue),
                                      static_cast<uint32_t>(current.Options.LastAutoIncValue)));
    if (kind == TAlterWork::Indexes) {
        RebuildAlteredIndexes(alteration);
        return;
    }
    // The other two ways close the cursor themselves; this one leaves it open, hence the close
    // that follows.
    RewriteDefinitions(*this, design);
    CloseCursor();
}

// Tells whether stored records must be rewritten for the field. Name and description are left out,
// so a mere rename is done in place. A subtype counts only when a plain field (subtype 0) becomes
// auto-increment; the opposite change does not force a restructure.
bool TDataCursor::FieldDefinitionChanged(const TFieldDefinition& current, const TFieldDefinition& next) {
    const bool becomesAutoInc = next.SubType() == fieldsubtype::AutoInc && current.SubType() == 0;
    return current.FieldNumber() != next.FieldNumber() || current.FieldType() != next.FieldType() ||
           current.StorageSize() != next.StorageSize() || current.DecimalsCopy() != next.DecimalsCopy() ||
           current.Required() != next.Required() || current.CharCase() != next.CharCase() ||
           current.CompressionLevel() != next.CompressionLevel() || becomesAutoInc ||
           !rtl::AnsiSameText(current.DefaultValue().view(), next.DefaultValue().view()) ||
           !rtl::AnsiSameText(current.MinValue().view(), next.MinValue().view()) ||
           !rtl::AnsiSameText(current.MaxValue().view(), next.MaxValue().view());
}

// Tells whether the index must be built anew. Its name is not compared, as RewriteDefinitions can
// change that in place. The fields passed are those of the new definition; the current ones come
// from the cursor.
bool TDataCursor::IndexDefinitionChanged(const TIndexDescriptor& current, const TIndexDescriptor& next,
                                         std::span<const TFieldDefinition> fields) const {
    if (current.KeyLength() != next.KeyLength() || current.KeyFieldCount() != next.KeyFieldCount() ||
        current.CaseInsensitive() != next.CaseInsensitive() || current.Unique() != next.Unique() ||
        current.Compression() != next.Compression() || current.NoKeyStatistics() != next.NoKeyStatistics())
        return true;
    // Key fields count from 1. Both indexes have the same number of them by now, so k is valid for
    // either.
    for (int32_t k = 1; k <= next.KeyFieldCount(); ++k) {
        const int16_t fieldNo = next.KeyFieldNo(k);
        if (current.KeyFieldNo(k) != fieldNo || current.FieldDescending(k) != next.FieldDescending(k))
            return true;
        // Record ID and record hash are no entries of the field lists; looking them up would raise
        // the error below.
        if (fieldNo == kRecordIDFieldNo || fieldNo == kRecordHashFieldNo) continue;
        const TFieldDefinition* nextDef = FindFieldByNumber(fields, fieldNo);
        // A key naming a field the new definition lacks is an error, while one lacking in the
        // current definition merely makes the index changed.
        if (nextDef == nullptr) RaiseTableError(ZELTRA_OUTOFRANGE, std::to_string(fieldNo));
        const TFieldDefinition* currentDef = FindFieldByNumber(fieldDefs_, fieldNo);
        if (currentDef == nullptr || FieldDefinitionChanged(*currentDef, *nextDef)) return true;
    }
    return false;
}

void TDataCursor::SetHeaderInfo(const TTableOptions& options) {
    table_->SetHeaderInfo(HeaderInfoOf(options), EffectivePassword(options));
}

// The lock is taken outside the try, so a failure to get it is not answered with an unlock. An
// exception from the step passes on to the caller once the lock is released.
void UnderWriteLock(TDataTable& table, const std::function<void()>& step) {
    table.WriteLock();
    try {
        step();
    } catch (...) {
        table.WriteUnlock();
        throw;
    }
    table.WriteUnlock();
}

// Expects the index slots to match the design's count already: in place the counts are equal, and
// an index rebuild has added or cleared slots before it calls this. Takes the write lock itself.
void RewriteDefinitions(TDataCursor& cursor, const TTableDesign& design) {
    UnderWriteLock(*cursor.Table(), [&] {
        for (std::size_t i = 0; i < design.Fields.size(); ++i)
            cursor.SetFieldDefInfo(static_cast<int16_t>(i + 1), design.Fields[i]);
        // Covers the primary and secondary indexes; the full-text slot is not touched here.
        for (int32_t slot = 0; slot <= design.IndexCount; ++slot)
            cursor.SetIndexNameAndFields(slot, design.Indexes[slot]);
        cursor.SetHeaderInfo(design.Options);
        // Written before the lock is released, so fields, indexes and header go out as one step
        // under it.
        cursor.Table()->WriteBuffers({});
    });
}

}  // namespace zeltra
