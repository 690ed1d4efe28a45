#pragma once
// A dataset of one record for tests of fields and definitions: it keeps each
// field's native bytes (or null) and each BLOB's bytes, validates values as a
// real dataset does before it stores them, and counts the calls the
// definition collections make.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/dataset/fields/dataset_base.h"
#include "platform/dataset/fields/field.h"

namespace dataset::testing {

class TRecordDataSet : public TDataSetBase {
public:
    explicit TRecordDataSet(TComponent* owner = nullptr) : TDataSetBase(owner) {}

    TDataSetState State() const override { return TDataSetState::dsEdit; }
    bool GetFieldData(const TField& field, void* buffer) override;
    void SetFieldData(TField& field, const void* buffer) override;
    std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;
    Variant GetStateFieldValue(TDataSetState, const TField& field) override { return field.AsVariant(); }
    void SetStateFieldValue(TDataSetState, TField& field, const Variant& value) override {
        field.SetAsVariant(value);
    }
    void InitFieldDefs() override { ++initFieldDefsCalls; }
    void UpdateIndexDefs() override { ++updateIndexDefsCalls; }
    void DefChanged(TDefCollection&) override { ++defChangedCalls; }

    // The bytes a field left (its BLOB's for a BLOB field); none while null.
    std::optional<std::vector<uint8_t>> Native(const TField& field) const;

    int initFieldDefsCalls = 0;
    int updateIndexDefsCalls = 0;
    int defChangedCalls = 0;

private:
    std::map<const TField*, std::optional<std::vector<uint8_t>>> values_;
    std::map<const TField*, std::vector<uint8_t>> blobs_;
};

}  // namespace dataset::testing
