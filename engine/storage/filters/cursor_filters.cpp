// The cursor's side of filters: which index answers a column, how far a tree
// can be answered from indexes, reading and testing records into a bitmap,
// the full-text words of a search, and the cursor's list of filters with
// the combined bitmap of the visible records.
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/expr/evaluate/condition_plan.h"
#include "engine/expr/evaluate/function_evaluation.h"
#include "engine/expr/evaluate/operand_values.h"
#include "engine/expr/expression_inspection.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/files/reached_runs.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/storage/btree/index_descent.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/files/record.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/fulltext/text_index_key.h"
#include "engine/storage/fulltext/text_index_scope.h"
#include "engine/storage/read_unlock_guard.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {

// ---- The active index for a step -------------------------------------------------------

TStorageCursor::TKeyLayoutScope::TKeyLayoutScope(TStorageCursor& cursor, uint8_t indexNo)
    : cursor_(cursor), saved_(cursor.layout_) {
    cursor_.layout_ = &cursor.KeyLayoutOf(indexNo);
    ++cursor_.openLayoutScopes_;
}

TStorageCursor::TKeyLayoutScope::~TKeyLayoutScope() {
    cursor_.layout_ = saved_;
    --cursor_.openLayoutScopes_;
}

uint8_t TStorageCursor::FindIndexForField(int16_t fieldNo, bool caseInsensitive, bool anyCase) const {
    // The same question of the same descriptors and field definitions has the same answer.
    const TFieldIndexQuestion question{.FieldNo = fieldNo,
                                       .CaseInsensitive = caseInsensitive,
                                       .AnyCase = anyCase,
                                       .SecondaryIndexCount = Index().GetSecondaryIndexCount(),
                                       .Stamps = {Index().DescriptorsStamp(), TableFieldDefsStamp()}};
    if (question.Stamps.FieldDefs != 0 && question == lastFieldIndexQuestion_) return lastFieldIndex_;
    lastFieldIndexQuestion_ = question;
    lastFieldIndex_ = FindIndexForFieldIn(question);
    return lastFieldIndex_;
}

uint8_t TStorageCursor::FindIndexForFieldIn(const TFieldIndexQuestion& question) const {
    const int16_t fieldNo = question.FieldNo;
    uint8_t best = kPhysicalOrder;
    int32_t bestLength = 0;
    // Only a text key depends on the index's case option: a date or a number
    // orders alike in either kind of index.
    const TFieldDefinition* def = GetTableFieldDef(fieldNo);
    const bool caseMatters = !question.AnyCase && (def == nullptr || def->FieldType() == fieldtype::String);
    for (int32_t slot = kPrimaryIndexSlot; slot <= question.SecondaryIndexCount; ++slot) {
        const TIndexDescriptor& desc = Index().GetIndexDesc(slot);
        if (desc.KeyFieldCount() == 0 || desc.KeyFieldNo(1) != fieldNo) continue;
        if (caseMatters && desc.CaseInsensitive() != question.CaseInsensitive) continue;
        if (best == kPhysicalOrder || desc.KeyLength() < bestLength) {
            best = static_cast<uint8_t>(slot);
            bestLength = desc.KeyLength();
        }
    }
    return best;
}

bool TStorageCursor::SelectIndexForField(int16_t fieldNo, bool caseInsensitive, bool anyCase) {
    const uint8_t found = FindIndexForField(fieldNo, caseInsensitive, anyCase);
    if (found == kPhysicalOrder) return false;
    LoadIndexInfo(found);
    return true;
}

bool TStorageCursor::IsTextSearchComparison(const TExpToken& node) {
    return node.TokenClass == tokenclass::Binary && node.Operand1 != nullptr &&
           node.Operand1->TokenClass == tokenclass::Function && node.Operand1->Opcode == opcode::TextSearch;
}

const TExpToken* TStorageCursor::ComparedColumn(const TExpToken* operand, bool caseInsensitive) {
    if (operand == nullptr) return nullptr;
    if (operand->TokenClass == tokenclass::Column) return operand;
    const bool caseFunction = operand->TokenClass == tokenclass::Function &&
                              (operand->Opcode == opcode::Upper || operand->Opcode == opcode::Lower);
    if (!caseInsensitive || !caseFunction) return nullptr;
    const TExpToken* inside = operand->GetArgument(0);
    return inside != nullptr && inside->TokenClass == tokenclass::Column ? inside : nullptr;
}

// ---- Optimisation levels --------------------------------------------------------------------

bool TStorageCursor::ValueServes(const TFieldDefinition& def, const TExpToken* value, bool allowNull) const {
    if (value == nullptr || value->TokenClass != tokenclass::Constant || value->RangeClamped) return false;
    if (value->IsNull) return allowNull;
    if (def.FieldType() != fieldtype::String) return value->DataType == def.FieldType();
    // A text longer than the field would be cut in its key and match what it does not equal.
    return value->DataType == fieldtype::String && TextValue(*value).size() < def.StorageSize();
}

bool TStorageCursor::ColumnServed(const TExpToken* operand, bool caseInsensitive,
                                  const TFieldDefinition*& def) const {
    const TExpToken* column = ComparedColumn(operand, caseInsensitive);
    if (column == nullptr || column->FieldNo <= 0) return false;
    def = GetTableFieldDef(column->FieldNo);
    return def != nullptr && FindIndexForField(column->FieldNo, caseInsensitive, false) != kPhysicalOrder;
}

bool TStorageCursor::IsLocalePrefixComparison(int32_t locale, const TExpToken& node) {
    return locale != 0 && node.TokenClass == tokenclass::Compare && node.PartialLength > 0;
}

uint8_t TStorageCursor::GetOptimizeLevel(TExpToken& node) {
    uint8_t level = 0;
    const TFieldDefinition* def = nullptr;
    if (!ExpressionHasColumn(&node)) {
        level = kFilterServed;
    } else if (node.TokenClass == tokenclass::Unary && node.Operand1 != nullptr) {
        level = GetOptimizeLevel(*node.Operand1);
    } else if (node.TokenClass == tokenclass::Binary &&
               (node.Opcode == opcode::And || node.Opcode == opcode::Or)) {
        const uint8_t first = GetOptimizeLevel(*node.Operand1);
        const uint8_t second = GetOptimizeLevel(*node.Operand2);
        level = first == kFilterServed && second == kFilterServed
                    ? kFilterServed
                    : (first || second ? kFilterPartlyServed : 0);
    } else if (IsTextSearchComparison(node)) {
        const TExpToken* search = node.Operand1->GetArgument(0);
        const TExpToken* column = node.Operand1->GetArgument(1);
        const bool served = search != nullptr && search->TokenClass == tokenclass::Constant &&
                            column != nullptr && column->TokenClass == tokenclass::Column &&
                            IsTextIndexedField(column->FieldNo);
        level = served ? kFilterServed : 0;
    } else if (node.TokenClass == tokenclass::Binary || node.TokenClass == tokenclass::Compare) {
        const bool allowNull = node.Opcode == opcode::Equal || node.Opcode == opcode::NotEqual;
        // Only an equal prefix can be confirmed record by record after a locale's range.
        const bool rangeFits = !IsLocalePrefixComparison(GetLocaleID(), node) || node.Opcode == opcode::Equal;
        const bool served = rangeFits && node.Opcode >= opcode::Equal && node.Opcode <= opcode::LessOrEqual &&
                            ColumnServed(node.Operand1, node.CaseInsensitive, def) &&
                            ValueServes(*def, node.Operand2, allowNull);
        level = served ? kFilterServed : 0;
    } else if (node.TokenClass == tokenclass::Extended &&
               (node.Opcode == opcode::InList || node.Opcode == opcode::NotInList ||
                node.Opcode == opcode::Between || node.Opcode == opcode::NotBetween)) {
        const bool list = node.Opcode == opcode::InList || node.Opcode == opcode::NotInList;
        bool served = ColumnServed(node.GetArgument(0), node.CaseInsensitive, def) &&
                      (list || node.ArgumentCount() == 3);
        for (std::size_t n = 1; served && n < node.ArgumentCount(); ++n)
            served = ValueServes(*def, node.GetArgument(n), list);
        level = served ? kFilterServed : 0;
    }
    node.OptimizeLevel = level;
    return level;
}

// ---- Keys of values -----------------------------------------------------------------------------

bool TStorageCursor::BuildConstantKey(const TExpToken* constant, uint8_t* key) const {
    const TFieldDefinition& def = *layout_->Fields[0].Def;
    const bool isNull = constant == nullptr || constant->IsNull;
    // In the room BuildKey keeps: a join builds the key of each outer row's value.
    std::vector<uint8_t>& value = keyFieldValue_;
    value.assign(std::max<std::size_t>(def.StorageSize(), 8), 0);
    if (!isNull) {
        if (def.FieldType() == fieldtype::String) {
            const std::string_view text = TextValue(*constant);
            std::memcpy(value.data(), text.data(), std::min<std::size_t>(text.size(), def.StorageSize() - 1));
        } else {
            const std::span<const uint8_t> bytes = constant->ValueBytes();
            std::memcpy(value.data(), bytes.data(), std::min<std::size_t>(bytes.size(), def.StorageSize()));
        }
    }
    BuildValueKey(def, value.data(), isNull, key);
    return isNull;
}

bool TStorageCursor::TextIndexSearchWords(const ShortString& fieldName, std::string_view search,
                                          std::vector<std::string>& words) {
    TLocaleStringList split;
    SplitTextIntoWords(fieldName, true, false, split, search);
    const TLocaleStringList& stopWords = GetTextIndexStopWords();
    words.clear();
    for (int32_t n = 0; n < split.Count(); ++n) {
        const std::string& word = split.Strings(n);
        if (!word.ends_with('*')) {
            if (!IsStopWord(word)) words.push_back(word);
            continue;
        }
        const std::string_view prefix = std::string_view(word).substr(0, word.size() - 1);
        int32_t at = 0;
        if (stopWords.FindPartial(prefix, at, static_cast<uint32_t>(prefix.size())) || prefix.empty())
            return false;
        words.push_back(word);
    }
    return !words.empty();
}

bool TStorageCursor::ScanTextWords(int16_t fieldNo, std::string_view search, TRecordsBitmap& bitmap) {
    const TFieldDefinition* def = GetTableFieldDef(fieldNo);
    std::vector<std::string> words;
    if (def == nullptr || !TextIndexSearchWords(def->Name(), search, words)) return false;
    TTextIndexScope scope(*this);
    TRecordsBitmap work;
    work.SetSize(bitmap.Size());
    for (std::size_t n = 0; n < words.size(); ++n) {
        TKeyBuffer low{};
        TKeyBuffer high{};
        TextWordRange(fieldNo, words[n], low.data(), high.data());
        ScanKeyRange(low.data(), high.data(), n == 0 ? bitmap : work);
        if (n > 0) bitmap.AndWith(work);
    }
    return true;
}

void TStorageCursor::TextWordRange(int16_t fieldNo, std::string_view word, uint8_t* low,
                                   uint8_t* high) const {
    const bool prefix = word.ends_with('*');
    if (prefix) word.remove_suffix(1);
    word = word.substr(0, kTextWordLength);
    BuildTextIndexKey(GetLocaleID(), fieldNo, word, 0, low);
    std::copy_n(low, kMaxKeyLength, high);
    const int32_t compared = kTextWordOffset + (prefix ? static_cast<int32_t>(word.size()) : kTextWordLength);
    PadKey(low, compared, false);
    PadKey(high, compared, true);
}

// ---- Records into bitmaps --------------------------------------------------------------------------

TEvaluation TStorageCursor::FilterEvaluation(const uint8_t* record) {
    return TEvaluation{.Record = record,
                       .Context = this,
                       .Locale = GetLocaleID(),
                       .FetchColumn = &TStorageCursor::FetchColumnValue};
}

void TStorageCursor::FetchColumnValue(TExpressionContext* context, const uint8_t* record, TExpToken& column) {
    auto& cursor = static_cast<TStorageCursor&>(*context);
    const TFieldDefinition* def = cursor.ColumnFieldDef(column);
    if (def == nullptr || record == nullptr)
        GetDataEngine().RaiseError(ZELTRA_INVALIDFILTER, TErrorContext{.FieldName = column.ColumnName});
    // A condition on a BLOB is on its value, not on the reference the record holds.
    if (def->FieldType() == fieldtype::Blob)
        return cursor.ReadBlobIntoToken(*def, {const_cast<uint8_t*>(record), cursor.recordBuffer_.size()},
                                        column);
    // Read into the node itself: a filter fetches its columns from every
    // record it tests. The node keeps room for the field's longest text, so
    // that a short one does not shrink what a long one makes grow again.
    const uint32_t size = def->StorageSize();
    const auto [isNull, value] = StoredFieldValue(*def, column.FieldNo, record);
    const uint32_t room = std::max(size + 1, TExpToken::kMinBufferCapacity);
    const bool text = def->FieldType() == fieldtype::String;
    const std::size_t length = text ? strnlen(reinterpret_cast<const char*>(value), size) : size;
    column.SetDataSize(static_cast<uint32_t>(text ? length + 1 : size), room);
    std::memcpy(column.Value(), value, size);
    if (text) column.Value()[length] = 0;
    column.IsNull = isNull;
}

const TFieldDefinition* TStorageCursor::ColumnFieldDef(TExpToken& column) const {
    // The definitions keep their places while their stamp stays: a new stamp
    // comes with every reading, change or replacement of them.
    const uint64_t stamp = TableFieldDefsStamp();
    if (stamp != 0 && column.FetchedFieldDefsStamp == stamp && column.FetchedFieldNo == column.FieldNo)
        return column.FetchedFieldDef;
    const TFieldDefinition* def = GetTableFieldDef(column.FieldNo);
    column.FetchedFieldDef = def;
    column.FetchedFieldDefsStamp = def != nullptr ? stamp : 0;
    column.FetchedFieldNo = column.FieldNo;
    return def;
}

bool TStorageCursor::ReadRecordImage(int32_t recordNo, std::vector<uint8_t>& image,
                                     IBufferedFileCursor* reader) {
    // A caller's larger image is kept: a repair that mends the header's
    // record size after the open reads the table's record whole.
    image.resize(std::max(image.size(), recordBuffer_.size()));
    Restarting([&](bool& retry) {
        retry = !table_->ReadRecord(reader != nullptr ? *reader : *this, recordNo, reader != nullptr, image);
        return !retry;
    });
    return !TRecord::IsDeletedStatus(image[0]);
}

namespace {

// The test of records against a filter's callback or tree, set up once for
// all the records of one evaluation: the evaluation's settings, and the plan
// of a tree of comparisons of columns with constants. Neither can change
// between two records: the locale is the table's, and the constants are
// bound before an evaluation starts. The columns' definitions are looked at
// again only where they may have changed: after a read's change check, and
// after the general evaluation, which may read a BLOB under the table's lock.
class TRecordFilterTest {
public:
    TRecordFilterTest(TStorageCursor& cursor, const TFilterCallback& callback, TExpToken* tree)
        : cursor_(cursor),
          callback_(callback),
          tree_(tree),
          evaluation_(cursor.FilterEvaluation(nullptr)),
          plan_(callback || tree == nullptr ? std::nullopt : TConditionPlan::For(*tree)),
          fits_(plan_ ? plan_->Comparisons().size() : 0) {}

    // Record is the test's own: an evaluation may write into it (a BLOB's handle).
    bool Passes(int32_t recordNo, std::span<const uint8_t> record) {
        if (callback_) return callback_(record, recordNo);
        if (const std::optional<bool> planned = Planned(record)) return *planned;
        evaluation_.Record = record.data();
        fitsChecked_ = false;
        EvaluateExpression(*tree_, evaluation_);
        return IsTrue(*tree_);
    }

    // Read is the read's own bytes, which only the plan reads where they
    // hold the whole record; anything else tests a copy in Image, of the
    // cursor's record size. ReadChecked: the first record after a read's
    // change check. A record changed or deleted by another session while
    // tested fails.
    bool PassesRead(int32_t recordNo, std::span<const uint8_t> read, std::vector<uint8_t>& image,
                    bool readChecked) {
        if (readChecked) fitsChecked_ = false;
        if (read.size() >= image.size()) {
            if (const std::optional<bool> planned = Planned(read)) return *planned;
        }
        return PassesCopy(recordNo, read, image);
    }

private:
    // Out of the plan's way: what it keeps in registers for every record
    // would otherwise be saved for the general evaluation's sake.
    [[gnu::noinline]] bool PassesCopy(int32_t recordNo, std::span<const uint8_t> read,
                                      std::vector<uint8_t>& image) {
        std::copy_n(read.begin(), std::min(image.size(), read.size()), image.begin());
        try {
            return Passes(recordNo, image);
        } catch (const EZELTRAEngineError& error) {
            // Changed or deleted by another session while tested.
            if (error.ErrorCode != ZELTRA_KEYORRECDELETED) throw;
            return false;
        }
    }

    // Where a comparison's column lies in a record: End, where its value
    // ends, is past any record when the plan does not fit the column's definition.
    static constexpr std::size_t kUnfitted = std::numeric_limits<std::size_t>::max();
    struct TFit {
        const TFieldDefinition* Def = nullptr;
        uint64_t Stamp = 0;
        std::size_t End = kUnfitted;
    };

    // The plan's answer, from the columns' values as they lie in the record;
    // nothing where the general evaluation answers.
    std::optional<bool> Planned(std::span<const uint8_t> record) {
        if (!plan_) return std::nullopt;
        if (!fitsChecked_) CheckFits();
        return plan_->Test([&](uint16_t n) -> std::optional<bool> {
            const TFit& fit = fits_[n];
            if (fit.End > record.size()) return std::nullopt;
            const TColumnComparisonPlan& comparison = plan_->Comparisons()[n];
            const auto [isNull, value] =
                StoredFieldValue(*fit.Def, comparison.Column().FieldNo, record.data());
            if (isNull) return comparison.NullHolds();
            return comparison.Test(value);
        });
    }

    void CheckFits() {
        // Without a stamp nothing tells a change: each record looks again.
        fitsChecked_ = true;
        for (std::size_t n = 0; n < fits_.size(); ++n) {
            TExpToken& column = plan_->Comparisons()[n].Column();
            const TFieldDefinition* def = cursor_.ColumnFieldDef(column);
            TFit& fit = fits_[n];
            // A definition keeps its content while its stamp stays.
            if (def != fit.Def || column.FetchedFieldDefsStamp != fit.Stamp || fit.Stamp == 0)
                fit = Fitted(plan_->Comparisons()[n], def);
            fitsChecked_ = fitsChecked_ && fit.Stamp != 0;
        }
    }

    static TFit Fitted(const TColumnComparisonPlan& comparison, const TFieldDefinition* def) {
        const TExpToken& column = comparison.Column();
        // The value as the general evaluation reads it from the column node,
        // which the fetch fills with the field's storage.
        const bool fits = def != nullptr && def->FieldType() == column.DataType &&
                          def->StorageSize() >= comparison.ValueWidth();
        return {.Def = def,
                .Stamp = column.FetchedFieldDefsStamp,
                .End = fits ? std::size_t{def->Offset()} + 1 + def->StorageSize() : kUnfitted};
    }

    TStorageCursor& cursor_;
    const TFilterCallback& callback_;
    TExpToken* tree_;
    TEvaluation evaluation_;
    const std::optional<TConditionPlan> plan_;
    // The definition each comparison's column was last fitted to.
    std::vector<TFit> fits_;
    // The fits were checked since the definitions last may have changed.
    bool fitsChecked_ = false;
};

}  // namespace

bool TStorageCursor::TestRecordForFilter(std::span<const uint8_t> record, int32_t recordNo,
                                         const TFilterCallback& callback, TExpToken* tree,
                                         TRecordsBitmap& bitmap) {
    const bool passes = TRecordFilterTest(*this, callback, tree).Passes(recordNo, record);
    if (!passes) bitmap.Exclude(recordNo);
    return passes;
}

namespace {

// Fetches the records of a set for a cursor, each read taking in the set's
// records after it, also past the batch visited under the read lock held
// now: the next batches take them from the window the read kept, each after
// its own change check. The records between those of the set are passed over.
class TSetReader final : public IBufferedFileCursor {
public:
    TSetReader(IBufferedFileCursor& cursor, const TRecordsBitmap& set) : cursor_(cursor), set_(set) {}
    void MoveTo(int32_t recordNo) { recordNo_ = recordNo; }
    bool ReadLockTable() override { return cursor_.ReadLockTable(); }
    int32_t GetRecordReadAhead(int32_t maxCount, TReadDirection) override {
        return set_.ReadAheadSpan(recordNo_, maxCount, true);
    }
    int32_t GetBlobReadAhead(int32_t maxCount) override { return cursor_.GetBlobReadAhead(maxCount); }
    int32_t NextReachedRecord(int32_t recordNo, int32_t last) override {
        // Asked for every record of a dense set: the next one is mostly in it.
        return set_.IsSet(recordNo) ? recordNo : set_.FirstSetBetween(recordNo, last);
    }
    TReachedRun NextReachedRun(int32_t recordNo, int32_t last) override {
        return SetRunFrom(set_, recordNo, last);
    }

private:
    IBufferedFileCursor& cursor_;
    const TRecordsBitmap& set_;
    int32_t recordNo_ = 0;
};

}  // namespace

template <typename Visit>
void TStorageCursor::ReadSetRecords(TRecordsBitmap& bitmap, Visit&& visit) {
    const int32_t size = bitmap.Size();
    const int32_t batch =
        std::max<int32_t>(1, size / std::max<int32_t>(1, GetDataEngine().TableMaxReadLockCount));
    std::vector<uint8_t> image(recordBuffer_.size());
    TSetReader reader(*this, bitmap);
    int32_t read = 0;  // records visited under the read lock held now
    // Each record is looked at once: it is tested in the read's window, not cached.
    bool readChecked = false;  // no record visited since the read's change check
    const auto take = [&](int32_t recordNo, std::span<const uint8_t> record) {
        ++read;
        if (!TRecord::IsDeletedStatus(record[0]))
            return visit(recordNo, record, image, std::exchange(readChecked, false));
        bitmap.Exclude(recordNo);
        return false;
    };
    // The next set record is found by the bitmap's words and blocks, not slot by slot.
    for (int32_t recordNo = 0; bitmap.FindNext(recordNo, 1);) {
        reader.MoveTo(recordNo);
        const int32_t last = Restarting([&](bool& retry) {
            readChecked = true;
            // No further than the batch: the lock goes back after it, for writers to get in.
            const int32_t covered = table_->VisitRecords(reader, recordNo, batch - read, take);
            retry = covered == 0;
            return covered;
        });
        if (read >= batch) {
            ReadUnlockTable();
            read = 0;
        }
        recordNo = last;
    }
    ReadUnlockTable();
}

void TStorageCursor::FilterBitmapRecords(TRecordsBitmap& bitmap, TExpToken* tree,
                                         const TFilterCallback& callback, uint8_t options) {
    if (options != kFilterCandidates) bitmap.SetAll();
    TRecordFilterTest test(*this, callback, tree);
    // The records that pass are kept for the walk that shows them next, if one does.
    ReadSetRecords(bitmap, [&](int32_t recordNo, std::span<const uint8_t> read, std::vector<uint8_t>& image,
                               bool readChecked) {
        if (test.PassesRead(recordNo, read, image, readChecked)) return !filteredRecordsOnlyCounted_;
        bitmap.Exclude(recordNo);
        return false;
    });
}

void TStorageCursor::RemoveDeletedFromBitmap(TRecordsBitmap& bitmap) {
    // Every slot the header counts holding a live record leaves none deleted
    // to look for, so a prepared statement run again reads no record for it.
    // The lock re-reads the headers first: another process may have deleted.
    bool allLive = false;
    {
        ReadLockTable();
        TReadUnlockGuard unlock(*this);
        allLive = table_->GetActiveRecordCount() == table_->GetRecordSlotCount() &&
                  bitmap.Size() == table_->GetRecordSlotCount();
    }
    if (allLive) return;
    ReadSetRecords(bitmap,
                   [](int32_t, std::span<const uint8_t>, std::vector<uint8_t>&, bool) { return false; });
}

namespace {

// The records every active filter before Last lets through (all of them
// without Last), ANDed into the records Bitmap holds when Started, else
// put there: the first bitmap is taken as it is rather than ANDed into an
// all-set one. Sized to the table's slots; records past a bitmap made for
// fewer slots are clear, as AND leaves them.
void AndActiveFilterBitmaps(const std::vector<std::unique_ptr<TFilter>>& filters, const TFilter* last,
                            int32_t slots, bool started, TRecordsBitmap& bitmap) {
    for (const auto& filter : filters) {
        if (filter.get() == last) break;
        if (!filter->Active()) continue;
        if (started)
            bitmap.AndWith(filter->Bitmap());
        else
            bitmap.Assign(filter->Bitmap());
        started = true;
    }
    bitmap.SetSize(slots);
    if (!started) bitmap.SetAll();
}

}  // namespace

// ---- The cursor's filters -----------------------------------------------------------------------

TFilter& TStorageCursor::AddFilter(std::unique_ptr<TFilter> filter) {
    if (filters_.size() >= kMaxFilters) GetDataEngine().RaiseError(ZELTRA_INTERNALLIMIT);
    // Filters that start from the records earlier ones let through stay behind those that do not.
    auto at = filter->AfterPriorFilters()
                  ? filters_.end()
                  : std::ranges::find_if(filters_, [](const auto& f) { return f->AfterPriorFilters(); });
    return **filters_.insert(at, std::move(filter));
}

void TStorageCursor::ActivateFilter(TFilter& filter) {
    filter.Activate();
    UpdateRangeAndFilters();
}

void TStorageCursor::RemoveFilter(TFilter& filter) {
    std::erase_if(filters_, [&](const auto& f) { return f.get() == &filter; });
}

void TStorageCursor::DropFilter(TFilter& filter) {
    RemoveFilter(filter);
    UpdateRangeAndFilters();
}

TFilterInputs TStorageCursor::FilterInputs(const TFilter& filter) const {
    TFilterInputs inputs{.Slots = GetRecordSlotCount()};
    if (!filter.AfterPriorFilters()) return inputs;
    for (const auto& other : filters_) {
        if (other.get() == &filter) break;
        if (!other->Active()) continue;
        inputs.NewestPriorStamp = std::max(inputs.NewestPriorStamp, other->Stamp());
        ++inputs.PriorCount;
    }
    return inputs;
}

void TStorageCursor::EvaluateFilterAfter(TFilter& filter, const TRecordsBitmap& passed) {
    const TFilterInputs inputs = FilterInputs(filter);
    int32_t firstPassed = 0;
    if (filter.AfterPriorFilters() && !passed.FindNext(firstPassed, 1))
        return filter.EvaluateWithoutCandidates(inputs);
    const bool narrowed = filter.AfterPriorFilters() && filter.OptimizeLevel() != kFilterServed;
    if (narrowed) {
        filter.Bitmap().SetSize(passed.Size());
        filter.Bitmap().Assign(passed);
    }
    filter.Evaluate(narrowed ? kFilterCandidates : 0, inputs);
}

void TStorageCursor::EvaluateFilter(TFilter& filter) {
    if (!filter.Active()) return;
    // With no filter before it, the records that pass are all there are: an
    // index-answered filter (a join's, for each outer row) starts from none of them.
    const TFilterInputs inputs = FilterInputs(filter);
    if (inputs.PriorCount == 0 && inputs.Slots > 0 && filter.OptimizeLevel() == kFilterServed)
        return filter.Evaluate(0, inputs);
    // What the filters before it let through is gathered in the filter's own
    // bitmap, which its evaluation then narrows or writes over: a join
    // evaluates its filter again for many outer rows, and allocates nothing so.
    TRecordsBitmap& passed = filter.Bitmap();
    AndActiveFilterBitmaps(filters_, &filter, GetRecordSlotCount(), false, passed);
    EvaluateFilterAfter(filter, passed);
}

void TStorageCursor::EvaluateFilters() {
    TRecordsBitmap passed;
    passed.SetSize(GetRecordSlotCount());
    passed.SetAll();
    for (const auto& filter : filters_) {
        if (!filter->Active()) continue;
        EvaluateFilterAfter(*filter, passed);
        passed.AndWith(filter->Bitmap());
    }
}

void TStorageCursor::CombineFilterBitmaps() {
    const bool rangeScanned = rangeActive_ && layout_->IndexNo != kPhysicalOrder;
    const bool deletedRemoved = layout_->IndexNo == kPhysicalOrder &&
                                std::ranges::none_of(filters_, [](const auto& f) { return f->Active(); });
    // Reading the index or the records can fail: what they give is gathered
    // apart, and the visible records stay as they were until it is read.
    TRecordsBitmap read;
    if (rangeScanned || deletedRemoved) {
        read.SetSize(GetRecordSlotCount());
        if (rangeScanned) {
            ScanKeyRange(rangeStartKey_.data(), rangeEndKey_.data(), read);
        } else {
            read.SetAll();
            RemoveDeletedFromBitmap(read);
        }
    }
    // The rest cannot fail and is done in the visible records' own bitmap: a
    // join combines its filter again for many outer rows, and allocates nothing so.
    const bool started = rangeScanned || deletedRemoved;
    if (started) filterBitmap_.Assign(read);
    AndActiveFilterBitmaps(filters_, nullptr, GetRecordSlotCount(), started, filterBitmap_);
    SetFilterBitmap(filterBitmap_);
}

void TStorageCursor::UpdateFilteredFlag() {
    if (!Filtered()) ClearFilters();
}

void TStorageCursor::FreeFilterList() {
    filters_.clear();
    UpdateFilteredFlag();
}

bool TStorageCursor::Filtered() const {
    return layout_->IndexNo == kPhysicalOrder ||
           std::ranges::any_of(filters_, [](const auto& f) { return f->Active(); });
}

void TStorageCursor::CombineRangeAndFilters() {
    if (Filtered())
        CombineFilterBitmaps();
    else
        ClearFilters();
    UpdateRangePositions();
}

void TStorageCursor::UpdateRangeAndFilters() {
    if (Filtered()) EvaluateFilters();
    CombineRangeAndFilters();
}

bool TStorageCursor::RecordPassesFilters(int32_t recordNo, std::span<const uint8_t> record) {
    if (record.empty() || TRecord::IsDeletedStatus(record[0])) return false;
    if (rangeActive_ && layout_->IndexNo != kPhysicalOrder) {
        TKeyBuffer key;
        BuildKey(record.data(), key.data());
        if (CompareKeys(key.data(), rangeStartKey_.data(), layout_->KeyLength) < 0 ||
            CompareKeys(key.data(), rangeEndKey_.data(), layout_->KeyLength) > 0)
            return false;
    }
    bool passes = true;
    for (const auto& filter : filters_)
        if (filter->Active() && !filter->TestRecord(recordNo, record)) passes = false;
    return passes;
}

void TStorageCursor::UpdateAfterRecordChange(int32_t recordNo, std::span<const uint8_t> newRecord) {
    UpdateRangePositions();
    if (!filtersActive_) return;
    for (const auto& filter : filters_)
        if (filter->Active()) filter->RetestRecord(recordNo, newRecord);
    CombineFilterBitmaps();
}

void TStorageCursor::UpdateAfterRecordDelete(int32_t recordNo) {
    UpdateRangePositions();
    if (!filtersActive_) return;
    for (const auto& filter : filters_) filter->ClearRecord(recordNo);
    SetFilterBitmapRecord(recordNo, false);
}

// ---- What filters ask of the owner ---------------------------------------------------------------

std::optional<int32_t> TStorageCursor::LastAutoIncValue(const TExpToken&) {
    return std::nullopt;
}

int64_t TStorageCursor::SubQueryRecordCount(TExpToken&) {
    return 0;
}

std::optional<rtl::ShortString> TStorageCursor::ColumnTableName(const TExpToken&) {
    return Index().GetTableName();
}

std::optional<bool> TStorageCursor::TextSearch(const TExpToken& column, std::string_view columnText,
                                               std::string_view searchText) {
    return TextSearch(column.ColumnName, columnText, searchText);
}

std::optional<int32_t> TStorageCursor::TextOccurs(const TExpToken& column, std::string_view columnText,
                                                  std::string_view searchText) {
    return TextOccurs(column.ColumnName, columnText, searchText);
}

bool TStorageCursor::HasActiveCallbackFilter() const {
    return std::any_of(filters_.begin(), filters_.end(),
                       [](const auto& filter) { return filter->Active() && filter->IsCallbackFilter(); });
}

}  // namespace zeltra
