/*
 * Keeps the dependent values of field and index definitions in step with each other. A field
 * definition's setters store the value and call Changed; assignment and AddWithNumber go through
 * them in a fixed order, because setting the type resets the size. An index definition ties its
 * options to its field lists: an expression index shows no fields, a descending field list turns
 * the descending option on, and that option can fill the list. Both collections create their items
 * through factories of the engine's own classes, which the casts on items rely on.
 */
#include "engine/components/definitions.h"

#include <memory>

#include "platform/dataset/components/database_error.h"
#include "platform/dataset/core/dataset.h"

namespace zeltra {

using dataset::TIndexOption;

void TZELTRAFieldDef::SetFieldNo(int32_t fieldNo) {
    fieldNo_ = fieldNo;
    Changed(false);
}

void TZELTRAFieldDef::SetDataType(TFieldType dataType) {
    dataType_ = dataType;
    size_ = DefaultFieldSize(dataType);
    Changed(false);
}

void TZELTRAFieldDef::SetSize(int32_t size) {
    size_ = size;
    Changed(false);
    // The size is already stored when the check throws, so a caller that must not keep a refused
    // size has to undo it, as AddWithNumber does. Size 0 and an unknown type skip the check.
    if (dataType_ != dataset::ftUnknown && size != 0) CheckFieldSize(dataType_, size);
}

void TZELTRAFieldDef::SetAttributes(dataset::TFieldAttributes attributes) {
    attributes_ = attributes;
    Changed(false);
}

void TZELTRAFieldDef::SetRequired(bool required) {
    dataset::TFieldAttributes attributes = attributes_;
    if (required)
        attributes.Include(dataset::TFieldAttribute::faRequired);
    else
        attributes.Exclude(dataset::TFieldAttribute::faRequired);
    SetAttributes(attributes);
}

void TZELTRAFieldDef::CopyFrom(const dataset::TFieldDef& source) {
    SetFieldNo(source.FieldNo());
    SetName(source.Name());
    // The type goes before the size: SetDataType overwrites the size with the type's default, so
    // the reverse order would lose the source's size.
    SetDataType(source.DataType());
    SetSize(source.Size());
    SetAttributes(source.Attributes());
}

void TZELTRAFieldDef::Assign(const dataset::TPersistent& source) {
    if (auto* platform = dynamic_cast<const dataset::TFieldDef*>(&source)) {
        dataset::TCollectionUpdate update(Collection());
        return CopyFrom(*platform);
    }
    auto* other = dynamic_cast<const TZELTRAFieldDef*>(&source);
    // A source of neither kind is left to the base class.
    if (other == nullptr) return TNamedItem::Assign(source);
    dataset::TCollectionUpdate update(Collection());
    SetFieldNo(other->fieldNo_);
    SetName(other->Name());
    SetDataType(other->dataType_);
    SetSize(other->size_);
    SetAttributes(other->attributes_);
    DefaultValue = other->DefaultValue;
    MinValue = other->MinValue;
    MaxValue = other->MaxValue;
    Description = other->Description;
    CharCase = other->CharCase;
    Compression = other->Compression;
}

void TZELTRAFieldDef::AssignTo(dataset::TPersistent& dest) const {
    auto* platform = dynamic_cast<dataset::TFieldDef*>(&dest);
    if (platform == nullptr) return TNamedItem::AssignTo(dest);
    dataset::TCollectionUpdate update(platform->Collection());
    platform->SetFieldNo(fieldNo_);
    platform->SetName(Name());
    platform->SetDataType(dataType_);
    platform->SetSize(size_);
    // The engine's definition holds neither a precision nor an internal-calculation flag, so both
    // are reset rather than left from the target's earlier use.
    platform->SetPrecision(0);
    platform->SetAttributes(attributes_);
    platform->SetInternalCalcField(false);
}

TZELTRAFieldDefs::TZELTRAFieldDefs(dataset::TDataSetBase* dataSet)
    : TDefCollection(dataSet, [] { return std::make_unique<TZELTRAFieldDef>(); }) {}

TZELTRAFieldDef* TZELTRAFieldDefs::AddWithNumber(int32_t fieldNo, const std::string& name,
                                                 TFieldType dataType, int32_t size, bool required,
                                                 const std::string& defaultValue, const std::string& minValue,
                                                 const std::string& maxValue, const std::string& description,
                                                 TFieldCharCase charCase, uint8_t compression) {
    // Checked before the item is created, so there is nothing to take back.
    if (name.empty()) dataset::DatabaseError("Field name missing", DataSet());
    dataset::TCollectionUpdate update(this);
    auto* def = static_cast<TZELTRAFieldDef*>(TCollection::Add());
    try {
        def->SetFieldNo(fieldNo);
        def->SetName(name);
        def->SetDataType(dataType);
        // The size given wins over the type's default even when it is 0: with the default
        // argument, SetDataType first stores the default size and this call then replaces it with
        // 0, unchecked.
        def->SetSize(size);
        def->SetRequired(required);
    } catch (...) {
        // Takes the half-filled definition out again, then passes the error on; def must not be
        // used after this.
        Delete(def->Index());
        throw;
    }
    def->DefaultValue = defaultValue;
    def->MinValue = minValue;
    def->MaxValue = maxValue;
    def->Description = description;
    def->CharCase = charCase;
    def->Compression = compression;
    return def;
}

TZELTRAFieldDef* TZELTRAFieldDefs::Add(const std::string& name, TFieldType dataType, int32_t size,
                                       bool required, const std::string& defaultValue,
                                       const std::string& minValue, const std::string& maxValue,
                                       const std::string& description, TFieldCharCase charCase,
                                       uint8_t compression) {
    return AddWithNumber(0, name, dataType, size, required, defaultValue, minValue, maxValue, description,
                         charCase, compression);
}

TZELTRAFieldDef& TZELTRAFieldDefs::Find(std::string_view name) const {
    dataset::TNamedItem* item = TDefCollection::Find(name);
    // The dereference below relies on this call throwing.
    if (item == nullptr) dataset::DatabaseErrorFmt("Field '%s' not found", {name}, DataSet());
    return *static_cast<TZELTRAFieldDef*>(item);
}

void TZELTRAFieldDefs::Update() {
    auto* dataSet = dynamic_cast<dataset::TDataSet*>(DataSet());
    if (dataSet == nullptr) return;
    // The dataset's own definitions do the work: they take over this collection's updated flag,
    // run their update, and the resulting flag is copied back.
    dataSet->FieldDefs().SetUpdated(Updated());
    dataSet->FieldDefs().Update();
    SetUpdated(dataSet->FieldDefs().Updated());
}

const std::string& TZELTRAIndexDef::Fields() const {
    // The result is a reference, so the empty text needs storage that outlives the call.
    static const std::string none;
    return Options().Contains(TIndexOption::ixExpression) ? none : TIndexDef::Fields();
}

void TZELTRAIndexDef::SetFields(const std::string& fields) {
    const bool expression = Options().Contains(TIndexOption::ixExpression);
    // An expression index goes on even when the text is equal, since its expression option still
    // has to be cleared.
    if (fields == TIndexDef::Fields() && !expression) return;
    if (expression) {
        dataset::TIndexOptions options = Options();
        options.Exclude(TIndexOption::ixExpression);
        // The base setter is used because the override could fill empty descending fields from the
        // old text before the new fields are stored.
        TIndexDef::SetOptions(options);
    }
    TIndexDef::SetFields(fields);
}

void TZELTRAIndexDef::SetDescFields(const std::string& fields) {
    if (fields == DescFields()) return;
    // Emptying the list leaves the descending option as it is.
    if (!fields.empty()) {
        dataset::TIndexOptions options = Options();
        options.Include(TIndexOption::ixDescending);
        TIndexDef::SetOptions(options);
    }
    TIndexDef::SetDescFields(fields);
}

void TZELTRAIndexDef::SetOptions(dataset::TIndexOptions options) {
    if (options == Options()) return;
    TIndexDef::SetOptions(options);
    // With fields "A;B", no descending fields and the descending option, the descending fields
    // become "A;B". An expression index gives an empty text here, so its list stays empty.
    if (options.Contains(TIndexOption::ixDescending) && DescFields().empty())
        TIndexDef::SetDescFields(Fields());
}

std::string TZELTRAIndexDef::DisplayName() const {
    std::string name = TIndexDef::DisplayName();
    if (name.empty() && Options().Contains(TIndexOption::ixPrimary)) return "<Primary>";
    return name;
}

void TZELTRAIndexDef::Assign(const dataset::TPersistent& source) {
    TIndexDef::Assign(source);
    if (auto* other = dynamic_cast<const TZELTRAIndexDef*>(&source)) {
        Compression = other->Compression;
        NoKeyStatistics = other->NoKeyStatistics;
    }
}

TZELTRAIndexDefs::TZELTRAIndexDefs(dataset::TDataSetBase* dataSet)
    : TIndexDefs(dataSet, [] { return std::make_unique<TZELTRAIndexDef>(); }) {}

TZELTRAIndexDef* TZELTRAIndexDefs::Add(const std::string& name, const std::string& fields,
                                       dataset::TIndexOptions options, const std::string& descFields,
                                       TIndexCompression compression, bool noKeyStatistics) {
    if (IndexOf(name) >= 0) dataset::DatabaseErrorFmt("Duplicate index name '%s'", {name}, DataSet());
    dataset::TCollectionUpdate update(this);
    auto* def = static_cast<TZELTRAIndexDef*>(AddIndexDef());
    def->SetName(name);
    // Fields come before options: SetOptions may copy them into the descending fields, and
    // SetFields would clear an expression option set earlier.
    def->SetFields(fields);
    def->SetDescFields(descFields);
    dataset::TIndexOptions withDescending = options;
    // SetOptions replaces the whole set, so the option that SetDescFields turned on is carried
    // over. Empty options with descending fields "B" thus still end up descending.
    if (def->Options().Contains(TIndexOption::ixDescending))
        withDescending.Include(TIndexOption::ixDescending);
    def->SetOptions(withDescending);
    def->Compression = compression;
    def->NoKeyStatistics = noKeyStatistics;
    return def;
}

}  // namespace zeltra
