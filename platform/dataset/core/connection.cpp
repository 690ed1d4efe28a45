/*
 * Opens and closes a connection with events around each change, and keeps the list of datasets to
 * be closed before it disconnects. A state set while loading is only remembered in
 * loadedConnected_, and Loaded applies it.
 */
#include "platform/dataset/core/connection.h"

#include <algorithm>

#include "platform/dataset/core/dataset.h"

namespace dataset {

void TCustomConnection::SetConnected(bool connected) {
    if (IsLoading()) {
        loadedConnected_ = connected;
        return;
    }
    if (connected == GetConnected()) return;
    if (connected) {
        Fire(BeforeConnect);
        DoConnect();
        Fire(AfterConnect);
        return;
    }
    Fire(BeforeDisconnect);
    // The loop runs over a copy, because a dataset that unregisters while closing would change
    // dataSets_.
    const std::vector<TDataSet*> dataSets = dataSets_;
    for (TDataSet* dataSet : dataSets) dataSet->Close();
    DoDisconnect();
    Fire(AfterDisconnect);
}

void TCustomConnection::RegisterClient(TDataSet* dataSet) {
    if (std::find(dataSets_.begin(), dataSets_.end(), dataSet) != dataSets_.end()) return;
    dataSets_.push_back(dataSet);
    dataSet->FreeNotification(this);
}

void TCustomConnection::UnRegisterClient(TDataSet* dataSet) {
    std::erase(dataSets_, dataSet);
    dataSet->RemoveFreeNotification(this);
}

void TCustomConnection::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove)
        std::erase_if(dataSets_, [component](const TDataSet* dataSet) { return dataSet == component; });
}

void TCustomConnection::Loaded() {
    // The base call must come first: it clears csLoading, without which SetConnected would only
    // store the value again.
    TComponent::Loaded();
    if (loadedConnected_) SetConnected(true);
}

}  // namespace dataset
