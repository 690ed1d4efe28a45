#pragma once
// The cursor as the storage layer sees it. A cursor's state that the storage
// operations work on (its position, index, key, range, filters and open BLOB
// buffers, and the callbacks through which it reports) lives here, so that
// storage code never includes a cursor header. The cursor proper (TDataCursor)
// derives from this class and answers the virtual functions below: the few
// services the storage layer needs from above.
//
// So far it holds the log callback through which verification and repair
// report, the table read lock and read-ahead counts the buffered files ask for
// (IBufferedFileCursor), and the cursor's open BLOB values with their
// operations.
//
// BLOB values. A record image refers to an open value by the negative handle
// of its TBlobBuffer, which is looked up in this cursor's table of open
// buffers (at most 128); a handle of no listed buffer is refused. Modified
// values reach the BLOB file only when a record is posted, in this order
// (the chains depend on it):
//   append: CopyBlobReferences from the slot's image into the record image,
//           the image into the slot, keys and full-text entries, then
//           WritePostedBlobs(Append): a new value reuses the chain the slot's
//           former occupant left;
//   modify: keys and full-text entries, WritePostedBlobs(Modify), then
//           FreeRecordBlobs on the edited image;
//   delete: DeleteRecordBlobs (every value cut to 0), full-text entries
//           removed, WritePostedBlobs(Delete): the chains stay with the slot.
// Every written value gets a new stamp in the record and in its first block;
// a reader whose record image carries another stamp than the block re-reads
// the record.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/foundation/files/buffered_file_services.h"
#include "engine/foundation/values/field_types.h"
#include "engine/foundation/core/safe_object.h"
#include "engine/storage/blob_buffer.h"
#include "engine/storage/session_callback.h"

namespace zeltra {

class TBlobFile;
class TBlock;
class TDataFile;
template <typename Byte>
class TBlobFieldBytes;
using TBlobFieldImage = TBlobFieldBytes<uint8_t>;

// Receives one line of text; the data value is the owner's.
using TLogMessageCallback = TSessionCallback<void(const std::string& text)>;

struct TBlobOpenOptions {
    TBlobMode Mode = TBlobMode::Read;
    // The table's field numbers and definitions rather than the cursor's list.
    bool UseTableDef = true;
    // Opened by the engine itself for one operation.
    bool Temporary = false;
};

enum class TBlobsToFree : uint8_t { TemporaryOnly, All };
enum class TBlobPost : uint8_t { Append, Modify, Delete };

class TStorageCursor : public TSafeObject, public IBufferedFileCursor {
public:
    static constexpr std::size_t kMaxOpenBlobs = 128;

    TStorageCursor();
    ~TStorageCursor() override;

    void SetLogMessageCallback(TLogMessageCallback callback) { logMessage_ = std::move(callback); }
    // Passes one finding of a verification or repair to the owner; nothing
    // when no callback is installed.
    void DoLogMessage(const std::string& text) const {
        if (logMessage_) logMessage_(text);
    }

    // ---- Services of the cursor proper ---------------------------------------------
    // The files of the cursor's table.
    virtual TDataFile& TableDataFile() = 0;
    virtual TBlobFile& TableBlobFile() = 0;
    // The cursor's own field list: the table's fields and its calculated ones.
    virtual std::span<const TFieldDefinition> CursorFieldDefs() = 0;
    // Before a read: takes the table's read lock and re-reads what another
    // session changed; ReadUnlockTable releases it.
    virtual void CheckForChangeDetection() = 0;
    virtual void ReadUnlockTable() = 0;
    // Whether the table field is in the full-text index.
    virtual bool IsTextIndexedField(int16_t fieldNo) = 0;

    // ---- BLOB values of a record image -----------------------------------------------
    // "Field" is a 1-based field number of the table or, without UseTableDef,
    // of the cursor's list; anything but a BLOB field raises 10753.

    // Opens the field's value and returns its size. A field that already
    // holds a handle of this cursor gains a use (a temporary buffer opened
    // again for writing by the caller stops being temporary instead); a handle
    // of no listed buffer raises 9998, a 129th open value 9494, a damaged
    // chain 8963, a record deleted or replaced meanwhile 8708.
    int32_t OpenBlob(int16_t fieldNo, std::span<uint8_t> record, const TBlobOpenOptions& options);
    // Gives up one use; at the last the field gets its first block back.
    void FreeBlob(int16_t fieldNo, std::span<uint8_t> record, bool useTableDef);
    void FreeAllBlobs(TBlobsToFree which);
    // Copies at most Dest's size from Offset and returns the bytes copied: 0
    // at or past the end. A negative Offset raises 9998.
    int32_t GetBlob(int16_t fieldNo, std::span<uint8_t> record, bool useTableDef, int32_t offset,
                    std::span<uint8_t> dest);
    // Writes Source at Offset, growing the value with zero bytes as needed.
    // Values opened only for reading are left as they are.
    void PutBlob(int16_t fieldNo, std::span<uint8_t> record, bool useTableDef, int32_t offset,
                 std::span<const uint8_t> source);
    // Cuts or extends the value to Length bytes (not for values opened only for reading).
    void TruncateBlob(int16_t fieldNo, std::span<uint8_t> record, bool useTableDef, int32_t length);
    int32_t GetBlobSize(int16_t fieldNo, std::span<uint8_t> record, bool useTableDef);

    // The listed buffer whose handle Reference is, and its place in the list; 10030 for any other value.
    TBlobBuffer& CheckBlobHandle(int32_t reference, std::size_t& index);
    bool FindBlobBuffer(int32_t handle, std::size_t& index) const;
    std::size_t OpenBlobCount() const { return blobBuffers_.size(); }

    // Reads the value's chain into the buffer. False when it must be read
    // again: the cache was stale, or the first block carries another stamp
    // (another session rewrote the value; the table's read lock is then taken).
    bool LoadBlobData(TBlobBuffer& buffer);
    // Writes the value into its chain: blocks of the chain in turn, then new
    // ones; blocks after the last one used stay in the chain.
    void WriteBlobData(TBlobBuffer& buffer);
    // An empty value keeps its blocks: the first block says size 0.
    void WriteEmptyBlob(TBlobBuffer& buffer);

    // ---- Record-level BLOB operations -------------------------------------------------
    // Opens every BLOB field of the cursor's list as a read-only copy.
    void OpenAllBlobs(std::span<uint8_t> record);
    // Frees the fields' values that are unmodified or temporary.
    void ReleaseRecordBlobs(std::span<uint8_t> record);
    // Gives up one use of every open value the record refers to.
    void FreeRecordBlobs(std::span<uint8_t> record, bool useTableDef);
    // Opens every BLOB field of the table for writing and cuts it to 0.
    void DeleteRecordBlobs(std::span<uint8_t> record);
    // References and stamps of every BLOB field from Source into Dest.
    void CopyBlobReferences(std::span<const uint8_t> source, std::span<uint8_t> dest, bool useTableDef);
    // With TakeFromRecord, a value without a chain takes the record's block as
    // its first one; otherwise each value's first block goes into its field.
    void StoreBlobReferences(std::span<uint8_t> record, bool takeFromRecord);
    // A new stamp for every modified value, in the buffer and in the record.
    void StampModifiedBlobs(std::span<uint8_t> record);
    // Writes every modified value; they must belong to one record (8963).
    // True when one was written.
    bool WriteModifiedBlobs();
    // The BLOB steps of a post after its keys and full-text entries: the
    // values are stamped and written, their first blocks stored in the
    // record, and the temporary buffers freed.
    void WritePostedBlobs(TBlobPost post, std::span<uint8_t> record);

    // ---- BLOB blocks for the cursor ----------------------------------------------------
    int32_t GetBlobReadAhead(int32_t maxCount) override;
    // The blocks still needed for Size bytes when Done are placed; 1 when the value fits.
    int32_t CalcBlobBlockCount(int64_t size, int64_t done);
    int32_t GetBlobBlockDataSize();
    int32_t GetBlobBlockCount();

private:
    const TFieldDefinition& ResolveBlobField(int16_t fieldNo, std::span<const uint8_t> record,
                                             bool useTableDef);
    // The open value a field refers to, and the field.
    struct TOpenedBlob;
    TOpenedBlob OpenedBuffer(int16_t fieldNo, std::span<uint8_t> record, bool useTableDef);
    int32_t OpenBlobBuffer(const TFieldDefinition& def, std::span<uint8_t> record,
                           const TBlobOpenOptions& options);
    // Takes the current record's reference and stamp after its value was rewritten.
    void RereadBlobReference(TBlobBuffer& buffer, std::span<uint8_t> record);
    // One use fewer; at the last the field gets the first block back and the buffer goes.
    void ReleaseBlobUse(TBlobFieldImage& field, std::size_t index);
    void FreeBlobAt(std::size_t index);
    // The buffer's field in the record image; 10753 when the image is too short for it.
    TBlobFieldImage FieldOf(const TBlobBuffer& buffer, std::span<uint8_t> record);
    // The listed buffers a post writes: all but the read-only copies of a whole record.
    std::vector<TBlobBuffer*> PostedBlobs(bool modifiedOnly) const;
    // The stored BLOB fields of the table or the cursor's list.
    std::vector<int16_t> BlobFieldNumbers(bool useTableDef);
    // A pinned block of the value's chain; False when the cache was stale.
    bool GetBlobBlock(int32_t blockNo, int32_t readAhead, TBlock*& block);
    [[noreturn]] void RaiseBlobError(uint16_t code);

    TLogMessageCallback logMessage_;
    std::vector<std::unique_ptr<TBlobBuffer>> blobBuffers_;
    int32_t blobReadAhead_ = 1;
};

}  // namespace zeltra
