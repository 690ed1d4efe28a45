#pragma once
// Every field class of the framework, and the class that serves each field type.
#include <memory>

#include "platform/dataset/fields/binary_fields.h"
#include "platform/dataset/fields/date_time_fields.h"
#include "platform/dataset/fields/numeric_fields.h"
#include "platform/dataset/fields/text_fields.h"

namespace dataset {

// A new field without owner or dataset of the class that serves Type; null
// for a type that no field class serves (ftUnknown, ftADT, ftVariant ...).
std::unique_ptr<TField> NewField(TFieldType type);

}  // namespace dataset
