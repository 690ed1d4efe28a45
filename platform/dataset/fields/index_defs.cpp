/*
 * Describes a dataset's indexes and picks one that serves a given list of key fields. Setters
 * store and notify, and Add and Assign hold a TCollectionUpdate around their steps.
 * GetIndexForFields has the dataset refresh the definitions, then searches them in two passes;
 * FindIndexForFields turns its null into an error.
 */
#include "platform/dataset/fields/index_defs.h"

#include <memory>

#include "platform/dataset/components/database_error.h"
#include "platform/rtl/ansi_case.h"

namespace dataset {

void TIndexDef::SetFields(const std::string& fields) {
    fields_ = fields;
    Changed(false);
}

void TIndexDef::SetDescFields(const std::string& fields) {
    descFields_ = fields;
    Changed(false);
}

void TIndexDef::SetOptions(TIndexOptions options) {
    options_ = options;
    Changed(false);
}

void TIndexDef::Assign(const TPersistent& source) {
    auto* other = dynamic_cast<const TIndexDef*>(&source);
    if (other == nullptr) return TNamedItem::Assign(source);
    TCollectionUpdate update(Collection());
    // Can raise on a duplicate, so it runs before the fields and options are overwritten.
    SetName(other->Name());
    fields_ = other->fields_;
    descFields_ = other->descFields_;
    options_ = other->options_;
    Changed(false);
}

TIndexDefs::TIndexDefs(TDataSetBase* dataSet)
    : TIndexDefs(dataSet, [] { return std::make_unique<TIndexDef>(); }) {}

// The factory must make items derived from TIndexDef, because Items and Find cast to that type
// unchecked.
TIndexDefs::TIndexDefs(TDataSetBase* dataSet, TItemFactory makeItem)
    : TDefCollection(dataSet, std::move(makeItem)) {}

TIndexDef* TIndexDefs::AddIndexDef() {
    return static_cast<TIndexDef*>(TCollection::Add());
}

TIndexDef* TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options) {
    // Tested before the item exists, so a duplicate adds nothing.
    if (IndexOf(name) >= 0) DatabaseErrorFmt("Duplicate index name '%s'", {name}, DataSet());
    TCollectionUpdate update(this);
    TIndexDef* def = AddIndexDef();
    def->SetName(name);
    def->SetFields(fields);
    def->SetOptions(options);
    return def;
}

TIndexDef& TIndexDefs::Find(std::string_view name) const {
    TNamedItem* item = TDefCollection::Find(name);
    if (item == nullptr) DatabaseErrorFmt("Index '%s' not found", {name}, DataSet());
    return *static_cast<TIndexDef*>(item);
}

TIndexDef& TIndexDefs::FindIndexForFields(std::string_view fields) {
    TIndexDef* def = GetIndexForFields(fields, false);
    if (def == nullptr) DatabaseErrorFmt("No index for fields '%s'", {fields}, DataSet());
    return *def;
}

TIndexDef* TIndexDefs::GetIndexForFields(std::string_view fields, bool caseInsensitive) {
    Update();
    auto candidate = [&](const TIndexDef& def) {
        const TIndexOptions options = def.Options();
        if (options.Contains(TIndexOption::ixDescending) || options.Contains(TIndexOption::ixExpression))
            return false;
        // Without caseInsensitive both kinds of index qualify; the flag only adds a demand.
        return !caseInsensitive || options.Contains(TIndexOption::ixCaseInsensitive);
    };
    // The exact pass covers the whole list first, so for Name an index on Name wins over an
    // earlier one on Name;City.
    for (int32_t i = 0; i < Count(); ++i)
        if (candidate(*Items(i)) && rtl::AnsiSameText(Items(i)->Fields(), fields)) return Items(i);
    // The order of the keys counts. For City;Name, 9 characters long, the keys City;Name;Zip match
    // because a semicolon stands at position 9, while Name;City;Zip do not.
    for (int32_t i = 0; i < Count(); ++i) {
        const std::string& keys = Items(i)->Fields();
        // A prefix counts only when it ends at a field boundary: EmpID must
        // not pick an index on EmpIDX.
        if (candidate(*Items(i)) && keys.size() >= fields.size() &&
            rtl::AnsiSameText(std::string_view(keys).substr(0, fields.size()), fields) &&
            (keys.size() == fields.size() || keys[fields.size()] == ';'))
            return Items(i);
    }
    return nullptr;
}

void TIndexDefs::Update() {
    // The Updated flag is not consulted, so each call reaches the dataset; without one the
    // definitions stay as they are.
    if (DataSet() != nullptr) DataSet()->UpdateIndexDefs();
}

}  // namespace dataset
