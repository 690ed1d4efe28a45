#pragma once
// The program's main data module started on the records' seeded folder in
// fresh folders, with the rows a benchmark adds to the folder first; the
// module global set for its lifetime.
#include <functional>
#include <memory>
#include <string>

#include "app/records/main_data_module.h"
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
    ostest::TempFolder settings_;
    ostest::TempFolder data_;
    ostest::TempFolder private_;
    std::unique_ptr<holvane::THolvaneDataMod> module_;
};

}  // namespace benchsupport
