#pragma once
// The engine's field and index definitions: what the framework's
// definitions carry plus the engine's own attributes (a field's default,
// minimum and maximum values, description, character case and BLOB
// compression; an index's key compression and key-statistics switch). A
// table describes itself with them and is created or altered from them.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/components/field_type_map.h"
#include "platform/dataset/fields/def_collection.h"
#include "platform/dataset/fields/field_defs.h"
#include "platform/dataset/fields/index_defs.h"

namespace zeltra {

class TZELTRAFieldDef : public dataset::TNamedItem {
public:
    // 0 marks a field the table has not numbered yet.
    int32_t FieldNo() const { return fieldNo_; }
    void SetFieldNo(int32_t fieldNo);
    TFieldType DataType() const { return dataType_; }
    // Also resets Size to the type's default size.
    void SetDataType(TFieldType dataType);
    int32_t Size() const { return size_; }
    // "Invalid field size" for a non-zero size the type does not allow.
    void SetSize(int32_t size);
    dataset::TFieldAttributes Attributes() const { return attributes_; }
    void SetAttributes(dataset::TFieldAttributes attributes);
    bool Required() const { return attributes_.Contains(dataset::TFieldAttribute::faRequired); }
    void SetRequired(bool required);

    // Engine literal texts.
    std::string DefaultValue;
    std::string MinValue;
    std::string MaxValue;
    std::string Description;
    TFieldCharCase CharCase = TFieldCharCase::fcNoChange;
    // BLOB compression level: 0 none, 1 to 9.
    uint8_t Compression = 0;

    // From a framework field definition (the engine attributes stay) or
    // from another engine one.
    void Assign(const dataset::TPersistent& source) override;
    // Only to a framework field definition.
    void AssignTo(dataset::TPersistent& dest) const override;

private:
    void CopyFrom(const dataset::TFieldDef& source);

    int32_t fieldNo_ = 0;
    int32_t size_ = 0;
    TFieldType dataType_ = dataset::ftUnknown;
    dataset::TFieldAttributes attributes_;
};

class TZELTRAFieldDefs : public dataset::TDefCollection {
public:
    explicit TZELTRAFieldDefs(dataset::TDataSetBase* dataSet);

    TZELTRAFieldDef* Items(int32_t index) const {
        return static_cast<TZELTRAFieldDef*>(TCollection::Items(index));
    }
    // "Field name missing" for an empty name; a definition whose values are
    // refused (an invalid size) is not kept.
    TZELTRAFieldDef* AddWithNumber(int32_t fieldNo, const std::string& name, TFieldType dataType,
                                   int32_t size = 0, bool required = false,
                                   const std::string& defaultValue = "", const std::string& minValue = "",
                                   const std::string& maxValue = "", const std::string& description = "",
                                   TFieldCharCase charCase = TFieldCharCase::fcNoChange,
                                   uint8_t compression = 0);
    // A new field: numbered when the table is altered.
    TZELTRAFieldDef* Add(const std::string& name, TFieldType dataType, int32_t size = 0,
                         bool required = false, const std::string& defaultValue = "",
                         const std::string& minValue = "", const std::string& maxValue = "",
                         const std::string& description = "",
                         TFieldCharCase charCase = TFieldCharCase::fcNoChange, uint8_t compression = 0);
    // "Field '%s' not found" when no definition has the name.
    TZELTRAFieldDef& Find(std::string_view name) const;
    // Has the dataset bring its definitions up to date.
    void Update();

protected:
    using TDefCollection::Update;
};

// Key compression of an index.
enum class TIndexCompression : uint8_t { icNone, icDuplicateByte, icTrailingByte, icFull };

class TZELTRAIndexDef : public dataset::TIndexDef {
public:
    // Empty for an expression index.
    const std::string& Fields() const override;
    // Makes the index a field index again.
    void SetFields(const std::string& fields) override;
    // A non-empty list makes the index descending.
    void SetDescFields(const std::string& fields) override;
    // Descending without descending fields makes every key field descending.
    void SetOptions(dataset::TIndexOptions options) override;
    // "<Primary>" for the unnamed primary index.
    std::string DisplayName() const override;

    TIndexCompression Compression = TIndexCompression::icNone;
    bool NoKeyStatistics = false;

    void Assign(const dataset::TPersistent& source) override;
};

class TZELTRAIndexDefs : public dataset::TIndexDefs {
public:
    explicit TZELTRAIndexDefs(dataset::TDataSetBase* dataSet);

    TZELTRAIndexDef* Items(int32_t index) const {
        return static_cast<TZELTRAIndexDef*>(TCollection::Items(index));
    }
    // "Duplicate index name '%s'" for a name the collection has.
    TZELTRAIndexDef* Add(const std::string& name, const std::string& fields, dataset::TIndexOptions options,
                         const std::string& descFields = "",
                         TIndexCompression compression = TIndexCompression::icNone,
                         bool noKeyStatistics = false);
    TZELTRAIndexDef& Find(std::string_view name) const {
        return static_cast<TZELTRAIndexDef&>(dataset::TIndexDefs::Find(name));
    }
    TZELTRAIndexDef& FindIndexForFields(std::string_view fields) {
        return static_cast<TZELTRAIndexDef&>(dataset::TIndexDefs::FindIndexForFields(fields));
    }
    TZELTRAIndexDef* GetIndexForFields(std::string_view fields, bool caseInsensitive) {
        return static_cast<TZELTRAIndexDef*>(dataset::TIndexDefs::GetIndexForFields(fields, caseInsensitive));
    }
};

}  // namespace zeltra
