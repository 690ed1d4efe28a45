// The memory stream, the database error that names its component, and the
// application's exception handler.
#include <gtest/gtest.h>

#include <string>

#include "platform/dataset/components/component.h"
#include "platform/dataset/components/database_error.h"
#include "platform/dataset/values/stream.h"
#include "platform/rtl/exceptions.h"

namespace dataset {
namespace {

// Takes the whole memory whatever the position, and keeps embedded zeros because the string is
// built from a range.
std::string Text(const TMemoryStream& stream) {
    return {stream.Memory().begin(), stream.Memory().end()};
}

TEST(MemoryStream, ReadsWritesAndSeeksLikeAFile) {
    TMemoryStream stream;
    stream.WriteBuffer("hello", 5);
    EXPECT_EQ(stream.Position(), 5);
    // Three back from the end of "hello" is position 2, so the next two bytes are "ll".
    stream.Seek(-3, TSeekOrigin::soEnd);
    char two[2];
    EXPECT_EQ(stream.Read(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "ll");
    EXPECT_EQ(stream.Read(two, 2), 1);  // only the "o" is left
    EXPECT_EQ(stream.Read(two, 2), 0);
    stream.SetPosition(7);  // beyond the end: a write leaves zeros in the gap
    stream.WriteBuffer("!", 1);
    // The length is explicit because the literal would otherwise end at its first zero: 5 letters,
    // 2 zeros for positions 5 and 6, and the "!" make 8.
    EXPECT_EQ(Text(stream), std::string("hello\0\0!", 8));
    // The position stands at 8 here; cutting the stream to 2 bytes pulls it back to the new end.
    stream.SetSize(2);
    EXPECT_EQ(stream.Position(), 2);
    EXPECT_EQ(Text(stream), "he");
    stream.SetPosition(0);
    stream.ReadBuffer(two, 2);
    EXPECT_EQ(std::string(two, 2), "he");
    stream.SetPosition(1);
    EXPECT_THROW(stream.ReadBuffer(two, 2), rtl::Exception) << "one byte short";
}

TEST(MemoryStream, LoadsAnotherStreamWholeAndSavesItselfWhole) {
    TMemoryStream source;
    source.WriteBuffer("abc", 3);
    TMemoryStream copy;
    // The source's position is 3, at its end, after the write; the load must still bring all three
    // bytes.
    copy.LoadFromStream(source);
    EXPECT_EQ(Text(copy), "abc");
    EXPECT_EQ(copy.Position(), 0);
    TMemoryStream target;
    target.WriteBuffer("x", 1);
    copy.SaveToStream(target);
    EXPECT_EQ(Text(target), "xabc");
    EXPECT_EQ(target.Size(), 4);
}

TEST(DatabaseError, NamesTheComponentThatHasAName) {
    TComponent named(nullptr);
    named.SetName("tblEmps");
    TComponent unnamed(nullptr);
    const auto message = [](const TComponent* component) {
        try {
            DatabaseErrorFmt("Field '%s' not found in %s", {"EmpID", "Employee"}, component);
        } catch (const rtl::EDatabaseError& e) {
            return e.Message();
        }
        // Reached only if nothing was thrown, and it matches none of the expected messages.
        return std::string("no error");
    };
    EXPECT_EQ(message(&named), "tblEmps: Field 'EmpID' not found in Employee");
    EXPECT_EQ(message(&unnamed), "Field 'EmpID' not found in Employee");
    EXPECT_EQ(message(nullptr), "Field 'EmpID' not found in Employee");
    EXPECT_EQ(FormatText("%s and %s", {"one"}), "one and %s");
}

TEST(ApplicationExceptionHandler, ReceivesWhatIsHandledButNeverASilentAbort) {
    std::string seen;
    // The handler appends instead of assigning, so a second call for the abort below would show up
    // in the text.
    SetApplicationExceptionHandler([&seen](const std::exception& e) { seen += e.what(); });
    try {
        throw rtl::EDatabaseError("Table is not in edit or insert mode");
    } catch (...) {
        // The call takes no argument, so it has to be made while the exception is still being
        // handled.
        HandleApplicationException();
    }
    try {
        throw rtl::EAbort("Operation aborted");
    } catch (...) {
        HandleApplicationException();
    }
    // The handler holds a reference to a local string and must be removed before the test returns.
    SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(seen, "Table is not in edit or insert mode");
}

}  // namespace
}  // namespace dataset
