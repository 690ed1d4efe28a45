// The dataset operations of compare_session: a dataset over a table of the
// open database, and what its fields show of their definitions.
#include "engine/components/zeltra_dataset.h"
#include "platform/dataset/fields/field.h"
#include "server/support/compare_ops.h"

namespace comparetest {
namespace {

using namespace zeltra;

// A dataset over one table of the open database, on a cursor of its own.
class TTableDataSet : public TZELTRADataSet {
public:
    TTableDataSet(TDataDirectory& database, std::string table)
        : TZELTRADataSet(nullptr), database_(database), table_(std::move(table)) {}
    ~TTableDataSet() override {
        Destroying();
        Close();
    }

protected:
    std::unique_ptr<TDataCursor> CreateCursor() override {
        auto cursor = std::make_unique<TDataCursor>(database_);
        cursor->SetTableName(table_);
        return cursor;
    }

private:
    TDataDirectory& database_;
    std::string table_;
};

// Each field as "name=label@origin".
std::string Labels(TTableDataSet& dataSet) {
    std::string seen;
    for (int32_t n = 0; n < dataSet.Fields().Count(); ++n) {
        const dataset::TField& field = *dataSet.Fields().Fields(n);
        seen += " " + field.FieldName() + "=" + field.DisplayLabel() + "@" + field.Origin();
    }
    return seen;
}

}  // namespace

std::string RunDatasetOp(TCompareSession& state, const std::string& op, std::istringstream& args) {
    if (op != "dataset" || state.Database == nullptr) return "";
    std::string table;
    int autoLabels = 0;
    args >> table >> autoLabels;
    TTableDataSet dataSet(*state.Database, table);
    dataSet.SetAutoDisplayLabels(autoLabels != 0);
    dataSet.Open();
    return "dataset" + Labels(dataSet);
}

}  // namespace comparetest
