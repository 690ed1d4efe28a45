// The dataset's data events: the effect of a field change on the dataset
// itself, and their way to the data sources, held back while controls are
// disabled.
#include <algorithm>

#include "platform/dataset/core/data_link.h"
#include "platform/dataset/core/dataset.h"
#include "platform/dataset/fields/field.h"

namespace dataset {

void TDataSet::DataEvent(TDataEvent event, TField* field, int32_t distance) {
    if (event == TDataEvent::deFieldChange && field != nullptr &&
        (field->FieldKind() == TFieldKind::fkData || field->FieldKind() == TFieldKind::fkInternalCalc)) {
        modified_ = true;
        if (state_ != TDataSetState::dsSetKey && autoCalcFields_ && field->FieldKind() == TFieldKind::fkData)
            GetCalcFields(ActiveBuffer());
    }
    // A temporary state reads and writes buffers no control shows.
    if (tempStateDepth_ > 0) return;
    // Requests (write your values, leave your edits) still reach the links; news waits.
    const bool request = event == TDataEvent::deUpdateRecord || event == TDataEvent::deCheckBrowseMode;
    if (disableCount_ > 0 && !request) {
        if (event != TDataEvent::deUpdateState) changedWhileDisabled_ = true;
        return;
    }
    const std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* source : sources) source->DataEvent(event, field, distance);
}

void TDataSet::DisableControls() {
    if (disableCount_++ == 0) {
        disableState_ = state_;
        changedWhileDisabled_ = false;
    }
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0 || --disableCount_ > 0) return;
    if (state_ != disableState_) DataEvent(TDataEvent::deUpdateState);
    if (changedWhileDisabled_ && Active()) DataEvent(TDataEvent::deDataSetChange);
    changedWhileDisabled_ = false;
}

bool TDataSet::IsLinkedTo(const TDataSource* source) const {
    while (source != nullptr) {
        const TDataSet* master = source->DataSet();
        if (master == nullptr) return false;
        if (master == this) return true;
        source = master->GetDataSource();
    }
    return false;
}

void TDataSet::GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) {
    masterFields.clear();
    detailFields.clear();
}

void TDataSet::AddDataSource(TDataSource* source) {
    dataSources_.push_back(source);
    if (Active()) UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    std::erase(dataSources_, source);
}

}  // namespace dataset
