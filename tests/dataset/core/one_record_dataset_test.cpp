// A dataset whose buffers are all one record image that belongs to its
// caller, and whose reads only step a position of 0 (before the record),
// 1 (on it) and 2 (after it): the window's moves over it, and edits that
// write straight into the caller's image.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/dataset/core/dataset.h"
#include "platform/dataset/fields/field.h"
#include "platform/dataset/values/stream.h"

namespace dataset {
namespace {

// Every record buffer handed to the base class is the memory of current_ itself, so a read has
// nothing to copy and an edit shows in the caller's vector at once. Both vectors are held by
// reference: they must outlive the dataset, hold eight bytes, and not be resized while it is open.
class TOneRecordDataSet : public TDataSet {
public:
    TOneRecordDataSet(std::vector<uint8_t>& current, std::vector<uint8_t>& old, int32_t recNo)
        : TDataSet(nullptr), current_(current), old_(old), recNo_(recNo) {}
    ~TOneRecordDataSet() override {
        // Close has to run here, while the overrides of this class still exist; from the base
        // destructor virtual calls would no longer reach them.
        Destroying();
        Close();
    }

    bool GetFieldData(const TField& field, void* buffer) override {
        // The state alone picks the image, which is how OldValue gets at the second vector.
        const std::vector<uint8_t>& image = State() == TDataSetState::dsOldValue ? old_ : current_;
        // A null buffer only asks whether there is a value, and the image has no null flag, so the
        // answer is yes.
        if (buffer == nullptr) return true;
        std::memcpy(buffer, image.data() + Place(field), static_cast<std::size_t>(field.DataSize()));
        return true;
    }
    void SetFieldData(TField& field, const void* buffer) override {
        const TDataSetState state = State();
        // Outside these states the write is dropped without an error, which the test relies on.
        if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert &&
            state != TDataSetState::dsSetKey)
            return;
        // Validation comes before the copy, so a value refused by an exception never reaches the
        // caller's image.
        field.Validate(buffer);
        if (buffer != nullptr)
            std::memcpy(current_.data() + Place(field), buffer, static_cast<std::size_t>(field.DataSize()));
        DataEvent(TDataEvent::deFieldChange, &field);
    }
    void SetStateFieldValue(TDataSetState state, TField& field, const Variant& value) override {
        if (state != TDataSetState::dsOldValue) TDataSet::SetStateFieldValue(state, field, value);
    }
    std::unique_ptr<TStream> CreateBlobStream(TField&, TBlobStreamMode) override { return nullptr; }

protected:
    void InternalInitFieldDefs() override {
        FieldDefs().Clear();
        FieldDefs().Add("A", ftInteger);
        FieldDefs().Add("B", ftInteger);
    }
    // Definitions come first, since the fields are created from them, and binding needs the fields
    // to exist. Position 0 makes the first gmNext land on the record.
    void InternalOpen() override {
        FieldDefs().Update();
        if (DefaultFields()) CreateFields();
        BindFields(true);
        position_ = 0;
        open_ = true;
    }
    void InternalClose() override {
        BindFields(false);
        if (DefaultFields()) DestroyFields();
        open_ = false;
    }
    bool IsCursorOpen() const override { return open_; }
    TRecordBuffer AllocRecordBuffer() override { return current_.data(); }
    // The buffer belongs to the caller's vector, so there is nothing to release.
    void FreeRecordBuffer(TRecordBuffer&) override {}
    // The buffer is left alone because it already is the record. From 0, gmNext steps to 1 and
    // gives grOK, and another steps to 2 and gives grEOF; gmPrior from 2 goes back the same way.
    TGetResult GetRecord(TRecordBuffer, TGetMode mode, bool) override {
        switch (mode) {
            case TGetMode::gmCurrent:
                return position_ == 1  ? TGetResult::grOK
                       : position_ > 1 ? TGetResult::grEOF
                                       : TGetResult::grBOF;
            case TGetMode::gmNext:
                return ++position_ < 2 ? TGetResult::grOK : TGetResult::grEOF;
            case TGetMode::gmPrior:
                return --position_ < 1 ? TGetResult::grBOF : TGetResult::grOK;
        }
        return TGetResult::grError;
    }
    int32_t GetRecordCount() const override { return 1; }
    int32_t GetRecNo() const override { return recNo_; }
    void InternalGotoBookmark(const void*) override {}
    void InternalSetToRecord(TRecordBuffer) override {}
    // Before and after the record: left where the last read put it, First
    // after opening would read past the record and show nothing.
    void InternalFirst() override { position_ = 0; }
    void InternalLast() override { position_ = 2; }
    void InternalAddRecord(TRecordBuffer, bool) override {}
    void InternalDelete() override {}

private:
    // Field numbers start at 1 and both fields take four bytes, so A lies at 0 and B at (2 - 1) *
    // 4 = 4.
    static std::size_t Place(const TField& field) {
        return static_cast<std::size_t>(field.FieldNo() - 1) * 4;
    }

    std::vector<uint8_t>& current_;
    std::vector<uint8_t>& old_;
    int32_t recNo_;
    int32_t position_ = 0;
    bool open_ = false;
};

std::vector<uint8_t> Image(int32_t a, int32_t b) {
    std::vector<uint8_t> image(8);
    std::memcpy(image.data(), &a, 4);
    std::memcpy(image.data() + 4, &b, 4);
    return image;
}

TEST(OneRecordDataSet, MovesOverItsOneRecordAndEditsTheCallersImage) {
    std::vector<uint8_t> current = Image(7, 8);
    std::vector<uint8_t> old = Image(1, 2);
    TOneRecordDataSet record(current, old, 42);
    // No control shows it: one buffer and the spare, both the caller's image.
    record.Open();
    TField& a = record.FieldByName("A");
    EXPECT_EQ(record.RecordCount(), 1);
    EXPECT_EQ(record.RecNo(), 42);
    EXPECT_EQ(a.AsInteger(), 7);

    // The steps build on each other: each starts where the one before left the dataset, so their
    // order matters.
    struct Step {
        const char* what;
        void (*move)(TDataSet&);
        bool bof;
        bool eof;
    };
    const Step steps[] = {
        {"First", [](TDataSet& d) { d.First(); }, true, false},
        {"Next reaches the end after the one record", [](TDataSet& d) { d.Next(); }, false, true},
        {"First again", [](TDataSet& d) { d.First(); }, true, false},
        {"Prior from the record reaches the beginning", [](TDataSet& d) { d.Prior(); }, true, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.move(record);
        EXPECT_EQ(record.Bof(), step.bof);
        EXPECT_EQ(record.Eof(), step.eof);
        EXPECT_FALSE(record.IsEmpty());
        EXPECT_EQ(a.AsInteger(), 7);
    }

    a.SetAsInteger(70);
    EXPECT_EQ(a.AsInteger(), 7) << "a write outside an edit is ignored";
    record.Edit();
    a.SetAsInteger(70);
    // The old image was built with 1 while the current one held 7, so reading 1 proves that
    // OldValue uses the second vector.
    EXPECT_EQ(a.OldValue().AsInteger(), 1);
    a.SetAsVariant(a.OldValue());
    a.SetAsInteger(71);
    record.SetStateFieldValue(TDataSetState::dsOldValue, a, Variant(5));
    EXPECT_EQ(a.OldValue().AsInteger(), 1) << "the old image cannot be changed";
    // The class adds no storing of its own for Post: 71 was in the image as soon as SetAsInteger
    // returned.
    record.Post();
    EXPECT_EQ(current, Image(71, 8)) << "the caller's image holds the write";
    EXPECT_EQ(record.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(a.AsInteger(), 71);
}

}  // namespace
}  // namespace dataset
