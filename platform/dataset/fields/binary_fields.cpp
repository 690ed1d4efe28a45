/*
 * Converts byte and BLOB values between their stored form and text or variants. Byte fields share
 * one path: reading fetches the native bytes and passes them through Unpack, writing passes the
 * value through Pack, and the variable-length field overrides just these two to handle its length
 * prefix. BLOB fields bypass the record buffer and open a new dataset stream for each read or
 * write.
 */
#include "platform/dataset/fields/binary_fields.h"

#include <algorithm>
#include <memory>

#include "platform/dataset/fields/dataset_base.h"
#include "platform/dataset/values/stream.h"
#include "platform/rtl/endian.h"

namespace dataset {

namespace {

// The view borrows the vector's storage, so callers copy it into a string while the vector is
// alive.
std::string_view AsText(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A byte array's bytes, or any other value's text.
std::string BytesOf(const Variant& value) {
    if (value.GetKind() == Variant::Kind::ByteArray) return std::string(AsText(value.ByteArray()));
    return value.AsString();
}

}  // namespace

// For a null field the result is false and the output is left as it was; AsString relies on this
// to return empty text.
bool TBytesField::ReadBytes(std::vector<uint8_t>& bytes) const {
    std::vector<uint8_t> native(static_cast<std::size_t>(DataSize()));
    if (!GetData(native.data())) return false;
    bytes = Unpack(std::move(native));
    return true;
}

Variant TBytesField::AsVariant() const {
    std::vector<uint8_t> bytes;
    return ReadBytes(bytes) ? Variant::Bytes(std::move(bytes)) : Variant::Null();
}

std::string TBytesField::AsString() const {
    std::vector<uint8_t> bytes;
    ReadBytes(bytes);
    return std::string(AsText(bytes));
}

void TBytesField::SetAsString(std::string_view value) {
    SetData(Pack(value).data());
}

void TBytesField::SetVarValue(const Variant& value) {
    SetAsString(BytesOf(value));
}

std::vector<uint8_t> TBytesField::Pack(std::string_view bytes) const {
    std::vector<uint8_t> native(static_cast<std::size_t>(DataSize()));
    // Longer values are cut and shorter ones padded with zeros: with Size 4, "ab" is stored as 61
    // 62 00 00.
    std::copy_n(bytes.begin(), std::min(bytes.size(), native.size()), native.begin());
    return native;
}

std::vector<uint8_t> TVarBytesField::Unpack(std::vector<uint8_t> native) const {
    // A stored length beyond the room is damage: the room bounds the read.
    const std::size_t length = std::min<std::size_t>(rtl::LoadLE<uint16_t>(native.data()), native.size() - 2);
    return {native.begin() + 2, native.begin() + 2 + static_cast<std::ptrdiff_t>(length)};
}

std::vector<uint8_t> TVarBytesField::Pack(std::string_view bytes) const {
    std::vector<uint8_t> native(static_cast<std::size_t>(DataSize()));
    const std::size_t length = std::min(bytes.size(), native.size() - 2);
    // The length counts the bytes kept, not those given: with Size 4, "abcdef" is stored as 04 00
    // 61 62 63 64. Size is at most UINT16_MAX, so the cast loses nothing.
    rtl::StoreLE<uint16_t>(native.data(), static_cast<uint16_t>(length));
    std::copy_n(bytes.begin(), length, native.begin() + 2);
    return native;
}

std::unique_ptr<TStream> TBlobField::OpenStream(TBlobStreamMode mode) const {
    // The stream may mark the field modified: the field is the dataset's to
    // change, also when only read through a const reference.
    return RequireDataSet().CreateBlobStream(const_cast<TBlobField&>(*this), mode);
}

Variant TBlobField::AsVariant() const {
    // Tested first because AsString alone gives no sign of null.
    if (IsNull()) return Variant::Null();
    return Variant(AsString());
}

std::string TBlobField::AsString() const {
    std::unique_ptr<TStream> stream = OpenStream(TBlobStreamMode::bmRead);
    stream->SetPosition(0);
    return std::string(AsText(stream->ReadRest()));
}

void TBlobField::SetAsString(std::string_view value) {
    // Opening for writing already cuts the old value, so a shorter text leaves no old tail behind.
    std::unique_ptr<TStream> stream = OpenStream(TBlobStreamMode::bmWrite);
    stream->WriteBuffer(value.data(), static_cast<int32_t>(value.size()));
}

void TBlobField::Clear() {
    // A write stream cuts the value at its start when it opens.
    OpenStream(TBlobStreamMode::bmWrite);
}

void TBlobField::SetVarValue(const Variant& value) {
    SetAsString(BytesOf(value));
}

}  // namespace dataset
