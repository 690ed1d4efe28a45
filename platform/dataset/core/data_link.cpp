/*
 * Relays a dataset's events and state to whatever follows it. The source caches the dataset's
 * state and hands data events on to its links, and a link turns them into virtual calls and
 * derives its active and editing flags from the cached state. Source and link point at each other,
 * so attaching a link changes both sides. The detail links add a cycle check, and the master link
 * reduces the events to two callbacks.
 */
#include "platform/dataset/core/data_link.h"

#include <algorithm>

#include "platform/dataset/components/database_error.h"
#include "platform/dataset/core/dataset.h"

namespace dataset {

// Links go first, through their own SetDataSource, which takes each out of links_ and so ends the
// loop; they see the source close before the dataset is let go.
TDataSource::~TDataSource() {
    while (!links_.empty()) links_.back()->SetDataSource(nullptr);
    SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    // Checked before anything changes, so a refused dataset leaves the old one attached. If detail
    // D follows this source, SetDataSet(D) meets this source at the first step and throws.
    if (dataSet != nullptr && IsLinkedTo(dataSet)) DatabaseError("Circular data links are not allowed", this);
    if (dataSet_ != nullptr) dataSet_->RemoveDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_ != nullptr) dataSet_->AddDataSource(this);
    UpdateState();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
    while (dataSet != nullptr) {
        const TDataSource* master = dataSet->GetDataSource();
        if (master == nullptr) return false;
        if (master == this) return true;
        dataSet = master->DataSet();
    }
    return false;
}

void TDataSource::DataEvent(TDataEvent event, TField* field, int32_t distance) {
    if (event == TDataEvent::deUpdateState) return UpdateState();
    // A copy, because callbacks may attach or detach links, which would invalidate iteration over
    // links_ itself.
    const std::vector<TDataLink*> links = links_;
    for (TDataLink* link : links) link->DataEvent(event, field, distance);
    const bool dataChange = event == TDataEvent::deFieldChange || event == TDataEvent::deRecordChange ||
                            event == TDataEvent::deDataSetChange || event == TDataEvent::deDataSetScroll ||
                            event == TDataEvent::deLayoutChange;
    if (dataChange && OnDataChange) OnDataChange(*this, field);
}

void TDataSource::UpdateState() {
    const TDataSetState state = dataSet_ != nullptr ? dataSet_->State() : TDataSetState::dsInactive;
    if (state == state_) return;
    // Stored before the links are told, because their UpdateState reads it back through State.
    state_ = state;
    const std::vector<TDataLink*> links = links_;
    for (TDataLink* link : links) link->UpdateState();
    if (OnStateChange) OnStateChange(*this);
}

int32_t TDataSource::LinkBufferCount() const {
    int32_t count = 1;
    for (const TDataLink* link : links_) count = std::max(count, link->BufferCount());
    return count;
}

TDataLink::~TDataLink() {
    if (dataSource_ != nullptr) std::erase(dataSource_->links_, this);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == dataSource_) return;
    if (dataSource_ != nullptr) std::erase(dataSource_->links_, this);
    dataSource_ = source;
    if (dataSource_ != nullptr) dataSource_->links_.push_back(this);
    // The window is resized before UpdateState, so ActiveChanged already finds enough buffers.
    if (TDataSet* dataSet = DataSet(); dataSet != nullptr && dataSet->Active()) dataSet->UpdateBufferCount();
    UpdateState();
}

TDataSet* TDataLink::DataSet() const {
    return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr;
}

void TDataLink::SetBufferCount(int32_t count) {
    bufferCount_ = std::max(count, 1);
    if (TDataSet* dataSet = DataSet(); dataSet != nullptr && dataSet->Active()) dataSet->UpdateBufferCount();
}

int32_t TDataLink::ActiveRecord() const {
    TDataSet* dataSet = DataSet();
    return dataSet != nullptr ? dataSet->ActiveRecord() : 0;
}

bool TDataLink::Edit() {
    // active_ implies a source with an open dataset, so DataSet() is not null here. The new state
    // comes back through the source into UpdateState, which sets editing_.
    if (active_ && !editing_) DataSet()->Edit();
    return editing_;
}

void TDataLink::UpdateState() {
    const TDataSetState state = dataSource_ != nullptr ? dataSource_->State() : TDataSetState::dsInactive;
    const bool active = state != TDataSetState::dsInactive;
    const bool editing = state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
    // Flags are set before their hooks run, so a hook reads the new value. Closing straight from
    // dsEdit calls ActiveChanged first, then EditingChanged.
    if (active != active_) {
        active_ = active;
        ActiveChanged();
    }
    if (editing != editing_) {
        editing_ = editing;
        EditingChanged();
    }
}

void TDataLink::DataEvent(TDataEvent event, TField* field, int32_t distance) {
    switch (event) {
        case TDataEvent::deFieldChange:
            return RecordChanged(field);
        case TDataEvent::deRecordChange:
            return RecordChanged(nullptr);
        case TDataEvent::deDataSetChange:
            return DataSetChanged();
        case TDataEvent::deDataSetScroll:
            return DataSetScrolled(distance);
        case TDataEvent::deLayoutChange:
            return LayoutChanged();
        case TDataEvent::deUpdateRecord:
            return UpdateData();
        case TDataEvent::deCheckBrowseMode:
            return CheckBrowseMode();
        default:
            return;
    }
}

void TDetailDataLink::SetDataSource(TDataSource* source) {
    const TDataSet* detail = GetDetailDataSet();
    if (source != nullptr && detail != nullptr && detail->IsLinkedTo(source))
        DatabaseError("Circular data links are not allowed", detail);
    TDataLink::SetDataSource(source);
}

void TMasterDataLink::SetFieldNames(const std::string& names) {
    fieldNames_ = names;
    ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
    // These point at the master's own fields, so they are dropped first and looked up again only
    // while it is open.
    fields_.clear();
    if (Active()) fields_ = DataSet()->GetFieldList(fieldNames_);
    // A closed or dying detail gets its field list renewed but no callback.
    if (!detail_->Active() || detail_->IsDestroying()) return;
    if (Active() && !fields_.empty()) {
        if (OnMasterChange) OnMasterChange();
    } else if (OnMasterDisable) {
        OnMasterDisable();
    }
}

void TMasterDataLink::CheckBrowseMode() {
    if (detail_->Active()) detail_->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* field) {
    // In dsSetKey the values belong to a search key, not to a record the detail could follow.
    if (DataSource()->State() == TDataSetState::dsSetKey || fields_.empty()) return;
    // A null field means the whole record changed and passes; a single field passes only if it is
    // one of those followed.
    if (field != nullptr && std::find(fields_.begin(), fields_.end(), field) == fields_.end()) return;
    if (OnMasterChange) OnMasterChange();
}

}  // namespace dataset
