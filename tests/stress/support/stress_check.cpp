/*
 * Checks a stress table against its writers' logs. The table is verified, and repaired if need be,
 * its records are scanned into table_, the indexes are walked against that scan, and then each log
 * is compared with it. The order matters because the steps share table_: the scan fills it, the
 * walks read it, and the log comparison takes rows out until only rows of no log remain. Problem
 * counts what goes wrong, and that count decides the exit code.
 */
#include "stress/support/stress_check.h"

#include <iostream>
#include <map>
#include <optional>

#include "engine/foundation/core/engine_error.h"
#include "stress/support/stress_log.h"

namespace zeltra::stresstest {
namespace {

class TStressCheck {
public:
    explicit TStressCheck(const TCheckOptions& options) : options_(options), database_(options.Folder) {}

    int Run() {
        VerifyOrRepair();
        ScanRecords();
        std::vector<std::string> indexProblems = WalkIndexes();
        if (!indexProblems.empty()) {
            // Damage of the trees themselves that the verify let pass: the
            // indexes are rebuilt from the records and walked again.
            for (const std::string& problem : indexProblems) std::cout << "missed " << problem << std::endl;
            // The first walk's problems are only printed, not counted. What the walk after the
            // rebuild still finds is counted, so missed=1 alone does not make the check fail. Both
            // walks compare with the same table_, scanned before the rebuild.
            missed_ = true;
            std::vector<std::string> lines;
            RunRepair(false, lines, true);
            ExpectSound();
            indexProblems = WalkIndexes();
        }
        for (const std::string& problem : indexProblems) Problem(problem);
        for (std::size_t writer = 0; writer < options_.Logs.size(); ++writer)
            CompareWithLog(static_cast<int32_t>(writer));
        // Each comparison has erased its writer's rows, so a row still here was neither committed
        // by a log nor touched by an open batch.
        for (const auto& [id, version] : table_) Problem("row " + std::to_string(id) + " is in no log");
        std::cout << "check rows=" << rowCount_ << " ops=" << ops_ << " open=" << open_
                  << " partial=" << partial_ << " repaired=" << (repaired_ ? 1 : 0)
                  << " missed=" << (missed_ ? 1 : 0) << " lost=" << lost_ << " problems=" << problems_
                  << std::endl;
        return problems_ == 0 ? 0 : 1;
    }

private:
    // Each call adds to problems_, which makes the exit code 1 and also keeps later open batches
    // from being settled in their logs.
    void Problem(const std::string& text) {
        std::cout << "problem: " << text << std::endl;
        ++problems_;
    }

    // True when verify (or repair) found nothing; the lines it logged go to Findings.
    bool RunRepair(bool verifyOnly, std::vector<std::string>& findings, bool rebuildIndexes = false) {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor(kStressTable, true);
        // The callback holds a reference to the caller's vector; the cursor that carries it is
        // destroyed when this method returns.
        cursor->SetLogMessageCallback(
            {[&](void*, const std::string& line) { findings.push_back(line); }, nullptr});
        return cursor->RepairTable(verifyOnly, false, false, false, rebuildIndexes, false);
    }

    void VerifyOrRepair() {
        std::vector<std::string> findings;
        if (RunRepair(true, findings)) return;
        for (const std::string& line : findings) std::cout << "finding " << line << std::endl;
        // A write stopped by a kill is put back from its journal at the next
        // open: a table that still needs a repair lost what verify names.
        Problem("verify finds damage after a stopped write");
        // The problem above is already counted, so a table that needed a repair fails the check
        // even when the repair succeeds. The repair's own result and lines are not used: the fresh
        // verify in ExpectSound decides.
        repaired_ = true;
        std::vector<std::string> repairLines;
        RunRepair(false, repairLines);
        ExpectSound();
    }

    void ExpectSound() {
        std::vector<std::string> lines;
        if (RunRepair(true, lines)) return;
        for (const std::string& line : lines) std::cout << "after repair: " << line << std::endl;
        Problem("verify still finds damage after a repair");
    }

    std::vector<std::string> WalkIndexes() {
        std::vector<std::string> problems;
        for (uint8_t slot = kPrimaryIndexSlot; slot < kIndexSlotsUsed; ++slot) WalkIndex(slot, problems);
        return problems;
    }

    // Each scan or walk gets a cursor of its own, so the index chosen in one walk does not carry
    // over to the next.
    std::unique_ptr<TDataCursor> OpenTable() {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor(kStressTable, true);
        cursor->OpenCursor();
        return cursor;
    }

    // Every record slot, as the data file holds it.
    void ScanRecords() {
        std::unique_ptr<TDataCursor> cursor = OpenTable();
        cursortest::TImage image(*cursor);
        const int32_t slots = cursor->GetRecordSlotCount();
        // Record slots are numbered from 1, so the last one is slots itself.
        for (int32_t n = 1; n <= slots; ++n) {
            if (!cursor->ReadRecordImage(n, image.bytes())) continue;
            std::string problem;
            // A record that cannot be read as a row is reported and left out of table_. If a log
            // committed that row, the comparison reports it as missing too.
            const std::optional<TStressRow> row = RowOf(image, problem);
            if (!row) {
                Problem("slot " + std::to_string(n) + ": " + problem);
                continue;
            }
            if (const std::string notes = NotesProblem(*cursor, n, *row); !notes.empty())
                Problem("slot " + std::to_string(n) + ": " + notes);
            // On a duplicate id the first version found stays in table_ and the later one is only
            // reported.
            if (!table_.emplace(row->Id, row->Version).second)
                Problem("row " + std::to_string(row->Id) + " is in the table twice");
        }
        // Taken now because CompareWithLog empties table_. It counts distinct ids: slots with ids
        // 5, 5 and 6 give 2, so a duplicate can also show up as a difference from the table's own
        // count.
        rowCount_ = static_cast<int64_t>(table_.size());
        if (cursor->GetRecordCount() != rowCount_)
            Problem("the table counts " + std::to_string(cursor->GetRecordCount()) + " rows, a scan finds " +
                    std::to_string(rowCount_));
    }

    // The index in its order holds each record of the scan once, in key order.
    void WalkIndex(uint8_t slot, std::vector<std::string>& problems) {
        std::unique_ptr<TDataCursor> cursor = OpenTable();
        cursor->SwitchIndex(slot);
        cursor->SetToBegin();
        const bool unique = cursor->IsUniqueIndex(slot);
        const std::string name = "index " + std::to_string(slot);
        cursortest::TImage image(*cursor);
        std::map<int32_t, int32_t> seen;
        TKeyBuffer previous{}, key{};
        bool first = true;
        // Any result but 0 ends the walk. If it ends too early, the comparison of seen with table_
        // shows it.
        while (cursor->GetNextRecord(image.data()) == 0) {
            std::string problem;
            const std::optional<TStressRow> row = RowOf(image, problem);
            if (!row) {
                problems.push_back(name + ": " + problem);
                continue;
            }
            cursor->BuildKey(image.data(), key.data());
            // The first record has no predecessor and passes as -1. With keys 3, 5, 5 the last
            // comparison gives 0, which is a problem only in a unique index.
            const int order =
                first ? -1 : cursor->CompareKeys(previous.data(), key.data(), cursor->GetKeyLength());
            if (order > 0 || (unique && order == 0))
                problems.push_back(name + ": row " + std::to_string(row->Id) + " is out of key order");
            // The key moves on even after a misplaced row, so keys 1, 9, 2, 3 are reported once,
            // at 2, and not again at 3.
            previous = key;
            first = false;
            if (!seen.emplace(row->Id, row->Version).second)
                problems.push_back(name + ": row " + std::to_string(row->Id) + " comes twice");
        }
        // Ids and versions are both compared, so the two counts in the message can be equal, as
        // when one row has another version.
        if (seen != table_)
            problems.push_back(name + " holds " + std::to_string(seen.size()) +
                               " rows that do not match the " + std::to_string(table_.size()) + " records");
    }

    // The writer's rows in the table are those its log committed; those of a
    // batch left open are as before it or as it made them. Rows compared are
    // taken out of table_, so what stays there belongs to no log.
    void CompareWithLog(int32_t writer) {
        const std::string& path = options_.Logs[static_cast<std::size_t>(writer)];
        const TWriterState state = ReadWriterLog(path, writer);
        ops_ += state.CommittedOps;
        // Two states are allowed for the rows of an open batch: state.Rows, as before it, and
        // after, with all its operations applied.
        std::map<int32_t, int32_t> after = state.Rows;
        ApplyOps(state.OpenOps, after);
        std::map<int32_t, std::optional<int32_t>> settled;
        // One entry for each id the open batch touches, however often. These ids are left out of
        // the strict comparison below and judged on their own.
        for (const TStressOp& op : state.OpenOps) settled[op.Row.Id] = std::nullopt;
        for (const auto& [id, version] : state.Rows) {
            if (settled.count(id) != 0) continue;
            const auto found = table_.find(id);
            if (found == table_.end() || found->second != version) {
                Problem("committed row " + std::to_string(id) + " version " + std::to_string(version) +
                        (found == table_.end() ? " is missing"
                                               : " holds version " + std::to_string(found->second)));
                ++lost_;
            }
            // Erased even when the version is wrong, so that the row is not reported a second time
            // as being in no log.
            if (found != table_.end()) table_.erase(found);
        }
        bool asBefore = false, asMade = false;
        for (auto& [id, outcome] : settled) {
            const auto before = state.Rows.find(id);
            const auto made = after.find(id);
            const auto found = table_.find(id);
            // An empty value means that the table does not hold the row.
            const std::optional<int32_t> now =
                found == table_.end() ? std::nullopt : std::optional<int32_t>(found->second);
            const auto same = [&](const std::map<int32_t, int32_t>::const_iterator& it,
                                  const std::map<int32_t, int32_t>& rows) {
                // A row absent on both sides counts as the same, which is how a completed delete
                // matches after.
                return it == rows.end() ? !now : now && *now == it->second;
            };
            // Only a row that tells the two states apart has a say. If the batch updates row 7
            // from version 2 to 3, finding 2 sets asBefore and finding 3 sets asMade. A row
            // appended and deleted within the batch is absent in both states and sets neither.
            asBefore = asBefore || (same(before, state.Rows) && !same(made, after));
            asMade = asMade || (same(made, after) && !same(before, state.Rows));
            if (!same(before, state.Rows) && !same(made, after)) {
                Problem("row " + std::to_string(id) + " of open batch " + std::to_string(state.OpenBatch) +
                        " is neither as before nor as the batch made it");
                // Only a row committed before the batch can be lost; a wrong row that the batch
                // itself appended is just a problem.
                if (before != state.Rows.end()) ++lost_;
            }
            outcome = now;
            if (found != table_.end()) table_.erase(found);
        }
        if (state.OpenBatch == 0) return;
        ++open_;
        // A commit cut short is put back whole from its journal, never found in part.
        if (asBefore && asMade) {
            // Rows 7 and 8 updated by one batch, with 7 found new and 8 found old, set both flags
            // and arrive here.
            ++partial_;
            Problem("open batch " + std::to_string(state.OpenBatch) + " of writer " + std::to_string(writer) +
                    " is found in part");
        }
        // The line closes the batch with what the table really holds, so that the log can take a
        // new one. problems_ covers the whole check so far, so an earlier problem, even of another
        // writer, leaves this batch open.
        if (options_.Settle && problems_ == 0) TWriterLog(path).Settled(state.OpenBatch, settled);
    }

    const TCheckOptions options_;
    cursortest::TDatabase database_;
    // Id -> Version of the records the scan found.
    std::map<int32_t, int32_t> table_;
    int64_t rowCount_ = 0;
    int64_t ops_ = 0;
    int32_t open_ = 0;
    int32_t partial_ = 0;
    // Committed rows that are missing or hold a wrong version.
    int32_t lost_ = 0;
    int32_t problems_ = 0;
    bool repaired_ = false;
    bool missed_ = false;
};

}  // namespace

// An exception within the check, such as a malformed log, becomes a problem line and exit code 1,
// and the line of figures is then not printed. The engine is started outside the try, so a failure
// there goes to the caller.
int RunCheck(const TCheckOptions& options) {
    cursortest::StartedEngine();
    try {
        return TStressCheck(options).Run();
    } catch (const EZELTRAEngineError& error) {
        std::cout << "problem: engine error " << error.ErrorCode << ": " << error.what() << std::endl;
    } catch (const std::exception& error) {
        std::cout << "problem: " << error.what() << std::endl;
    }
    return 1;
}

}  // namespace zeltra::stresstest
