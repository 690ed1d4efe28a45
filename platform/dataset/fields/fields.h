#pragma once
// The list of a dataset's fields, in the order the dataset shows them. The
// list does not own its fields: the dataset (their owner) frees them.
#include <cstdint>
#include <string_view>
#include <vector>

namespace dataset {

class TComponent;
class TField;

class TFields {
public:
    explicit TFields(const TComponent* dataSet) : dataSet_(dataSet) {}

    int32_t Count() const { return static_cast<int32_t>(fields_.size()); }
    TField* Fields(int32_t index) const { return fields_.at(static_cast<std::size_t>(index)); }
    auto begin() const { return fields_.begin(); }
    auto end() const { return fields_.end(); }

    void Add(TField* field);
    // A field being freed leaves the list (it may no longer be a TField by then).
    void Remove(const TComponent* field);
    void Clear() { fields_.clear(); }
    // The field of that name, compared without regard to case; null when none.
    TField* FindField(std::string_view name) const;
    // "Field '%s' not found" when no field has the name.
    TField& FieldByName(std::string_view name) const;

private:
    const TComponent* dataSet_;
    std::vector<TField*> fields_;
};

}  // namespace dataset
