/*
 * Turns a collection of function declarations into fixed-size byte records, and a single record
 * back into a declaration. BuildFunctionTable checks the counts over the whole collection, then
 * has MakeRecord translate one declaration at a time. Names, result types and items are read
 * through ResolveItem, which lets the first declaration of a name speak for later ones and
 * remembers its answer until Update clears it. Setters reach the engine's inactive check by
 * walking from parameter to function to collection to engine.
 */
#include "engine/components/custom_functions.h"

#include <memory>

#include "engine/components/component_messages.h"
#include "engine/components/engine_component.h"
#include "engine/components/field_type_map.h"
#include "platform/dataset/components/database_error.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

namespace {

constexpr std::size_t kNameOffset = 0;
constexpr std::size_t kResultTypeOffset = 129;
constexpr std::size_t kParamCountOffset = 131;
constexpr std::size_t kFirstParamOffset = 132;

// Expects a parameter count that BuildFunctionTable has already checked: the record has room for
// (260 - 132) / 2 = 64 parameters, and neither the loop nor the cast to one byte tests it again.
TCustomFunctionRecord MakeRecord(const TZELTRAFunction& function) {
    TCustomFunctionRecord record{};
    // A longer name is cut to what fits behind the length byte, so two names that differ only
    // after character 128 give the same name bytes.
    const std::string name = function.Name().substr(0, TCustomFunctionDeclaration::kMaxNameLength);
    const TEngineFieldType result = EngineFieldType(function.ResultType());
    // Type 0 means the engine has no type for this field type, and such a function must not reach
    // the table.
    if (result.Type == 0) dataset::DatabaseErrorFmt(messages::kNoFunctionResultType, {name});
    record[kNameOffset] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), record.begin() + kNameOffset + 1);
    record[kResultTypeOffset] = result.Type;
    record[kResultTypeOffset + 1] = result.SubType;
    const TZELTRAFunctionParams& params = function.Params();
    record[kParamCountOffset] = static_cast<uint8_t>(params.Count());
    for (int32_t n = 0; n < params.Count(); ++n) {
        const TEngineFieldType type = EngineFieldType(params.Items(n)->DataType());
        if (type.Type == 0) dataset::DatabaseErrorFmt(messages::kFunctionParamTypeMissing, {name});
        // Two bytes per parameter: parameter 0 lies at 132 and 133, parameter 2 at 132 + 2 * 2 =
        // 136 and 137.
        record[kFirstParamOffset + 2 * static_cast<std::size_t>(n)] = type.Type;
        record[kFirstParamOffset + 2 * static_cast<std::size_t>(n) + 1] = type.SubType;
    }
    return record;
}

}  // namespace

TCustomFunctionDeclaration DeclarationFromRecord(const TCustomFunctionRecord& record) {
    TCustomFunctionDeclaration declaration;
    // The length byte bounds the name, so the zero padding behind it does not become part of the
    // text.
    declaration.Name = rtl::ShortString(std::string_view(
        reinterpret_cast<const char*>(record.data() + kNameOffset + 1), record[kNameOffset]));
    declaration.ResultType = record[kResultTypeOffset];
    declaration.ResultSubType = record[kResultTypeOffset + 1];
    declaration.ArgumentCount = record[kParamCountOffset];
    for (std::size_t n = 0; n < declaration.ArgumentCount; ++n)
        declaration.ArgumentTypes[n] = {record[kFirstParamOffset + 2 * n],
                                        record[kFirstParamOffset + 2 * n + 1]};
    return declaration;
}

// ---- TZELTRAFunctionParam ----------------------------------------------------

void TZELTRAFunctionParam::SetDataType(dataset::TFieldType value) {
    // An equal value returns before the check, so writing the type a parameter already has is
    // accepted even while the engine is active. Beyond this line the parameter must belong to a
    // collection, because the function is reached through it without a null test.
    if (value == dataType_) return;
    static_cast<TZELTRAFunctionParams*>(Collection())->Function().CheckInactive();
    dataType_ = value;
}

void TZELTRAFunctionParam::Assign(const dataset::TPersistent& source) {
    const auto* param = dynamic_cast<const TZELTRAFunctionParam*>(&source);
    if (param == nullptr) return TCollectionItem::Assign(source);
    static_cast<TZELTRAFunctionParams*>(Collection())->Function().CheckInactive();
    dataType_ = param->dataType_;
}

// ---- TZELTRAFunctionParams ---------------------------------------------------

TZELTRAFunctionParams::TZELTRAFunctionParams(TZELTRAFunction& function)
    : TCollection([] { return std::make_unique<TZELTRAFunctionParam>(); }), function_(function) {}

dataset::TPersistent* TZELTRAFunctionParams::GetOwner() const {
    return &function_;
}

void TZELTRAFunctionParams::Assign(const dataset::TPersistent& source) {
    // Checked before the base class touches the items, so a refused assignment leaves the present
    // parameters as they were.
    function_.CheckInactive();
    TCollection::Assign(source);
}

// ---- TZELTRAFunction ---------------------------------------------------------

TZELTRAFunction::TZELTRAFunction() = default;
TZELTRAFunction::~TZELTRAFunction() = default;

void TZELTRAFunction::CheckInactive() const {
    // A function outside a collection has no engine to ask and may be changed at any time.
    if (Collection() != nullptr) static_cast<TZELTRAFunctions*>(Collection())->Engine().CheckInactive();
}

TZELTRAFunction* TZELTRAFunction::ResolveItem() const {
    // An unnamed function, or one outside a collection, stands for itself. A named one in a
    // collection is sure to be found, since the search reaches at least the function itself, so
    // the error in FunctionByName does not arise from here. With items "Total" and "TOTAL", the
    // second resolves to the first.
    if (resolved_ == nullptr) {
        auto* self = const_cast<TZELTRAFunction*>(this);
        resolved_ = Collection() != nullptr && !name_.empty()
                        ? &static_cast<TZELTRAFunctions*>(Collection())->FunctionByName(name_)
                        : self;
    }
    return resolved_;
}

const std::string& TZELTRAFunction::Name() const {
    return ResolveItem()->name_;
}

void TZELTRAFunction::SetName(const std::string& value) {
    // The new name goes to the resolved declaration: renaming the second of two that share a name
    // changes the text held by the first.
    TZELTRAFunction* item = ResolveItem();
    if (value == item->name_) return;
    CheckInactive();
    item->name_ = value;
}

dataset::TFieldType TZELTRAFunction::ResultType() const {
    return ResolveItem()->resultType_;
}

void TZELTRAFunction::SetResultType(dataset::TFieldType value) {
    TZELTRAFunction* item = ResolveItem();
    if (value == item->resultType_) return;
    CheckInactive();
    item->resultType_ = value;
}

void TZELTRAFunction::SetParams(const TZELTRAFunctionParams& value) {
    CheckInactive();
    params_.Assign(value);
}

void TZELTRAFunction::Assign(const dataset::TPersistent& source) {
    const auto* function = dynamic_cast<const TZELTRAFunction*>(&source);
    if (function == nullptr) return TCollectionItem::Assign(source);
    // Comes before the first write, so a refused assignment changes nothing. The source's name and
    // result type are read through its own ResolveItem, its parameters directly.
    CheckInactive();
    resultType_ = function->ResultType();
    SetName(function->Name());
    params_.Assign(function->params_);
}

std::string TZELTRAFunction::DisplayName() const {
    return Name().empty() ? TCollectionItem::DisplayName() : Name();
}

// ---- TZELTRAFunctions --------------------------------------------------------

TZELTRAFunctions::TZELTRAFunctions(TZELTRAEngine& engine)
    : TCollection([] { return std::make_unique<TZELTRAFunction>(); }), engine_(engine) {}

dataset::TPersistent* TZELTRAFunctions::GetOwner() const {
    return &engine_;
}

TZELTRAFunction* TZELTRAFunctions::Items(int32_t index) const {
    return static_cast<TZELTRAFunction*>(TCollection::Items(index))->ResolveItem();
}

TZELTRAFunction* TZELTRAFunctions::FindFunction(std::string_view name) const {
    // By the names the items hold themselves: resolving an item looks here.
    for (int32_t n = 0; n < Count(); ++n) {
        auto* item = static_cast<TZELTRAFunction*>(TCollection::Items(n));
        if (rtl::AnsiSameText(item->name_, name)) return item;
    }
    return nullptr;
}

TZELTRAFunction& TZELTRAFunctions::FunctionByName(std::string_view name) const {
    TZELTRAFunction* function = FindFunction(name);
    if (function == nullptr) dataset::DatabaseErrorFmt(messages::kFunctionNotFound, {name}, &engine_);
    return *function;
}

void TZELTRAFunctions::Assign(const dataset::TPersistent& source) {
    engine_.CheckInactive();
    TCollection::Assign(source);
}

void TZELTRAFunctions::Update(dataset::TCollectionItem* item) {
    // A change to the collection can make another declaration the first of its name or leave a
    // remembered pointer to a freed item, so the answers are dropped together and looked up again
    // on the next use.
    for (int32_t n = 0; n < Count(); ++n)
        static_cast<TZELTRAFunction*>(TCollection::Items(n))->resolved_ = nullptr;
    TCollection::Update(item);
}

std::vector<TCustomFunctionRecord> TZELTRAFunctions::BuildFunctionTable() const {
    // Both limits are tested over the whole collection before the first record is built, and a
    // count equal to the limit passes. The types are tested later, inside MakeRecord.
    if (static_cast<std::size_t>(Count()) > kMaxCustomFunctions)
        dataset::DatabaseError(messages::kTooManyFunctions);
    for (int32_t n = 0; n < Count(); ++n) {
        if (Items(n)->Params().Count() > TCustomFunctionDeclaration::kMaxArguments)
            dataset::DatabaseErrorFmt(messages::kTooManyFunctionParams, {Items(n)->Name()});
    }
    std::vector<TCustomFunctionRecord> records;
    records.reserve(static_cast<std::size_t>(Count()));
    // Items resolves duplicates, so two declarations of one name give two identical records and
    // the table keeps one record per item.
    for (int32_t n = 0; n < Count(); ++n) records.push_back(MakeRecord(*Items(n)));
    return records;
}

}  // namespace zeltra
