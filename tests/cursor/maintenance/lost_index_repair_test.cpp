// A repair of a table whose index file is lost, deleted or cut to nothing,
// beside damage to its other files: it mends what it mends with the index
// file standing, to the same rows, with no unique key held twice, a sound
// verification after it and no half-made file left. A plain open of such a
// table may refuse, and then leaves the data file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cursor/support/editing_fixture.h"
#include "cursor/support/row_texts.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/tables/data_table.h"
#include "foundation/support/raised_error.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;

// Where Absence's records lie in its data file.
struct TRecordPlaces {
    int64_t DataOffset = 0;
    int64_t RecordSize = 0;
};

TRecordPlaces PlacesOfRecords(const std::string& folder) {
    cursortest::TDatabase database(folder);
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Absence", true);
    cursor->OpenCursor();
    const TDataFile& data = cursor->Table()->DataFile();
    return {data.GetDataOffset(), data.GetRecordSize()};
}

void CutFile(const fs::path& file, uintmax_t bytes) {
    fs::resize_file(file, fs::file_size(file) - bytes);
}

struct TDamageCase {
    const char* Name;
    // Damages Absence (Brown, Jones and Smith, in that order, each with a
    // memo in the BLOB file) in the folder.
    std::function<void(const fs::path& folder, const TRecordPlaces& places)> Damage;
    // What a plain open raises with the index file lost (0: it opens).
    uint16_t LostIndexOpenError;
};

const TDamageCase kDamageCases[] = {
    {"None", [](const fs::path&, const TRecordPlaces&) {}, 0},
    {"DataFileCutInsideItsLastRecord",
     [](const fs::path& folder, const TRecordPlaces& places) {
         CutFile(folder / "Absence.dat", places.RecordSize / 2);
     },
     ZELTRA_HEADERCORRUPT},
    {"DataFileCutAtARecordsEndItsHeaderCountingMore",
     [](const fs::path& folder, const TRecordPlaces& places) {
         CutFile(folder / "Absence.dat", places.RecordSize);
     },
     ZELTRA_HEADERCORRUPT},
    // Brown's unit written over Jones's: two records of one Name and one RecordID.
    {"ARecordWrittenOverAnother",
     [](const fs::path& folder, const TRecordPlaces& places) {
         std::fstream file(folder / "Absence.dat", std::ios::in | std::ios::out | std::ios::binary);
         std::string unit(static_cast<std::size_t>(places.RecordSize), '\0');
         file.seekg(places.DataOffset);
         file.read(unit.data(), places.RecordSize);
         file.seekp(places.DataOffset + places.RecordSize);
         file.write(unit.data(), places.RecordSize);
     },
     ZELTRA_KEYVIOL},
    {"ABlobBlockCut",
     [](const fs::path& folder, const TRecordPlaces&) { CutFile(folder / "Absence.blb", 100); }, 0},
};

enum class TIndexState { Standing, Deleted, CutToNothing };

const char* Named(TIndexState index) {
    switch (index) {
        case TIndexState::Standing:
            return "standing";
        case TIndexState::Deleted:
            return "deleted";
        case TIndexState::CutToNothing:
            return "cut to 0 bytes";
    }
    return "";
}

class LostIndexRepair : public ::testing::TestWithParam<TDamageCase> {
protected:
    void SetUp() override { cursortest::StartedEngine(); }

    // The rows after the repair, sorted: their order is the index's, which a lost file changes.
    std::vector<std::string> RepairedRows(TIndexState index) {
        SCOPED_TRACE(std::string("index file ") + Named(index));
        ostest::TempFolder folder;
        const fs::path path = folder.Path();
        cursortest::CreateAbsenceWithMemos(folder.Path());
        GetParam().Damage(path, PlacesOfRecords(folder.Path()));
        if (index == TIndexState::Deleted) fs::remove(path / "Absence.idx");
        if (index == TIndexState::CutToNothing) fs::resize_file(path / "Absence.idx", 0);
        if (index != TIndexState::Standing) ExpectPlainOpenOnACopy(folder.Path());

        cursortest::TDatabase database(folder.Path());
        std::unique_ptr<TDataCursor> repair = database.NewCursor("Absence", true);
        std::string lines;
        const auto run = [&](bool verifyOnly) {
            // Each close gives the callback up.
            repair->SetLogMessageCallback(
                {[&](void*, const std::string& line) { lines += line + "\n"; }, nullptr});
            return repair->RepairTable(verifyOnly, false, false, false, false, false);
        };
        const TRaised raised = RaisedBy([&] { run(false); });
        EXPECT_EQ(raised.Code, 0) << raised.Message << "\n" << lines;
        EXPECT_TRUE(run(true)) << lines;
        for (const fs::directory_entry& entry : fs::directory_iterator(path))
            EXPECT_NE(entry.path().extension(), ".new") << entry.path().filename() << " left";

        std::unique_ptr<TDataCursor> reader = database.NewCursor("Absence");
        reader->OpenCursor();
        std::vector<std::string> rows = cursortest::RowTexts(*reader, {"Name", "Days", "Notes"});
        std::set<std::string> names;
        for (const std::string& row : rows)
            EXPECT_TRUE(names.insert(row.substr(0, row.find('|'))).second)
                << row.substr(0, 20) << ": Name held twice";
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // A plain open of the damaged table with its index file lost opens, or
    // refuses with its error and leaves the data file as it was.
    void ExpectPlainOpenOnACopy(const std::string& damaged) {
        ostest::TempFolder copy;
        ostest::CopyFolderFiles(damaged, copy.Path());
        const std::string data = ostest::ReadText(copy / "Absence.dat");
        cursortest::TDatabase database(copy.Path());
        std::unique_ptr<TDataCursor> cursor = database.NewCursor("Absence");
        const TRaised raised = RaisedBy([&] { cursor->OpenCursor(); });
        EXPECT_EQ(raised.Code, GetParam().LostIndexOpenError) << raised.Message;
        if (raised.Code != 0) {
            EXPECT_TRUE(ostest::ReadText(copy / "Absence.dat") == data) << "the refused open wrote";
        }
    }
};

TEST_P(LostIndexRepair, MendsAsWithTheIndexFileStanding) {
    const std::vector<std::string> standing = RepairedRows(TIndexState::Standing);
    EXPECT_FALSE(standing.empty());
    for (TIndexState lost : {TIndexState::Deleted, TIndexState::CutToNothing})
        EXPECT_EQ(RepairedRows(lost), standing) << "index file " << Named(lost);
}

INSTANTIATE_TEST_SUITE_P(EachDamage, LostIndexRepair, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<TDamageCase>& info) {
                             return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace zeltra
