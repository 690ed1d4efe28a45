// The full restructure of an alteration: a new table made from the new
// definition in the work database takes every live record of the table,
// field by field, and then takes the table's place.
//
// Invariants:
// - the table's own files are only read until the new table is complete;
//   a stop, or any failure before the swap, deletes the new table and
//   leaves the table as it was;
// - a record loses only what the data-lost callback was told of (without a
//   callback, every such loss is accepted): a dropped or unconvertible
//   value, or the whole record when the new definition refuses it (a key
//   violation or a failed validity check). Any other failure ends the run.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/cursor/maintenance/record_conversion.h"
#include "engine/cursor/maintenance/table_alter.h"
#include "engine/cursor/maintenance/table_rebuild.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/storage/files/record.h"
#include "engine/storage/progress_report.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// A new password the session did not have serves only for the run.
class TRunPassword {
public:
    TRunPassword(TDataSession& session, const TTableOptions& options)
        : session_(session),
          password_(options.Password),
          added_(options.Encrypted && !session.HasPassword(options.Password)) {}
    ~TRunPassword() {
        if (added_) session_.RemovePassword(password_);
    }
    TRunPassword(const TRunPassword&) = delete;
    TRunPassword& operator=(const TRunPassword&) = delete;

private:
    TDataSession& session_;
    rtl::ShortString password_;
    bool added_;
};

// Each field of the table with the new field of its number, if any.
std::vector<TFieldPair> PairFields(const TDataCursor& source, const TDataCursor& target,
                                   const std::vector<TFieldDefinition>& newFields) {
    std::vector<TFieldPair> pairs;
    for (const TFieldDefinition& field : source.FieldDefs()) {
        const TFieldDefinition* paired = nullptr;
        for (std::size_t i = 0; i < newFields.size() && paired == nullptr; ++i) {
            if (newFields[i].FieldNumber() == field.FieldNumber()) paired = &target.FieldDefs()[i];
        }
        pairs.push_back({&field, paired});
    }
    return pairs;
}

// The loss an append refused a record for; other failures are no loss.
bool RefusedRecord(const EZELTRAEngineError& error, TDataLoss& cause, std::string& context) {
    switch (error.ErrorCode) {
        case ZELTRA_KEYVIOL:
            cause = TDataLoss::KeyViolation;
            context = error.IndexName;
            return true;
        case ZELTRA_MINVALERR:
        case ZELTRA_MAXVALERR:
        case ZELTRA_REQDERR:
            cause = TDataLoss::ValidityCheckFail;
            context = error.FieldName;
            return true;
        default:
            return false;
    }
}

class TRecordCarrier {
public:
    TRecordCarrier(TDataCursor& source, TDataCursor& target, const std::vector<TFieldDefinition>& newFields)
        : source_(source), target_(target), fields_(PairFields(source, target, newFields)), losses_(source) {}

    // Every live record in record-number order; False when the callback stopped the run.
    bool CarryAll() {
        TProgressReport progress(source_.ProgressCallback(), source_.GetProgressPercentStep());
        const int32_t slots = source_.GetRecordSlotCount();
        for (int32_t recordNo = 1; recordNo <= slots; ++recordNo) {
            if (source_.ReadRecordImage(recordNo, image_) && !Carry(recordNo)) return false;
            progress.Record(recordNo, slots);
        }
        progress.Finish();
        return true;
    }

private:
    bool Carry(int32_t recordNo) {
        rtl::StoreLE<int32_t>(&image_[1], recordNo);
        record_.assign(target_.RecordSize(), 0);
        target_.InitRecord(record_.data());
        for (const TFieldPair& pair : fields_) {
            const TFieldCarry carried = CarryFieldValue(source_, pair, image_, target_, record_);
            if (carried == TFieldCarry::Carried) continue;
            const TDataLoss cause =
                carried == TFieldCarry::Dropped ? TDataLoss::FieldDeletion : TDataLoss::FieldConversion;
            if (!losses_.Accept(cause, pair.Source->Name().str())) return false;
        }
        std::copy_n(&image_[TRecord::kRecordIDOffset], sizeof(uint32_t), &record_[TRecord::kRecordIDOffset]);
        try {
            target_.AppendRecord(record_.data(), {.Reposition = false});
        } catch (const EZELTRAEngineError& error) {
            TDataLoss cause{};
            std::string context;
            if (!RefusedRecord(error, cause, context)) throw;
            target_.FreeRecordBlobs(record_, true);
            return losses_.Accept(cause, context);
        }
        return true;
    }

    TDataCursor& source_;
    TDataCursor& target_;
    std::vector<TFieldPair> fields_;
    TLossQuestions losses_;
    std::vector<uint8_t> image_;
    std::vector<uint8_t> record_;
};

// Builds the new table under TempName; False when the run was stopped.
bool BuildNewTable(const TAlteration& alteration, const rtl::ShortString& tempName) {
    TDataCursor& source = alteration.Table;
    TDataCursor target(alteration.Work);
    target.SetTableName(tempName);
    target.SetDisplayName(source.GetDisplayName());
    target.Exclusive = true;
    target.KeepRecordIDs = true;
    target.NoTriggers = true;
    TTableDesign design = alteration.Design;
    design.Options.Overwrite = true;
    target.CreateTable(design, true);
    TCloseOnError closeTarget{target};
    if (!TRecordCarrier(source, target, alteration.Design.Fields).CarryAll()) return false;
    TDataTable& table = *target.Table();
    UnderWriteLock(table, [&] {
        table.DataFile().SetLastRecordID(source.Table()->DataFile().GetLastRecordID());
        table.WriteBuffers({});
    });
    target.CloseCursor();
    return true;
}

}  // namespace

void RestructureTable(const TAlteration& alteration) {
    TDataCursor& source = alteration.Table;
    TRunPassword password(source.GetSession(), alteration.Design.Options);
    TTemporaryTable built(alteration.Work, source.Database(), source.TableName());
    bool completed = false;
    try {
        completed = BuildNewTable(alteration, built.Name());
        source.CloseCursor();
    } catch (...) {
        source.CloseCursor(true);
        throw;
    }
    if (!completed) {
        alteration.Work.DeleteTable(built.Name());
        built.Release();
        return;
    }
    // An in-memory table keeps no backup: it would only take memory.
    built.ReplaceTable(alteration.NoBackup || source.Database().IsInMemory() ? TOldFiles::None
                                                                             : TOldFiles::Backup);
}

}  // namespace zeltra
