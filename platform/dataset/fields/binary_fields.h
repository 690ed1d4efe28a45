#pragma once
// Byte fields and BLOB fields. A bytes field's native form is its Size bytes;
// a variable-bytes field's a 2-byte length and room for Size bytes. A BLOB
// value lives outside the record: BLOB fields read and write it through a
// stream the dataset opens on it (CreateBlobStream).
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dataset/fields/field.h"

namespace dataset {

class TStream;

class TBytesField : public TField {
public:
    // Size 16.
    explicit TBytesField(TComponent* owner = nullptr) : TBytesField(owner, ftBytes) {}

    int32_t DataSize() const override { return Size(); }
    // A byte array.
    Variant AsVariant() const override;
    // The bytes as text.
    std::string AsString() const override;
    // At most Size bytes are kept; the rest of the value is zero.
    void SetAsString(std::string_view value) override;

protected:
    TBytesField(TComponent* owner, TFieldType dataType) : TField(owner, dataType, 16) {}
    // A byte array, or any other value by its text.
    void SetVarValue(const Variant& value) override;
    bool IsValidSize(int32_t size) const override { return size >= 0 && size <= UINT16_MAX; }
    // Between the value's bytes and the native form.
    virtual std::vector<uint8_t> Unpack(std::vector<uint8_t> native) const { return native; }
    virtual std::vector<uint8_t> Pack(std::string_view bytes) const;

private:
    bool ReadBytes(std::vector<uint8_t>& bytes) const;
};

class TVarBytesField : public TBytesField {
public:
    explicit TVarBytesField(TComponent* owner = nullptr) : TBytesField(owner, ftVarBytes) {}

    int32_t DataSize() const override { return Size() + 2; }

protected:
    std::vector<uint8_t> Unpack(std::vector<uint8_t> native) const override;
    std::vector<uint8_t> Pack(std::string_view bytes) const override;
};

class TBlobField : public TField {
public:
    // ftBlob, or another BLOB type (ftTypedBinary, ftOraBlob ...).
    explicit TBlobField(TComponent* owner = nullptr, TFieldType blobType = ftBlob)
        : TField(owner, blobType) {}

    bool IsBlob() const override { return true; }
    TFieldType BlobType() const { return DataType(); }
    // The whole value as text; Null for a null field.
    Variant AsVariant() const override;
    std::string AsString() const override;
    // Replaces the whole value.
    void SetAsString(std::string_view value) override;
    // Cuts the value to nothing.
    void Clear() override;

protected:
    void SetVarValue(const Variant& value) override;
    bool IsValidSize(int32_t size) const override { return size >= 0; }

private:
    std::unique_ptr<TStream> OpenStream(TBlobStreamMode mode) const;
};

class TMemoField : public TBlobField {
public:
    // ftMemo, or ftFmtMemo.
    explicit TMemoField(TComponent* owner = nullptr, TFieldType blobType = ftMemo)
        : TBlobField(owner, blobType) {}
};

class TGraphicField : public TBlobField {
public:
    explicit TGraphicField(TComponent* owner = nullptr) : TBlobField(owner, ftGraphic) {}
};

}  // namespace dataset
