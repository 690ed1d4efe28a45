/*
 * Writes and reads the backup's header and the entry that precedes each file copy. Writers gather
 * their fields in memory and hand them to the file in one call, while readers take them field by
 * field from the current position. Nothing in the file marks a field, so each reader must follow
 * its writer's order and types exactly. Only the header read seeks; an entry read relies on the
 * caller having consumed or skipped the copy before it.
 */
#include "engine/storage/backup/backup_file.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/files/engine_file.h"
#include "platform/rtl/endian.h"

namespace zeltra {

namespace {

// Bytes gathered in memory and written with one call.
class TBackupBytes {
public:
    template <typename T>
    void Put(T value) {
        // Fixed byte order whatever the host: an int32_t of 258 is appended as 02 01 00 00.
        uint8_t bytes[sizeof(T)];
        rtl::StoreLE<T>(bytes, value);
        bytes_.insert(bytes_.end(), bytes, bytes + sizeof(T));
    }
    void PutDouble(double value) {
        // The bit pattern travels as an integer, so a double gets the same byte order as the other
        // numbers.
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        Put<uint64_t>(bits);
    }
    void PutBytes(const void* data, std::size_t count) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), bytes, bytes + count);
    }
    void PutShortString(const rtl::ShortString& text) {
        Put<uint8_t>(static_cast<uint8_t>(text.size()));
        PutBytes(text.data(), text.size());
    }
    void WriteTo(TEngineFile& file) const {
        file.WriteBuffer(bytes_.data(), static_cast<int32_t>(bytes_.size()));
    }

private:
    std::vector<uint8_t> bytes_;
};

template <typename T>
T ReadLE(TEngineFile& file) {
    uint8_t bytes[sizeof(T)];
    file.ReadBuffer(bytes, sizeof bytes, false);
    return rtl::LoadLE<T>(bytes);
}

double ReadDouble(TEngineFile& file) {
    auto bits = ReadLE<uint64_t>(file);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

rtl::ShortString ReadShortString(TEngineFile& file) {
    // Room for the length byte and the 255 characters it can announce at most, so no stored length
    // overruns the buffer.
    uint8_t stored[256];
    file.ReadBuffer(stored, 1, false);
    if (stored[0] > 0) file.ReadBuffer(stored + 1, stored[0], false);
    return rtl::LoadShortString(std::span<const uint8_t>(stored, stored[0] + 1u));
}

}  // namespace

void WriteBackupHeader(TEngineFile& backup, const TBackupHeader& header) {
    TBackupBytes bytes;
    const TMD5Digest& digest = GetDataEngine().SignatureDigest();
    bytes.PutBytes(digest.data(), digest.size());
    bytes.Put<int64_t>(kEngineVersion);
    bytes.PutDouble(header.BackupDateTime);
    bytes.PutShortString(header.Description);
    bytes.Put<int32_t>(static_cast<int32_t>(header.Tables.size()));
    for (const rtl::ShortString& name : header.Tables) bytes.PutShortString(name);
    bytes.WriteTo(backup);
}

TBackupHeader ReadBackupHeader(TEngineFile& backup, const rtl::ShortString& databaseName) {
    backup.Seek(0, 0);
    TMD5Digest digest{};
    // The digest is compared only when all its bytes were read; a file too short for it ends in
    // the same error as an unaccepted one.
    if (backup.ReadBuffer(digest.data(), static_cast<int32_t>(digest.size()), true) !=
            static_cast<int32_t>(digest.size()) ||
        !GetDataEngine().AcceptsSignatureDigest(digest))
        RaiseInvalidBackup(backup, databaseName);
    TBackupHeader header;
    ReadLE<int64_t>(backup);  // the version of the writer: every version reads alike
    header.BackupDateTime = ReadDouble(backup);
    header.Description = ReadShortString(backup);
    auto count = ReadLE<int32_t>(backup);
    if (count < 0) RaiseInvalidBackup(backup, databaseName);
    // Grown name by name: a damaged count cannot reserve what the file does not hold.
    for (int32_t i = 0; i < count; ++i) header.Tables.push_back(ReadShortString(backup));
    return header;
}

void WriteFileEntry(TEngineFile& backup, const TBackupFileEntry& entry, bool dataFile) {
    TBackupBytes bytes;
    bytes.PutShortString(entry.Name);
    // Callers may fill the count for any file, but it is stored for the data file alone, so
    // dataFile must match between write and read.
    if (dataFile) bytes.Put<int32_t>(entry.BlobFieldCount);
    bytes.Put<int64_t>(entry.Size);
    bytes.WriteTo(backup);
}

TBackupFileEntry ReadFileEntry(TEngineFile& backup, bool dataFile) {
    TBackupFileEntry entry;
    entry.Name = ReadShortString(backup);
    if (dataFile) entry.BlobFieldCount = ReadLE<int32_t>(backup);
    entry.Size = ReadLE<int64_t>(backup);
    // Without dataFile the count keeps its default 0, and only the size can fail here. A size of 0
    // is accepted.
    if (entry.Size < 0 || entry.BlobFieldCount < 0) RaiseInvalidBackup(backup);
    return entry;
}

bool IsPlainFileName(std::string_view name) {
    // Two dots are refused anywhere, so "a..b" fails as well as "..".
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char ch) {
        // Where char is signed, a byte such as 0xE9 would be -23 and count as a control character;
        // unsigned, it is 233 and passes.
        auto byte = static_cast<unsigned char>(ch);
        return byte < 0x20 || byte == 0x7F || ch == '/' || ch == '\\' || ch == ':';
    });
}

void RaiseInvalidBackup(const TEngineFile& backup, const rtl::ShortString& databaseName) {
    // The backup's own file name travels in the error's TableName field.
    GetDataEngine().RaiseError(ZELTRA_BADSIGNATURE, {.DatabaseName = databaseName, .TableName = backup.Name});
}

}  // namespace zeltra
