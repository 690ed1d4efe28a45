#pragma once
// A connection: something the datasets registered with it need while they
// are open (a database, a session). Disconnecting closes them first.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/dataset/components/component.h"

namespace dataset {

class TDataSet;

class TCustomConnection : public TComponent {
public:
    using TComponent::TComponent;

    bool Connected() const { return GetConnected(); }
    // While the component is loading the value is only remembered; Loaded applies it.
    void SetConnected(bool connected);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    int32_t DataSetCount() const { return static_cast<int32_t>(dataSets_.size()); }
    TDataSet* DataSets(int32_t index) const { return dataSets_.at(static_cast<std::size_t>(index)); }
    void RegisterClient(TDataSet* dataSet);
    void UnRegisterClient(TDataSet* dataSet);

    std::function<void(TCustomConnection&)> BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

    void Notification(TComponent* component, TOperation operation) override;

protected:
    virtual bool GetConnected() const = 0;
    virtual void DoConnect() {}
    virtual void DoDisconnect() {}
    void Loaded() override;

private:
    void Fire(const std::function<void(TCustomConnection&)>& event) {
        if (event) event(*this);
    }

    std::vector<TDataSet*> dataSets_;
    bool loadedConnected_ = false;
};

}  // namespace dataset
