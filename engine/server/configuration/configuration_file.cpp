// The configuration file: an 8-byte version, then the configuration image
// compressed as one zlib stream and enciphered under the MD5 digest of the
// configuration password.
//
// A save never leaves the file half written: the new bytes go to a
// temporary file in the same folder and are flushed, the current file
// becomes the backup, and only then does the temporary file take the name.
// At every step one of the two names holds a whole configuration; a failed
// step puts the previous file back. A file that cannot be read is renamed
// aside before the defaults apply, so no later save destroys it or the
// backup of the last good configuration.
#include <stdexcept>
#include <utility>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/path_names.h"
#include "engine/server/configuration/config_image.h"
#include "engine/server/configuration/configuration.h"
#include "engine/server/server_log.h"
#include "platform/os/os_files.h"
#include "platform/rtl/endian.h"

namespace zeltra {

namespace {

constexpr std::size_t kVersionSize = 8;
constexpr uint8_t kCompressionLevel = 9;
// Beyond any configuration an administrator can set up; a larger file or
// image is damage, not something to allocate.
constexpr int64_t kMaxFileSize = 64 << 20;
constexpr std::size_t kMaxImageSize = 256 << 20;

[[noreturn]] void Fail(std::string_view action, std::string_view fileName, os::TOSError error) {
    throw std::runtime_error(std::string(action) + " " + std::string(fileName) + " failed (" +
                             std::string(os::OSErrorName(error)) + ")");
}

void Check(const os::TOSStatus& status, std::string_view action, std::string_view fileName) {
    if (!status) Fail(action, fileName, status.Error());
}

template <typename T>
T Checked(const os::TOSResult<T>& result, std::string_view action, std::string_view fileName) {
    if (!result) Fail(action, fileName, result.Error());
    return result.Value();
}

// Closes the handle on every way out.
class TOpenFile {
public:
    explicit TOpenFile(os::TOSFileHandle handle) : handle_(handle) {}
    ~TOpenFile() {
        if (handle_ != os::kInvalidOSFileHandle) (void)os::CloseOSFile(handle_);
    }
    TOpenFile(const TOpenFile&) = delete;
    TOpenFile& operator=(const TOpenFile&) = delete;
    os::TOSFileHandle Handle() const { return handle_; }
    // A close that fails after a write may have lost it.
    void Close(std::string_view fileName) {
        const os::TOSFileHandle handle = std::exchange(handle_, os::kInvalidOSFileHandle);
        Check(os::CloseOSFile(handle), "Closing", fileName);
    }

private:
    os::TOSFileHandle handle_;
};

std::vector<uint8_t> ReadWholeFile(const std::string& fileName) {
    TOpenFile file(Checked(os::OpenOSFile(fileName, /*readOnly=*/false, /*exclusive=*/true, false, false),
                           "Opening", fileName));
    const int64_t size = Checked(os::SeekOSFile(file.Handle(), os::soEnd, 0), "Seeking in", fileName);
    if (size < static_cast<int64_t>(kVersionSize) || size > kMaxFileSize)
        throw TConfigDamage("configuration file of impossible size");
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    const int32_t read = Checked(os::ReadOSFileAt(file.Handle(), 0, bytes.data(), static_cast<int32_t>(size)),
                                 "Reading", fileName);
    if (read != size) throw TConfigDamage("configuration file ends early");
    return bytes;
}

void DeleteIfPresent(const std::string& fileName) {
    if (os::OSFileExists(fileName)) Check(os::DeleteOSFile(fileName), "Deleting", fileName);
}

// A new file holding Bytes, on disk when this returns; nothing left behind when it fails.
void WriteNewFile(const std::string& fileName, const std::vector<uint8_t>& bytes) {
    DeleteIfPresent(fileName);
    try {
        TOpenFile file(
            Checked(os::CreateOSFile(fileName, os::TCreateMode::New, false), "Creating", fileName));
        Check(os::WriteOSFile(file.Handle(), bytes.data(), static_cast<int32_t>(bytes.size())), "Writing",
              fileName);
        Check(os::FlushOSFile(file.Handle()), "Flushing", fileName);
        file.Close(fileName);
    } catch (...) {
        (void)os::DeleteOSFile(fileName);
        throw;
    }
}

}  // namespace

std::string TConfiguration::TemporaryName() const {
    return fileName_ + ".tmp";
}

void TConfiguration::Load() {
    TLock lock(configLock_);
    // A save that died between moving the file to the backup and renaming
    // its flushed temporary file leaves the new configuration there.
    if (!os::OSFileExists(fileName_) && os::OSFileExists(TemporaryName()))
        (void)os::RenameOSFile(TemporaryName(), fileName_);
    if (!os::OSFileExists(fileName_)) {
        SetDefaults();
    } else if (!TryLoad().empty()) {
        SetAside();
        SetDefaults();
    }
    modified_ = false;
}

std::string TConfiguration::TryLoad() {
    try {
        std::vector<uint8_t> bytes = ReadWholeFile(fileName_);
        const int64_t version = rtl::LoadLE<int64_t>(bytes.data());
        // The older layout scrambles its texts under seeds this server lacks.
        if (version < kFirstCompressedVersion) throw TConfigDamage("configuration layout older than 4.00");
        std::span<uint8_t> body(bytes.data() + kVersionSize, bytes.size() - kVersionSize);
        engine_.DecryptBuffer(*cipher_, body);
        state_ = ReadConfigImage(engine_.DecompressBuffer(body, kMaxImageSize), version);
        return {};
    } catch (const std::exception& error) {
        return error.what()[0] ? error.what() : "unreadable";
    }
}

void TConfiguration::SetAside() {
    keepBackup_ = true;
    std::string aside = fileName_ + ".unreadable";
    for (int n = 1; os::OSFileExists(aside) && n < 100; ++n)
        aside = fileName_ + ".unreadable" + std::to_string(n);
    std::string message = "Configuration file corrupted or invalid, server starting using default settings";
    if (!os::OSFileExists(aside) && os::RenameOSFile(fileName_, aside)) {
        message += " - the file was kept as " + aside;
    } else {
        saveRefused_ = true;
        message += " - the file could not be moved aside and will not be overwritten";
    }
    log_.WriteServerLog(TLogKind::Error, TLogCategory::Configuration, message);
}

std::string TConfiguration::Save() {
    TLock lock(configLock_);
    if (!modified_) return {};
    try {
        WriteFile();
        modified_ = false;
        return {};
    } catch (const std::exception& error) {
        const std::string message = error.what();
        log_.WriteServerLog(TLogKind::Error, TLogCategory::Configuration,
                            "Server could not save configuration file to disk - " + message);
        return message.empty() ? "unknown error" : message;
    }
}

void TConfiguration::WriteFile() {
    if (saveRefused_)
        throw std::runtime_error("the unreadable configuration file " + fileName_ + " is in the way");
    std::vector<uint8_t> body = engine_.CompressBuffer(WriteConfigImage(state_), kCompressionLevel);
    engine_.EncryptBuffer(*cipher_, body);
    std::vector<uint8_t> bytes(kVersionSize);
    rtl::StoreLE<int64_t>(bytes.data(), kConfigVersionWritten);
    bytes.insert(bytes.end(), body.begin(), body.end());

    const std::string temporary = TemporaryName();
    WriteNewFile(temporary, bytes);
    // After an unreadable file the backup keeps the last good configuration,
    // and the defaults' file is only parked until the new one is in place.
    const std::string previous =
        keepBackup_ ? fileName_ + ".old" : SetFileExt(fileName_, ".scf", ".scb").str();
    const bool hadFile = os::OSFileExists(fileName_);
    try {
        if (hadFile) {
            DeleteIfPresent(previous);
            Check(os::RenameOSFile(fileName_, previous), "Renaming", fileName_);
        }
    } catch (...) {
        (void)os::DeleteOSFile(temporary);
        throw;
    }
    if (const os::TOSStatus renamed = os::RenameOSFile(temporary, fileName_); !renamed) {
        // Without the previous file back in place, the temporary one is the
        // only whole configuration under the name: the next load takes it.
        if (!hadFile || os::RenameOSFile(previous, fileName_)) (void)os::DeleteOSFile(temporary);
        Check(renamed, "Renaming", temporary);
    }
    if (hadFile && keepBackup_) (void)os::DeleteOSFile(previous);
}

}  // namespace zeltra
