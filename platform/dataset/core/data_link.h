#pragma once
// Data sources and data links: a data source joins one dataset to the links
// that follow it (controls, a detail dataset), and hands every data event of
// the dataset to them, each link turning it into the call that fits.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dataset/components/component.h"
#include "platform/dataset/core/dataset_types.h"
#include "platform/dataset/field_type.h"

namespace dataset {

class TDataLink;

class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* owner = nullptr) : TComponent(owner) {}
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    // "Circular data links are not allowed" for a dataset that follows this source.
    void SetDataSet(TDataSet* dataSet);
    // True when DataSet follows this source, directly or through its masters.
    bool IsLinkedTo(const TDataSet* dataSet) const;
    TDataSetState State() const { return state_; }

    std::function<void(TDataSource&)> OnStateChange;
    std::function<void(TDataSource&, TField*)> OnDataChange;

private:
    friend class TDataSet;
    friend class TDataLink;

    void DataEvent(TDataEvent event, TField* field, int32_t distance);
    // Follows the dataset's state, telling the links what changed.
    void UpdateState();
    int32_t LinkBufferCount() const;

    TDataSet* dataSet_ = nullptr;
    TDataSetState state_ = TDataSetState::dsInactive;
    std::vector<TDataLink*> links_;
};

class TDataLink {
public:
    TDataLink() = default;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;
    virtual ~TDataLink();

    TDataSource* DataSource() const { return dataSource_; }
    virtual void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    // The source has an open dataset.
    bool Active() const { return active_; }
    // The dataset is editing or inserting.
    bool Editing() const { return editing_; }
    // Records the link shows at once; the dataset's window is at least as large.
    int32_t BufferCount() const { return bufferCount_; }
    void SetBufferCount(int32_t count);
    int32_t ActiveRecord() const;
    // Puts the dataset into edit; True when it is editing afterwards.
    bool Edit();

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int32_t) { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField*) {}
    virtual void UpdateData() {}

private:
    friend class TDataSource;

    void DataEvent(TDataEvent event, TField* field, int32_t distance);
    void UpdateState();

    TDataSource* dataSource_ = nullptr;
    int32_t bufferCount_ = 1;
    bool active_ = false;
    bool editing_ = false;
};

// A link through which a dataset follows its master: the source must not
// lead back to that dataset.
class TDetailDataLink : public TDataLink {
public:
    // "Circular data links are not allowed" for a source that leads back to the detail dataset.
    void SetDataSource(TDataSource* source) override;
    virtual TDataSet* GetDetailDataSet() const { return nullptr; }
};

// The link of a detail dataset to the fields of its master (named in
// FieldNames, separated by semicolons): OnMasterChange runs whenever the
// master moves or one of those fields changes, OnMasterDisable when the
// master closes or has no fields to follow.
class TMasterDataLink : public TDetailDataLink {
public:
    explicit TMasterDataLink(TDataSet* detail) : detail_(detail) {}

    const std::string& FieldNames() const { return fieldNames_; }
    void SetFieldNames(const std::string& names);
    const std::vector<TField*>& Fields() const { return fields_; }
    TDataSet* GetDetailDataSet() const override { return detail_; }

    std::function<void()> OnMasterChange;
    std::function<void()> OnMasterDisable;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override { ActiveChanged(); }
    void RecordChanged(TField* field) override;

private:
    TDataSet* detail_;
    std::string fieldNames_;
    std::vector<TField*> fields_;
};

}  // namespace dataset
