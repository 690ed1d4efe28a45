// The table maintenance, transfer and index operations of compare_session.
// Each prints what it saw, the callbacks the operation made as counts by
// kind, and, on the cursor of opencursor or openexclusive, its position.
// Texts with the time in them (log lines) are counted, never printed.
#include <functional>

#include "cursor/support/cursor_fixture.h"
#include "engine/storage/files/data_header.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/tables/data_table.h"
#include "server/support/compare_ops.h"

namespace comparetest {
namespace {

using namespace zeltra;

// What the callbacks of one operation reported, in the order they came.
struct TCallbacksSeen {
    int32_t Progress = 0;
    int32_t Steps = 0;
    int32_t Log = 0;
    int32_t DataLost = 0;
    int32_t RecordErrors = 0;
    std::string Text() const {
        return "progress=" + std::to_string(Progress) + " steps=" + std::to_string(Steps) +
               " log=" + std::to_string(Log) + " lost=" + std::to_string(DataLost) +
               " errors=" + std::to_string(RecordErrors);
    }
};

void Watch(TDataCursor& cursor, TCallbacksSeen& seen) {
    cursor.SetProgressCallback({.Code = [&seen](void*, int32_t) { ++seen.Progress; }});
    cursor.SetSteppedProgressCallback(
        {.Code = [&seen](void*, const std::string&, int32_t) { ++seen.Steps; }});
    cursor.SetLogMessageCallback({.Code = [&seen](void*, const std::string&) { ++seen.Log; }});
    cursor.SetDataLostCallback({.Code = [&seen](void*, TDataLoss, const std::string&, bool&, bool& goOn) {
        ++seen.DataLost;
        goOn = true;
    }});
    cursor.SetRecordErrorCallback({.Code = [&seen](void*, int32_t, const uint8_t*, uint8_t& action, bool,
                                                   TStreamRecordKind, const std::exception&, const uint8_t*) {
        ++seen.RecordErrors;
        action = 3;  // skip the record
    }});
}

// Leave's design with the index ByDays and a full-text index on Name; the
// engine's stop words. Alter narrows Name to NameSize and Days to at most
// DaysMax ("-": no limit), which records above it do not survive.
TTableDesign MaintainedDesign(uint16_t nameSize, const std::string& daysMax = "-") {
    TTableDesign design = cursortest::LeaveDesign();
    design.Fields[0] = cursortest::Field(1, "Name", fieldtype::String, nameSize);
    if (daysMax != "-") design.Fields[1].SetMaxValue(daysMax);
    design.IndexCount = 1;
    design.Indexes[1] = cursortest::Index("ByDays", {2});
    design.Indexes[kTextIndexSlot] = cursortest::Index("", {1});
    return design;
}

// A closed cursor on Table for the whole-table operations, exclusive and writable.
std::unique_ptr<TDataCursor> Closed(TCompareSession& state, const std::string& table) {
    auto cursor = std::make_unique<TDataCursor>(*state.Database);
    cursor->SetTableName(table);
    cursor->Exclusive = true;
    return cursor;
}

// A file of the open database: a served session names it plainly, a local
// run puts the same name in the database's folder.
rtl::ShortString FileOf(const TCompareSession& state, const std::string& name) {
    return rtl::ShortString(state.Session.Remote() ? name : state.Database->Directory().str() + name);
}

TTextFileOptions TextOptions(const TCompareSession& state, const std::string& file) {
    TTextFileOptions options;
    options.FileName = FileOf(state, file);
    options.WithHeaders = true;
    options.RemoteProgress = true;
    for (const TFieldDefinition& def : state.Cursor->FieldDefs()) options.FieldDefs.push_back(&def);
    return options;
}

std::string Describe(TCompareSession& state, const std::string& table) {
    std::unique_ptr<TDataCursor> cursor = Closed(state, table);
    TDataHeader header;
    rtl::ShortString password;
    cursor->GetDataHeader(header, password, 255);
    std::string seen = "header " + std::to_string(header.FieldCount()) + " " +
                       std::to_string(header.RecordSize()) + " " + std::to_string(header.RecordCount()) +
                       " " + std::to_string(header.IndexPageSize());
    cursor->OpenCursor();
    const std::string definition = cursortest::DefinitionDigest(*cursor);
    seen += " design " +
            Digest(std::span(reinterpret_cast<const uint8_t*>(definition.data()), definition.size()));
    seen += " stopwords " + std::to_string(cursor->GetTextIndexStopWords().Count());
    return seen;
}

// The operations on a table by name, through a closed cursor.
std::string RunTableOp(TCompareSession& state, const std::string& op, std::istringstream& args) {
    std::string table;
    args >> table;
    TCallbacksSeen seen;
    std::unique_ptr<TDataCursor> cursor = Closed(state, table);
    Watch(*cursor, seen);
    if (op == "create") {
        TTableDesign design = MaintainedDesign(20);
        cursor->CreateTable(design, false);
    } else if (op == "alter") {
        int size = 0;
        std::string daysMax;
        args >> size >> daysMax;
        TTableDesign design = MaintainedDesign(static_cast<uint16_t>(size), daysMax);
        cursor->AlterTable(design, true, true, true);
    } else if (op == "verify" || op == "repair") {
        const bool sound = cursor->RepairTable(op == "verify", false, true, true, false, false);
        return op + " " + std::to_string(sound) + " " + seen.Text();
    } else if (op == "upgrade") {
        cursor->UpgradeTable(true, true);
    } else if (op == "optimize") {
        std::string index;
        args >> index;
        cursor->OptimizeTable(rtl::ShortString(index == "-" ? "" : index), true, true);
    } else if (op == "rename") {
        std::string newName;
        args >> newName;
        cursor->RenameTable(rtl::ShortString(newName));
    } else if (op == "deletetable") {
        cursor->DeleteTable();
    } else {
        return Describe(state, table);
    }
    return op + " " + seen.Text();
}

// The operations on the open cursor.
std::string RunCursorTableOp(TCompareSession& state, const std::string& op, std::istringstream& args) {
    TDataCursor& cursor = *state.Cursor;
    TCallbacksSeen seen;
    Watch(cursor, seen);
    std::string a, b, c;
    args >> a >> b >> c;
    if (op == "copy") {
        const std::string target =
            state.Session.Remote() || a == "-" ? (a == "-" ? "" : a) : state.Root + "/" + a;
        cursor.CopyTable(rtl::ShortString(target), rtl::ShortString(b), c == "1", true);
    } else if (op == "addindex") {
        cursor.AddSecondaryIndex(cursortest::Index(a, {static_cast<int16_t>(std::stoi(b))}, c == "1"), false);
    } else if (op == "dropindex") {
        cursor.DeleteIndex(rtl::ShortString(a == "-" ? "" : a));
    } else if (op == "dropindexes") {
        cursor.DeleteAllIndexes();
    } else if (op == "empty") {
        cursor.EmptyTable();
    } else if (op == "export") {
        cursor.ExportTable(TextOptions(state, a));
    } else if (op == "import") {
        cursor.ImportTable(TextOptions(state, a));
    } else if (op == "save") {
        std::vector<uint8_t> stream = cursor.SaveToStream(static_cast<TStreamMode>(std::stoi(b)), true);
        const std::string size = std::to_string(stream.size());
        const std::string digest = Digest(stream);
        state.Marks[a] = std::move(stream);
        return "save " + size + " " + digest + " | " + Position(cursor);
    } else {
        cursor.LoadFromStream(state.Marks.at(a), static_cast<TStreamMode>(std::stoi(b)), true, true);
    }
    return op + " " + seen.Text() + " indexes " +
           std::to_string(cursor.Table()->IndexFile().GetSecondaryIndexCount()) + " | " + Position(cursor);
}

}  // namespace

std::string RunMaintenanceOp(TCompareSession& state, const std::string& op, std::istringstream& args) {
    if (state.Database == nullptr) return "";
    if (op == "openexclusive") {
        std::string table;
        args >> table;
        state.Cursor = Closed(state, table);
        state.Cursor->OpenCursor();
        return "opened " + Position(*state.Cursor);
    }
    for (const char* named :
         {"create", "alter", "verify", "repair", "upgrade", "optimize", "rename", "deletetable", "describe"})
        if (op == named) return RunTableOp(state, op, args);
    for (const char* onCursor :
         {"copy", "addindex", "dropindex", "dropindexes", "empty", "export", "import", "save", "load"})
        if (op == onCursor) return RunCursorTableOp(state, op, args);
    return "";
}

}  // namespace comparetest
