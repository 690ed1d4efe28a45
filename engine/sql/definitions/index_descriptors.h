#pragma once
// The index descriptors that CREATE TABLE, CREATE INDEX and ALTER TABLE hand
// to the table operations, made from parsed index definitions. Key fields
// are bound by name, ignoring case, to the given field definitions, or to
// the RecordID and RecordHash pseudo columns; a name that binds to nothing
// raises the expected-column-name error at it.
#include <span>

#include "engine/foundation/values/field_types.h"
#include "engine/storage/files/index_descriptor.h"

namespace zeltra {

class TCreateIndex;
class TExpressionVerifier;

// Name, flags, compression and key fields; descending when any key field is.
TIndexDescriptor IndexDescriptorOf(const TCreateIndex& index, std::span<const TFieldDefinition> fields,
                                   TExpressionVerifier& verifier);
// The full-text index over the definition's fields, which have no order.
TIndexDescriptor TextIndexDescriptorOf(const TCreateIndex& index, std::span<const TFieldDefinition> fields,
                                       TExpressionVerifier& verifier);

}  // namespace zeltra
