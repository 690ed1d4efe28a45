// The data file under injected faults: each call of the file layer fails (or
// comes back short) in turn while a table is opened, gets a new row, a
// changed row and a renamed field, and writes records, header and
// definitions back. A failure is always reported; what failed is written by
// the next attempt; and once the writes are flushed they survive a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/files/data_file.h"
#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "storage/support/data_file_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using faults::EveryFileFault;
using faults::ForEachFaultStep;
using faults::MustFail;
using faults::TFault;
using faults::TFaultFileSystem;
using faults::TFileSystemScope;
using fixtures::OpenDataFile;
using fixtures::ReadLeaveRow;
using fixtures::TTestTable;
using ostest::ReadText;
using ostest::TempFolder;
using ostest::WriteText;

constexpr std::size_t kDaysOffset = 37;

void SetDays(TDataFile& file, int32_t recordNo, int32_t days) {
    TRecord* record = nullptr;
    file.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, record);
    std::vector<uint8_t> image(record->Data(), record->Data() + record->Size());
    rtl::StoreLE<int32_t>(&image[kDaysOffset + 1], days);
    record->SetData(image.data());
    record->SetRecordHash(file.CalcRecordHash(image));
    file.ReleaseRecordBuffer(record);
}

// What a table does when it writes its data file back.
void WriteBack(TDataFile& file) {
    file.FlushBuffers(false);
    file.WriteHeader(false);
    file.WriteFieldDefs();
    file.EngineFile().FlushFile();
}

class DataFileFaults : public ::testing::Test {
protected:
    TDataEngine& engine_ = fixtures::StartedEngine();
    TempFolder folder_;
    std::string path_ = folder_ / "Leave.dat";
    TFaultFileSystem faults_;
    TFileSystemScope scope_{faults_};
};

TEST_F(DataFileFaults, FailedWritesAreReportedAndKeptAndFlushedOnesSurviveACrash) {
    {
        TTestTable table;
        TDataFile data(table);
        fixtures::CreateLeaveWithRows(data, path_);
    }
    const std::string image = ReadText(path_);
    for (const TFault& fault : EveryFileFault()) {
        ForEachFaultStep(faults_, fault, [&] {
            WriteText(path_, image);
            TTestTable table;
            table.ForceFlush = true;
            TDataFile data(table);
            // How far the changes got before a failure: the writes take what was made.
            bool opened = false, appended = false, changed = false, renamed = false;
            const TRaised raised = RaisedBy([&] {
                OpenDataFile(data, path_);
                opened = true;
                fixtures::AppendLeaveRow(data, "Green", 4);
                appended = true;
                SetDays(data, 2, 12);
                changed = true;
                TFieldDefinition hours = *data.GetFieldDef(2);
                hours.SetName("Hours");
                data.UpdateFieldDefInfo(2, hours);
                renamed = true;
                WriteBack(data);
            });
            const bool fired = faults_.Fired();
            faults_.Disarm();
            if (MustFail(fault, fired)) {
                EXPECT_NE(raised.Code, 0);
            }
            // Nothing that failed was taken for written: the next attempt writes it.
            const bool retried = raised.Code != 0 && opened && !data.EngineFile().ReadOnly;
            if (retried) {
                EXPECT_EQ(RaisedBy([&] { WriteBack(data); }).Code, 0) << raised.Message;
            }
            data.CloseFile();
            if (raised.Code != 0 && !retried) return;

            faults_.Crash();
            TTestTable readerTable;
            TDataFile reader(readerTable);
            OpenDataFile(reader, path_);
            EXPECT_EQ(reader.GetUnitCount(), appended ? 4 : 3);
            EXPECT_EQ(reader.GetRecordCount(), appended ? 4u : 3u);
            if (appended) {
                EXPECT_EQ(ReadLeaveRow(reader, 4), "4 Green 4");
            }
            EXPECT_EQ(ReadLeaveRow(reader, 2), changed ? "2 Jones 12" : "2 Jones 10");
            EXPECT_EQ(reader.FindFieldNoByName("Hours"), renamed ? 2 : 0);
            reader.VerifyHeader();
        });
    }
}

}  // namespace
}  // namespace zeltra
