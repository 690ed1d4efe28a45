#pragma once
// The declarations of the functions an application adds to the expression
// language and SQL: each names the function, its result type and the types
// of its parameters in the dataset framework's types. When the engine
// starts they become the core's function table, one 260-byte record each;
// the application computes the functions in the engine's OnCustomFunction.
//
// Every change of a declaration is refused while the engine is active: the
// core read the table when it started and keeps it until it stops.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/core/custom_function_declaration.h"
#include "platform/dataset/components/collection.h"
#include "platform/dataset/field_type.h"

namespace zeltra {

class TZELTRAEngine;
class TZELTRAFunction;

// One declaration as the core's table holds it, zero-filled: the name as a
// short string of at most 128 characters (bytes 0 to 128), the result's
// engine type and subtype (129, 130), the parameter count (131), then two
// bytes per parameter, its engine type and subtype (132 onwards).
inline constexpr std::size_t kCustomFunctionRecordSize = 260;
using TCustomFunctionRecord = std::array<uint8_t, kCustomFunctionRecordSize>;
static_assert(132 + 2 * TCustomFunctionDeclaration::kMaxArguments == kCustomFunctionRecordSize);

TCustomFunctionDeclaration DeclarationFromRecord(const TCustomFunctionRecord& record);

class TZELTRAFunctionParam : public dataset::TCollectionItem {
public:
    dataset::TFieldType DataType() const { return dataType_; }
    void SetDataType(dataset::TFieldType value);
    void Assign(const dataset::TPersistent& source) override;

private:
    dataset::TFieldType dataType_ = dataset::ftUnknown;
};

class TZELTRAFunctionParams : public dataset::TCollection {
public:
    explicit TZELTRAFunctionParams(TZELTRAFunction& function);

    TZELTRAFunctionParam* Add() { return static_cast<TZELTRAFunctionParam*>(TCollection::Add()); }
    TZELTRAFunctionParam* Items(int32_t index) const {
        return static_cast<TZELTRAFunctionParam*>(TCollection::Items(index));
    }
    TZELTRAFunction& Function() const { return function_; }
    dataset::TPersistent* GetOwner() const override;
    void Assign(const dataset::TPersistent& source) override;

private:
    TZELTRAFunction& function_;
};

class TZELTRAFunction : public dataset::TCollectionItem {
public:
    TZELTRAFunction();
    ~TZELTRAFunction() override;

    // Name and ResultType are those of the first declaration of the same
    // name (ResolveItem), so two declarations of one name never disagree.
    const std::string& Name() const;
    void SetName(const std::string& value);
    dataset::TFieldType ResultType() const;
    void SetResultType(dataset::TFieldType value);
    TZELTRAFunctionParams& Params() { return params_; }
    const TZELTRAFunctionParams& Params() const { return params_; }
    void SetParams(const TZELTRAFunctionParams& value);

    // The declaration that stands for this one: the remembered one, else the
    // collection's first declaration of this name, else this one.
    TZELTRAFunction* ResolveItem() const;
    void Assign(const dataset::TPersistent& source) override;
    std::string DisplayName() const override;

    // Checks that the declarations may change now.
    void CheckInactive() const;

private:
    friend class TZELTRAFunctions;
    mutable TZELTRAFunction* resolved_ = nullptr;
    std::string name_;
    dataset::TFieldType resultType_ = dataset::ftUnknown;
    TZELTRAFunctionParams params_{*this};
};

class TZELTRAFunctions : public dataset::TCollection {
public:
    explicit TZELTRAFunctions(TZELTRAEngine& engine);

    TZELTRAFunction* Add() { return static_cast<TZELTRAFunction*>(TCollection::Add()); }
    // The declaration that stands for the one at Index (ResolveItem).
    TZELTRAFunction* Items(int32_t index) const;
    // The first declaration of the name, compared without regard to case.
    TZELTRAFunction* FindFunction(std::string_view name) const;
    // FindFunction, else "Function '%s' not found".
    TZELTRAFunction& FunctionByName(std::string_view name) const;

    TZELTRAEngine& Engine() const { return engine_; }
    dataset::TPersistent* GetOwner() const override;
    void Assign(const dataset::TPersistent& source) override;

    // The core's function table, in collection order. Refuses, before any
    // record is made, more declarations than the table holds, more
    // parameters than a record holds, a result type the engine has no type
    // for and a parameter without a type.
    std::vector<TCustomFunctionRecord> BuildFunctionTable() const;

protected:
    void Update(dataset::TCollectionItem* item) override;

private:
    TZELTRAEngine& engine_;
};

}  // namespace zeltra
