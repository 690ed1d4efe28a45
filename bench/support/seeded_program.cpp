/*
 * Prepares the seeded folders, builds the data module from the resulting options and publishes it
 * through the global pointer; the helpers supply rows to add while the folders are prepared.
 */
#include "support/seeded_program.h"

#include "records/support/seeded_program_folders.h"
#include "records/support/shared_data.h"

namespace benchsupport {

SeededProgram::SeededProgram(const std::function<void(const std::string& folder)>& addRows) {
    const holvane::TMainDataOptions options =
        holvane::recordstest::PrepareSeededProgram(environment_, settings_, data_, private_, addRows);
    module_ = std::make_unique<holvane::THolvaneDataMod>(options);
    holvane::HolvaneDataMod = module_.get();
}

SeededProgram::~SeededProgram() {
    // Cleared before module_ is destroyed, which happens after this body, so the global never
    // points to a destroyed module.
    holvane::HolvaneDataMod = nullptr;
}

void AppendSeededRows(std::string_view table, const std::vector<holvane::TSampleRow>& rows) {
    holvane::AppendRows(holvane::recordstest::kFixtureSession, holvane::recordstest::kFixtureDatabase, table,
                        rows);
}

// Even numbers go to department 1 and odd ones to 2: 10 becomes Staff10 in department 1.
holvane::TSampleRow StaffMember(int32_t emp) {
    return {{"EmpID", emp},
            {"LastName", "Staff" + std::to_string(emp)},
            {"FirstName", "Member"},
            {"DeptID", 1 + emp % 2}};
}

}  // namespace benchsupport
