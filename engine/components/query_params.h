#pragma once
// The parameters of a query, of a server procedure and of a custom function
// call: named values with a framework field type, a NULL flag and a bound
// flag. Parameters of one name share one value: every read and write goes to
// the first parameter of that name (its reference), so a marker used twice in
// one statement gets the value once.
//
// The collection also turns itself into the engine's form of parameter values
// (field definitions and one buffer of slots, see param_block.h) and back.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/components/field_type_map.h"
#include "engine/components/param_block.h"
#include "platform/dataset/components/collection.h"
#include "platform/dataset/values/variant.h"

namespace dataset {
class TField;
}

namespace zeltra {

class TZELTRAParams;

// Where the script scanner stands in a query's SQL text, and where the
// statement it scanned last begins (what error positions count from).
struct TScanPosition {
    // 1-based character position.
    int32_t Position = 1;
    int32_t Line = 1;
    int32_t Column = 1;
    int32_t StartLine = 1;
    int32_t StartColumn = 1;
    friend bool operator==(const TScanPosition&, const TScanPosition&) = default;
};

class TZELTRAParam : public dataset::TCollectionItem {
public:
    TZELTRAParam();

    const std::string& Name() const { return name_; }
    void SetName(const std::string& value);
    dataset::TFieldType DataType() const { return Reference().dataType_; }
    // The type changes before the value: the value is cleared.
    void SetDataType(dataset::TFieldType value);
    dataset::Variant Value() const { return Reference().value_; }
    // Bound unless Unassigned; NULL for Null and Unassigned; a parameter of
    // no type takes the type of the value.
    void SetValue(const dataset::Variant& value);
    bool Bound() const { return Reference().bound_; }
    void SetBound(bool value) { Reference().bound_ = value; }
    void Clear();
    bool IsNull() const;

    // Each setter sets its type, then the value.
    void SetAsInteger(int32_t value) { SetTyped(dataset::ftInteger, dataset::Variant(value)); }
    void SetAsSmallInt(int16_t value) { SetTyped(dataset::ftSmallint, dataset::Variant(value)); }
    void SetAsWord(uint16_t value) { SetTyped(dataset::ftWord, dataset::Variant(value)); }
    void SetAsLargeInt(int64_t value) { SetTyped(dataset::ftLargeint, dataset::Variant(value)); }
    void SetAsBoolean(bool value) { SetTyped(dataset::ftBoolean, dataset::Variant(value)); }
    void SetAsFloat(double value) { SetTyped(dataset::ftFloat, dataset::Variant(value)); }
    void SetAsCurrency(rtl::Currency value) { SetTyped(dataset::ftCurrency, dataset::Variant(value)); }
    void SetAsBCD(rtl::Currency value) { SetTyped(dataset::ftBCD, dataset::Variant(value)); }
    void SetAsDate(rtl::TDateTime value) { SetTyped(dataset::ftDate, dataset::Variant::FromDate(value)); }
    void SetAsTime(rtl::TDateTime value) { SetTyped(dataset::ftTime, dataset::Variant::FromDate(value)); }
    void SetAsDateTime(rtl::TDateTime value) {
        SetTyped(dataset::ftDateTime, dataset::Variant::FromDate(value));
    }
    void SetAsString(const std::string& value) { SetTyped(dataset::ftString, dataset::Variant(value)); }
    void SetAsMemo(const std::string& value) { SetTyped(dataset::ftMemo, dataset::Variant(value)); }
    // The bytes as a string.
    void SetAsBlob(const std::string& value) { SetTyped(dataset::ftBlob, dataset::Variant(value)); }
    // A NULL parameter reads 0, False or the empty text.
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    bool AsBoolean() const;
    double AsFloat() const;
    rtl::Currency AsCurrency() const;
    rtl::TDateTime AsDateTime() const;
    // A Boolean reads "True" or "False".
    std::string AsString() const;

    // The engine's type of the value: 0 for a type the engine has none for; a
    // text over 512 characters goes as a memo.
    TEngineFieldType EngineType() const;
    // A text over 512 characters goes as a BLOB reference.
    bool SentAsBlob() const;

    // From another parameter (type, value, bound state and name) or from a
    // field (its value, its type and name; bound).
    void Assign(const dataset::TPersistent& source) override;
    // To a field: its value.
    void AssignTo(dataset::TPersistent& dest) const override;
    std::string DisplayName() const override;
    // Same value kind, value, case-sensitive name, type, NULL and bound state.
    bool IsEqual(const TZELTRAParam& other) const;

private:
    friend class TZELTRAParams;

    // The first parameter of this name in the collection (itself without a
    // name or a collection). Looked up on every use, so it never goes stale
    // while the collection changes.
    TZELTRAParam& Reference() const;
    void SetTyped(dataset::TFieldType type, const dataset::Variant& value);
    void AssignField(const dataset::TField& field);

    dataset::Variant value_;
    bool isNull_ = true;
    std::string name_;
    dataset::TFieldType dataType_ = dataset::ftUnknown;
    bool bound_ = false;
};

class TZELTRAParams : public dataset::TCollection {
public:
    // Owner names the collection in error messages; may be null.
    explicit TZELTRAParams(dataset::TPersistent* owner = nullptr);

    TZELTRAParam* Add() { return static_cast<TZELTRAParam*>(TCollection::Add()); }
    // The parameter that stands for item Index (the first of its name).
    TZELTRAParam& Items(int32_t index) const;
    TZELTRAParam& operator[](int32_t index) const { return Items(index); }
    // Compared without regard to case; null when there is none.
    TZELTRAParam* FindParam(std::string_view name) const;
    // "Parameter '%s' not found".
    TZELTRAParam& ParamByName(std::string_view name) const;
    // Every parameter of Source whose name this collection has is copied there.
    void AssignValues(const TZELTRAParams& source);
    bool IsEqual(const TZELTRAParams& other) const;

    // Scans the statement of Sql that starts at Position up to the next ";"
    // outside strings, names and comments, and answers its text with every
    // parameter marker (":name", ":\"a name\"", ":[name]") replaced by "?".
    // The ";" is dropped; the blanks and comments after it are kept as the
    // statement's tail and passed. With CreateParams the collection is
    // cleared first and gets one parameter per marker.
    std::string ParseSQL(std::string_view sql, TScanPosition& position, bool createParams);

    // The engine form of the parameters (param_block.h). Everything is
    // checked before anything is written: a parameter without a type or of
    // a type the engine cannot take, more than 1024 parameters, or slots of
    // 65,536 bytes or more in all are refused.
    TParamBlock BuildParamDefs() const;
    // The collection anew from engine parameters: named and typed by their
    // definitions, valued from their slots (NULL unless the presence byte is 1).
    void LoadFromParamDefs(std::span<const TFieldDefinition> definitions, std::span<const uint8_t> buffer,
                           const TBlobResolver& blobValue);

    dataset::TPersistent* GetOwner() const override { return owner_; }
    void AssignTo(dataset::TPersistent& dest) const override;

private:
    dataset::TPersistent* owner_;
};

}  // namespace zeltra
