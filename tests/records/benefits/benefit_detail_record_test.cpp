// One band of a benefit policy over the seeded tables: loaded by its key,
// re-keyed by its save, moved into its twin and back.
#include <gtest/gtest.h>

#include "app/records/benefits/benefit_detail_record.h"
#include "app/records/record_errors.h"
#include "records/support/program_records.h"

namespace holvane::recordstest {
namespace {

// Exercises a single band record directly, without a policy object around it. PolicyID and the
// start months together form its key: a test sets both and then calls Load, Delete or Restore, or
// changes the start of a loaded band and calls Save. Whether the object was loaded matters, since
// Delete acts on the stored row after a Load and leaves it alone otherwise. Snapshots of the
// tables before and after show what an operation really changed.
class BenefitDetailTest : public ProgramRecordsTest {
protected:
    // Band (1, Start) of the seed, loaded.
    TBenefitDetailRecClass Band(int32_t start) {
        TBenefitDetailRecClass band;
        band.PolicyID = 1;
        band.SetStartMonths(start);
        band.Load();
        return band;
    }
};

TEST_F(BenefitDetailTest, LoadReadsTheStoredBandAndAMissingOneIsNotFound) {
    TBenefitDetailRecClass band = Band(12);
    EXPECT_EQ(band.LoadedStartMonths, 12);
    EXPECT_EQ(band.EndMonths(), 999);
    EXPECT_FLOAT_EQ(band.EarnedHours, 8);
    EXPECT_FLOAT_EQ(band.MaximumHours, 120);
    EXPECT_FALSE(band.Modified());

    TBenefitDetailRecClass missing;
    missing.PolicyID = 1;
    missing.SetStartMonths(6);
    try {
        missing.Load();
        // Reached when Load does not throw; FAIL records the failure and returns from the test.
        FAIL() << "loaded";
    } catch (const ERecNotFoundError& error) {
        EXPECT_STREQ(error.what(),
                     "Could not locate the Benefit Policy Detail record for PolicyID 1 and Start Months 6");
    }
}

TEST_F(BenefitDetailTest, SavingAChangedStartMovesTheStoredRow) {
    TBenefitDetailRecClass band = Band(12);
    // Changes half of the key in memory. The stored row is still under 12, which the band keeps in
    // LoadedStartMonths.
    band.SetStartMonths(24);
    band.EarnedHours = 10;
    ASSERT_TRUE(band.Save(kRunUser));
    EXPECT_FALSE(band.Modified());
    const std::string rows = Rows("tblBenefitDetail");
    // The closing bar keeps the search from matching a longer number such as 120. Finding no 12
    // and then finding 24 shows that the row moved and was not copied.
    EXPECT_EQ(rows.find("StartMonths=12|"), std::string::npos) << rows;
    EXPECT_NE(rows.find("PolicyID=1|StartMonths=24|DisplayStartPeriod=null|EndMonths=999|DisplayEndPeriod="
                        "null|EarnedHours=10"),
              std::string::npos)
        << rows;
}

TEST_F(BenefitDetailTest, ADeletedBandWaitsInItsTwinWithItsTagAndComesBack) {
    const std::string before = Everything();
    TBenefitDetailRecClass band = Band(0);
    // The tag has to be set before Delete, which writes it to DeletedBy in the twin row.
    band.SetDeletedByTag("R1");
    ASSERT_TRUE(band.Delete(kRunUser));
    EXPECT_EQ(band.PolicyID, 0);
    // A cleared band has start -1, because 0 is a real start and could not mean "none".
    EXPECT_EQ(band.StartMonths(), -1);
    EXPECT_NE(Rows("tblBenefitDetailDelete").find("PolicyID=1|StartMonths=0|"), std::string::npos);
    EXPECT_NE(Rows("tblBenefitDetailDelete").find("|DeletedBy=R1"), std::string::npos);

    TBenefitDetailRecClass restored;
    // The key alone is enough for Restore; the remaining fields come back from the twin.
    restored.PolicyID = 1;
    restored.SetStartMonths(0);
    ASSERT_TRUE(restored.Restore(kRunUser));
    EXPECT_EQ(Everything(), before);
    EXPECT_EQ(notices_.Take(), std::vector<std::string>{});
}

TEST_F(BenefitDetailTest, ABandNeverStoredIsDeletedWithoutTouchingATable) {
    const std::string before = Everything();
    TBenefitDetailRecClass band;
    band.PolicyID = 1;
    band.SetStartMonths(0);
    // The seed has a band under this key, yet Delete returns true, clears the object and leaves
    // that row in place, because this object was not loaded from it.
    EXPECT_TRUE(band.Delete(kRunUser));
    EXPECT_EQ(band.PolicyID, 0);
    EXPECT_EQ(Everything(), before);
}

TEST_F(BenefitDetailTest, ARestoreOverAReusedKeyNamesThePolicyAndChangesNothing) {
    TBenefitDetailRecClass band = Band(0);
    ASSERT_TRUE(band.Delete(kRunUser));
    TBenefitDetailRecClass again;
    again.PolicyID = 1;
    again.SetStartMonths(0);
    again.SetEndMonths(6);
    // Takes the key (1, 0) again while the deleted band still waits in the twin, so the restore
    // below has nowhere to go.
    ASSERT_TRUE(again.Save(kRunUser));
    const std::string before = Everything();

    TBenefitDetailRecClass restored;
    restored.PolicyID = 1;
    restored.SetStartMonths(0);
    // Gives the refusal its wording: "Standard" is the name that appears in the notice.
    restored.PolicyName = "Standard";
    EXPECT_FALSE(restored.Restore(kRunUser));
    EXPECT_EQ(notices_.Take(),
              std::vector<std::string>{
                  "Benefit Policy Detail restore error | The Standard Benefit Policy Detail record "
                  "has already been re-created.  This record can not be restored. | 0 | 0"});
    EXPECT_EQ(Everything(), before);
}

}  // namespace
}  // namespace holvane::recordstest
