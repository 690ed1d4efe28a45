#pragma once
// The program's main data module started on the records' seeded folder in
// fresh folders, with the rows a benchmark adds to the folder first; the
// module global set for its lifetime.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/records/data/main_data_module.h"
#include "app/records/data/sample_data.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace benchsupport {

class SeededProgram {
public:
    // Adds rows to the seeded data folder before the module opens it.
    explicit SeededProgram(const std::function<void(const std::string& folder)>& addRows);
    ~SeededProgram();
    SeededProgram(const SeededProgram&) = delete;
    SeededProgram& operator=(const SeededProgram&) = delete;

    holvane::THolvaneDataMod& Module() { return *module_; }

private:
    ostest::ScopedEnvironment environment_;
    ostest::TempFolder settings_;
    ostest::TempFolder data_;
    ostest::TempFolder private_;
    std::unique_ptr<holvane::THolvaneDataMod> module_;
};

// Appends rows to a table of the seeded folder; a fixture connection to the
// folder must be open.
void AppendSeededRows(std::string_view table, const std::vector<holvane::TSampleRow>& rows);

// An extra employee of a benchmark's folder, in one of the two departments.
holvane::TSampleRow StaffMember(int32_t emp);

}  // namespace benchsupport
