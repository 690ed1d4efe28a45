// Table passwords: the session's lists, the check value, the cipher and the
// search an encrypted table makes when it opens.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/table_password.h"
#include "foundation/support/raised_error.h"

namespace zeltra {
namespace {

// Checks how password objects, the session that holds them and the two functions that prepare a
// table's password work together. A password object turns its text into a digest and a cipher
// context, and the check value comes from both. The session keeps such objects in an active and a
// removed list; a table that finds its password there borrows the context instead of building one.
// The tests move from a single object, through the session's lists, to the search by check value
// and the callback that supplies further passwords.
std::vector<uint8_t> Sequence(std::size_t count) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t{1});
    return bytes;
}

// googletest builds a new fixture for each test, so every test starts with its own session and no
// list carries over. Password objects local to a test body are destroyed before TearDown frees the
// session they were built on.
class Passwords : public ::testing::Test {
protected:
    TDataSession& session_ = *GetDataEngine().CreateSession();
    const TErrorContext names_{.DatabaseName = "/data/holvane", .TableName = "Absences"};

    void TearDown() override { GetDataEngine().FreeSession(&session_); }
};

TEST_F(Passwords, APasswordKeysItsOwnCipherWithItsDigest) {
    TDataPassword password(session_);
    password.SetPassword("Holiday2024");
    EXPECT_EQ(password.Digest(), MD5DigestOfText("Holiday2024"));
    EXPECT_EQ(password.ContextSize(), 4184);
    ASSERT_NE(password.CipherContext(), nullptr);

    // The check value is the digest encrypted with the password's own context,
    // so it is the same for every table of that password.
    TPasswordCheckValue expected = password.Digest();
    // Encryption works in place, so the copied digest becomes the check value here.
    GetDataEngine().EncryptBuffer(*password.CipherContext(), expected);
    TDataPassword again(session_);
    again.SetPassword("Holiday2024");
    EXPECT_EQ(password.MakeCheckValue(), expected);
    EXPECT_EQ(again.MakeCheckValue(), expected);
    // Without this, a cipher that left its input unchanged would pass the comparisons above.
    EXPECT_NE(expected, password.Digest());

    TDataPassword other(session_);
    other.SetPassword("holiday2024");
    EXPECT_TRUE(password.MatchesCheckValue(expected));
    EXPECT_FALSE(other.MatchesCheckValue(expected));
    // An object that was never given a password fits no check value and raises nothing when asked.
    EXPECT_FALSE(TDataPassword(session_).MatchesCheckValue(expected));
    EXPECT_TRUE(password.MatchesText("Holiday2024"));
    EXPECT_FALSE(password.MatchesText("holiday2024"));
}

TEST_F(Passwords, BuffersAreEncryptedInWholeBlocksAndTheTailStaysPlain) {
    TDataPassword password(session_);
    password.SetPassword("secret");
    // The lengths cover no data, less than one block, exactly one block, two blocks with a tail of
    // 4, and 64 blocks with a tail of 3.
    for (std::size_t length : {0u, 7u, 8u, 20u, 512u + 3u}) {
        const std::vector<uint8_t> plain = Sequence(length);
        std::vector<uint8_t> buffer = plain;
        password.EncryptBuffer(buffer);
        // Integer division drops the tail: 20 / 8 * 8 is 16, so bytes 16 to 19 must come out
        // unchanged.
        const std::size_t whole = length / 8 * 8;
        EXPECT_TRUE(std::equal(plain.begin() + whole, plain.end(), buffer.begin() + whole)) << length;
        // Buffers shorter than 8 bytes have no first block, and comparing one would read past
        // their end.
        if (whole > 0) {
            EXPECT_FALSE(std::equal(plain.begin(), plain.begin() + 8, buffer.begin())) << length;
        }

        // Each buffer is chained on its own: the same input gives the same cipher
        // text, and a second object of the same password decrypts it.
        std::vector<uint8_t> second = plain;
        password.EncryptBuffer(second);
        EXPECT_EQ(second, buffer) << length;
        TDataPassword reader(session_);
        reader.SetPassword("secret");
        reader.DecryptBuffer(buffer);
        EXPECT_EQ(buffer, plain) << length;
    }
}

TEST_F(Passwords, AnObjectWithoutPasswordRefusesToEncrypt) {
    std::vector<uint8_t> buffer = Sequence(16);
    EXPECT_EQ(RaisedBy([&] { TDataPassword(session_).EncryptBuffer(buffer); }).Code,
              ZELTRA_NOTSUFFTABLERIGHTS);
    // The refusal comes before any byte of the buffer is changed.
    EXPECT_EQ(buffer, Sequence(16));
}

TEST_F(Passwords, AssignBorrowsTheContextOfTheSource) {
    // Declared before the table, the owner is destroyed after it, so the borrowed context outlives
    // its borrower.
    TDataPassword owner(session_);
    owner.SetPassword("secret");
    TDataPassword table(session_);
    // The table already has a password of its own, so Assign has to replace a context and not
    // merely fill an empty object.
    table.SetPassword("older");
    table.Assign(owner);
    EXPECT_EQ(table.Password(), owner.Password());
    EXPECT_EQ(table.Digest(), owner.Digest());
    EXPECT_EQ(table.CipherContext(), owner.CipherContext());
    // Size 0 marks a borrowed context; an object that made its own reports 4184.
    EXPECT_EQ(table.ContextSize(), 0);
}

TEST_F(Passwords, AddingRemovingAndReAddingKeepsOneObjectPerText) {
    session_.AddPassword("alpha");
    session_.AddPassword("alpha");
    session_.AddPassword("");
    session_.AddPassword("Alpha");  // letter case makes another password
    // Four calls leave two entries, because the repeated text and the empty one add nothing.
    ASSERT_EQ(session_.ActivePasswords().size(), 2u);
    const TDataPassword* alpha = session_.FindPassword("alpha");
    ASSERT_NE(alpha, nullptr);
    const TCryptoContext* context = alpha->CipherContext();

    session_.RemovePassword("alpha");
    // Removing a text that is not in the list is ignored, so only "alpha" reaches the removed
    // list.
    session_.RemovePassword("missing");
    EXPECT_FALSE(session_.HasPassword("alpha"));
    EXPECT_TRUE(session_.HasPassword("Alpha"));
    ASSERT_EQ(session_.RemovedPasswords().size(), 1u);

    session_.AddPassword("alpha");
    EXPECT_EQ(session_.FindPassword("alpha"), alpha);  // the same object and context come back
    EXPECT_EQ(alpha->CipherContext(), context);
    EXPECT_TRUE(session_.RemovedPasswords().empty());

    // Adding "alpha" again put it behind "Alpha", so the active order is now "Alpha", "alpha" and
    // emptying from the back moves "alpha" first.
    session_.RemoveAllPasswords();
    EXPECT_TRUE(session_.ActivePasswords().empty());
    ASSERT_EQ(session_.RemovedPasswords().size(), 2u);
    EXPECT_EQ(session_.RemovedPasswords()[0].get(), alpha);  // the last added moves first
    EXPECT_EQ(session_.RemovedPasswords()[1]->Password(), "Alpha");
}

TEST_F(Passwords, TheCheckValueFindsTheFirstFittingPasswordInTheOrderAdded) {
    TDataPassword reference(session_);
    reference.SetPassword("second");
    const TPasswordCheckValue checkValue = reference.MakeCheckValue();
    EXPECT_EQ(session_.FindPasswordByCheckValue(checkValue), nullptr);
    session_.AddPassword("first");
    session_.AddPassword("second");
    const TDataPassword* found = session_.FindPasswordByCheckValue(checkValue);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Password(), "second");
    EXPECT_EQ(session_.FindPasswordByCheckValue(TPasswordCheckValue{}), nullptr);
}

TEST_F(Passwords, ATableWithoutAFittingPasswordAndNoCallbackIsRefused) {
    TDataPassword reference(session_);
    reference.SetPassword("right");
    session_.AddPassword("wrong");
    TDataPassword table(session_);
    const TRaised raised =
        RaisedBy([&] { CheckTablePassword(session_, table, reference.MakeCheckValue(), names_); });
    EXPECT_EQ(raised.Code, ZELTRA_NOTSUFFTABLERIGHTS);
    EXPECT_NE(raised.Message.find("Absences"), std::string::npos) << raised.Message;
    // A failed search leaves the table object without a context.
    EXPECT_EQ(table.CipherContext(), nullptr);
    // Making a new table's check value is refused too, since the session holds only "wrong" and no
    // callback can add "right".
    EXPECT_EQ(RaisedBy([&] { MakeTablePasswordCheckValue(session_, table, "right", names_); }).Code,
              ZELTRA_NOTSUFFTABLERIGHTS);
}

TEST_F(Passwords, TheSearchAsksTheCallbackUntilTheRightPasswordIsGiven) {
    TDataPassword reference(session_);
    reference.SetPassword("right");
    const TPasswordCheckValue checkValue = reference.MakeCheckValue();
    const std::vector<std::string> answers = {"wrong", "also wrong", "right"};
    std::size_t asked = 0;
    // Each call adds one answer and returns true, which makes the search try the session's
    // passwords again. The locals are captured by reference, so the callback must not run after
    // this test body ends; a fourth call would throw from at().
    session_.SetPasswordCallback({[&](void*) {
        session_.AddPassword(answers.at(asked++));
        return true;
    }});

    TDataPassword table(session_);
    CheckTablePassword(session_, table, checkValue, names_);
    EXPECT_EQ(asked, 3u);
    EXPECT_EQ(table.Password(), "right");
    // The table shares the context of the session's own object; nothing is copied.
    EXPECT_EQ(table.CipherContext(), session_.FindPassword("right")->CipherContext());

    // Removing the password leaves the open table working; the next table asks again.
    session_.RemovePassword("right");
    // This works because removal only moves the object to the removed list, where the context the
    // table borrows stays alive.
    std::vector<uint8_t> buffer = Sequence(24);
    table.EncryptBuffer(buffer);
    table.DecryptBuffer(buffer);
    EXPECT_EQ(buffer, Sequence(24));
    // Returning false ends the search with the refusal. It also shows that passwords in the
    // removed list are not tried, as "right" is still there.
    session_.SetPasswordCallback({[&](void*) { return false; }});
    TDataPassword another(session_);
    EXPECT_EQ(RaisedBy([&] { CheckTablePassword(session_, another, checkValue, names_); }).Code,
              ZELTRA_NOTSUFFTABLERIGHTS);
}

TEST_F(Passwords, ANewTableStoresTheCheckValueOfTheSessionPassword) {
    std::size_t asked = 0;
    session_.SetPasswordCallback({[&](void*) {
        ++asked;
        session_.AddPassword("entry");
        return true;
    }});
    TDataPassword table(session_);
    // The session is empty at first, so "entry" is found only after the callback has added it,
    // which takes exactly one call.
    const TPasswordCheckValue checkValue = MakeTablePasswordCheckValue(session_, table, "entry", names_);
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(table.ContextSize(), 0);
    // The value made for the new table is one the session's password matches, so a later open can
    // find that password by it.
    EXPECT_TRUE(session_.FindPassword("entry")->MatchesCheckValue(checkValue));
}

}  // namespace
}  // namespace zeltra
