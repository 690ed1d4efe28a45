#pragma once
// A dataset over rows kept in memory, for tests of the dataset's window,
// moves, edits and links. Its fields are "ID" (integer, required), "NAME"
// (string of 20) and "MASTER" (integer); each row keeps its record image
// (a null flag and the native bytes per field) and a key that never changes,
// which is its bookmark. A range test limits the rows it shows, as a detail
// shows the rows of its master.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dataset/core/data_link.h"
#include "platform/dataset/core/dataset.h"

namespace dataset::testing {

class TArrayDataSet : public TDataSet {
public:
    struct Row {
        int32_t id = 0;
        std::string name;
        std::optional<int32_t> master;
    };

    explicit TArrayDataSet(TComponent* owner = nullptr);
    ~TArrayDataSet() override;

    // Rows 1..Count with ID i, NAME "row i" and MASTER (i - 1) / PerMaster + 1.
    void Fill(int32_t count, int32_t perMaster = 1);
    void AddRow(const Row& row);
    // The rows as stored, read back from their images.
    std::vector<Row> Rows() const;
    // Changes or removes rows behind the dataset's back, as another user would.
    void SetRowName(int32_t index, const std::string& name);
    void EraseRow(int32_t index);
    // Only rows the test accepts are shown (all without one).
    void SetRange(std::function<bool(const Row&)> accept);

    // As a detail: shows the rows whose MASTER is the master's ID, and moves
    // to its first row whenever the master moves.
    void SetMasterSource(TDataSource* source) { masterLink_.SetDataSource(source); }
    void SetMasterFields(const std::string& names) { masterLink_.SetFieldNames(names); }
    TDataSource* GetDataSource() const override { return masterLink_.DataSource(); }
    int32_t masterChanges = 0;

    // Window size and bookmark size, as a descendant sets them.
    void UseBuffers(int32_t count) { SetBufferCount(count); }
    // Rebuilds the window for a new bookmark size while open, as an index switch does.
    void SwitchBookmarkSize(int32_t size);
    // The next Count posts fail with an EDatabaseError.
    int32_t failingPosts = 0;
    int32_t calcRuns = 0;

    bool GetFieldData(const TField& field, void* buffer) override;
    void SetFieldData(TField& field, const void* buffer) override;
    std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;
    void SetStateFieldValue(TDataSetState state, TField& field, const Variant& value) override;

    // Exposed for tests that look at the window.
    using TDataSet::ActiveRecord;
    using TDataSet::WindowRecordCount;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return open_; }
    void InternalInitFieldDefs() override;
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
    int32_t GetRecordSize() const override { return recordSize_; }
    int32_t GetRecordCount() const override;
    int32_t GetRecNo() const override;
    void InternalInitRecord(TRecordBuffer buffer) override;
    void ClearCalcFields(TRecordBuffer buffer) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
    void GetBookmarkData(TRecordBuffer buffer, void* data) const override;
    void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
    void InternalGotoBookmark(const void* bookmark) override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalFirst() override { position_ = -1; }
    void InternalLast() override { position_ = static_cast<int32_t>(rows_.size()); }
    void InternalEdit() override;
    void InternalPost() override;
    void InternalAddRecord(TRecordBuffer buffer, bool append) override;
    void InternalDelete() override;

private:
    struct Stored {
        uint32_t key;
        std::vector<uint8_t> image;
    };

    // The buffer fields read and write in the present state; null when none.
    uint8_t* StateBuffer() const;
    uint8_t* FieldPlace(uint8_t* buffer, const TField& field) const;
    uint8_t* Info(TRecordBuffer buffer) const { return buffer + recordSize_ + CalcFieldsSize(); }
    bool Shown(int32_t index) const;
    int32_t Step(int32_t from, int32_t direction) const;
    void StoreNew(const uint8_t* image, bool append);
    Row Decode(const std::vector<uint8_t>& image) const;
    std::vector<uint8_t> Encode(const Row& row) const;

    void FollowMaster();

    TMasterDataLink masterLink_{this};
    std::vector<Stored> rows_;
    uint32_t nextKey_ = 1;
    std::function<bool(const Row&)> range_;
    bool open_ = false;
    int32_t position_ = -1;
    int32_t recordSize_ = 0;
    std::vector<int32_t> fieldOffsets_;  // by field number
    std::vector<uint8_t> oldRecord_;
};

}  // namespace dataset::testing
