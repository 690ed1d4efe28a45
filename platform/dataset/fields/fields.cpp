/*
 * Keeps a dataset's fields as a list of pointers in the order they were added and searches it by
 * name from the front.
 */
#include "platform/dataset/fields/fields.h"

#include <algorithm>

#include "platform/dataset/components/database_error.h"
#include "platform/dataset/fields/field.h"
#include "platform/rtl/ansi_case.h"

namespace dataset {

void TFields::Add(TField* field) {
    // Adding a listed field again keeps its place.
    if (std::find(fields_.begin(), fields_.end(), field) == fields_.end()) fields_.push_back(field);
}

void TFields::Remove(const TComponent* field) {
    std::erase_if(fields_, [field](const TField* listed) { return listed == field; });
}

TField* TFields::FindField(std::string_view name) const {
    // Add does not compare names, so of two fields with the same name the earlier is returned.
    for (TField* field : fields_)
        if (rtl::AnsiSameText(field->FieldName(), name)) return field;
    return nullptr;
}

TField& TFields::FieldByName(std::string_view name) const {
    TField* field = FindField(name);
    if (field == nullptr) DatabaseErrorFmt("Field '%s' not found", {name}, dataSet_);
    return *field;
}

}  // namespace dataset
