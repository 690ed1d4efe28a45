#pragma once
// Every shared table of a seeded folder open under its component name, the
// deleted-record twins beside them, the messages recorded and the current
// user named: what a record class needs to run as in the program.
#include <memory>
#include <string>
#include <vector>

#include "app/records/data/deleted_data_module.h"
#include "app/records/data/sample_data.h"
#include "platform/dataset/values/variant.h"
#include "records/support/notice_recorder.h"
#include "records/support/shared_data.h"

namespace holvane::recordstest {

// A date field's value in 2026.
inline dataset::Variant Date(int32_t month, int32_t day) {
    return dataset::Variant::FromDate(rtl::EncodeDate(2026, month, day));
}

inline constexpr const char* kRecordUser = "ann";

class RecordsWithTwinsTest : public SharedDataTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The component the records use ("tblDepts").
    static zeltra::TZELTRATable& Live(const std::string& component);
    zeltra::TZELTRATable& Twin(const std::string& component) {
        return *deleted_->Table(component + "Delete");
    }
    // Appends rows to a shared table and refreshes its component.
    void Append(const std::string& component, const std::vector<TSampleRow>& rows);
    // The rows of a table (live or twin) matching the filter ("" for all), each
    // the named fields' texts joined by "|", in the order of the current index.
    std::vector<std::string> Rows(zeltra::TZELTRATable& table, const std::string& filter,
                                  const std::vector<std::string>& fields);
    // Writes one field of the row with the primary key, past the record protocol.
    static void WriteField(const std::string& component, const std::vector<dataset::Variant>& key,
                           const std::string& field, const dataset::Variant& value);
    // The value of a field of the row with the primary key, "" when null,
    // "<none>" without the row.
    std::string ValueAt(zeltra::TZELTRATable& table, const std::vector<dataset::Variant>& key,
                        const std::string& field);

    NoticeRecorder notices_;
    std::unique_ptr<TDeletedDataMod> deleted_;
};

}  // namespace holvane::recordstest
