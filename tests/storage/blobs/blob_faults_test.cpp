// Writing a BLOB value and flushing it under injected faults: each call of
// the file layer fails (or comes back short) in turn while a table opens, a
// longer value is posted over a row's value and the table is written back. A
// failure is always reported; a write-back that failed succeeds when tried
// again; and after a crash the row holds the old value or, once the
// write-back succeeded, the new one: never a mix.
#include <gtest/gtest.h>

#include <string>

#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "storage/support/blob_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using faults::EveryFileFault;
using faults::ForEachFaultStep;
using faults::MustFail;
using faults::TFault;
using faults::TFaultFileSystem;
using faults::TFileSystemScope;
using fixtures::BlobPath;
using fixtures::TNotesCursor;
using fixtures::TNotesTable;
using ostest::ReadText;
using ostest::TempFolder;
using ostest::WriteText;

TEST(BlobFaults, AValueWrittenBackSurvivesACrashAndAFailedOneLeavesTheOldValue) {
    fixtures::StartedEngine();
    TempFolder folder;
    const std::string path = folder / "Notes.dat";
    const std::string oldBody(600, 'o'), newBody(1500, 'n');
    {
        TNotesTable table;
        table.Create(path);
        TNotesCursor(table).Append("Faults", oldBody);
        table.Close();
    }
    const std::string data = ReadText(path);
    const std::string blob = ReadText(BlobPath(path));
    TFaultFileSystem faults;
    TFileSystemScope scope(faults);
    for (const TFault& fault : EveryFileFault()) {
        SCOPED_TRACE(fault.Name);
        ForEachFaultStep(faults, fault, [&] {
            WriteText(path, data);
            WriteText(BlobPath(path), blob);
            TNotesTable table;
            table.Table.ForceFlush = true;
            TNotesCursor cursor(table);
            bool posted = false, writtenBack = false;
            const TRaised raised = RaisedBy([&] {
                table.Open(path);
                cursor.PostBody(1, newBody);
                posted = true;
                table.WriteBack();
                writtenBack = true;
            });
            const bool fired = faults.Fired();
            faults.Disarm();
            if (MustFail(fault, fired)) {
                EXPECT_NE(raised.Code, 0);
            }
            // What a failed write-back did not write is written by the next one.
            const bool writable = !table.Data.EngineFile().ReadOnly && !table.Blob.EngineFile().ReadOnly;
            if (raised.Code != 0 && posted && writable) {
                EXPECT_EQ(RaisedBy([&] { table.WriteBack(); }).Code, 0) << raised.Message;
                writtenBack = true;
            }
            table.Close();

            faults.Crash();
            TNotesTable reader;
            reader.Open(path);
            reader.Blob.VerifyHeader();
            EXPECT_EQ(TNotesCursor(reader).Body(1), writtenBack ? newBody : oldBody) << raised.Message;
        });
    }
}

}  // namespace
}  // namespace zeltra
