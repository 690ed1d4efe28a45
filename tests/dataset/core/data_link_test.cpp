// Data sources and links over array-backed datasets: a detail following its
// master, the events a link sees and their holding back while controls are
// disabled, circular links refused, and a connection closing its datasets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/support/array_dataset.h"
#include "platform/dataset/core/connection.h"
#include "platform/dataset/core/data_link.h"
#include "platform/dataset/fields/field.h"
#include "platform/rtl/exceptions.h"

namespace dataset {
namespace {

using testing::TArrayDataSet;
using Events = std::vector<std::string>;

// Writes down each call a link receives.
class TRecordingLink : public TDataLink {
public:
    Events events;

protected:
    // The state is read inside the callback, so the text also proves that Active had already
    // changed when the link was told.
    void ActiveChanged() override { events.push_back(Active() ? "active" : "inactive"); }
    void EditingChanged() override { events.push_back(Editing() ? "editing" : "browsing"); }
    void DataSetChanged() override { events.push_back("changed"); }
    void DataSetScrolled(int32_t) override { events.push_back("scrolled"); }
    // A null field means that the record as a whole changed, not one field.
    void RecordChanged(TField* field) override {
        events.push_back(field != nullptr ? "field " + field->FieldName() : "record");
    }
    void UpdateData() override { events.push_back("update"); }
    void CheckBrowseMode() override { events.push_back("check"); }
};

// Reads the IDs by moving the cursor, so the dataset is left at its end and linked objects see the
// moves.
std::vector<int32_t> Ids(TDataSet& dataSet) {
    std::vector<int32_t> ids;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
        ids.push_back(dataSet.FieldByName("ID").AsInteger());
    return ids;
}

TEST(DataLinks, DetailFollowsEveryMasterScrollButNotItsOwn) {
    TArrayDataSet master;
    TArrayDataSet detail;
    TDataSource masterSource;
    master.Fill(10);
    // Master m gets the details 3m-2 to 3m: master 2 has 4 to 6, and master 10 has 28 to 30.
    detail.Fill(30, 3);  // three details per master
    // Fewer buffers than rows, so that some of the moves below leave the window.
    master.UseBuffers(4);
    masterSource.SetDataSet(&master);
    detail.SetMasterSource(&masterSource);
    detail.SetMasterFields("ID");
    master.Open();
    detail.Open();
    EXPECT_EQ(Ids(detail), (std::vector<int32_t>{1, 2, 3}));
    // The master was already open, so the detail picked its rows while opening and no change had
    // to be reported.
    EXPECT_EQ(detail.masterChanges, 0);

    // The count of changes is a running total over the steps, not a number for each step.
    struct Step {
        const char* what;
        void (*move)(TDataSet&);
        int32_t changes;
        int32_t firstDetail;
    };
    // A move counts once, however far it goes: MoveBy(5) goes from row 2 to row 7 and adds one
    // change, and 7 * 3 - 2 gives detail 19. Prior on the first row moves nothing, so the total
    // stays at 4.
    const Step steps[] = {
        {"Next", [](TDataSet& d) { d.Next(); }, 1, 4},
        {"MoveBy(5) across the window", [](TDataSet& d) { d.MoveBy(5); }, 2, 19},
        {"Last", [](TDataSet& d) { d.Last(); }, 3, 28},
        {"First", [](TDataSet& d) { d.First(); }, 4, 1},
        {"Prior at the start", [](TDataSet& d) { d.Prior(); }, 4, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.move(master);
        EXPECT_EQ(detail.masterChanges, step.changes);
        EXPECT_EQ(detail.FieldByName("ID").AsInteger(), step.firstDetail);
        EXPECT_EQ(detail.RecordCount(), 3);
    }
    // The detail goes from ID 1 to 2 and then to 3, its last row, so the edit below lands in
    // Rows()[2].
    detail.Next();
    detail.Last();
    EXPECT_EQ(detail.masterChanges, 4) << "a detail's own moves are no master change";

    // A pending detail edit is posted before the detail follows the master.
    detail.Edit();
    detail.FieldByName("NAME").SetAsString("edited");
    master.Next();
    EXPECT_EQ(detail.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(detail.Rows()[2].name, "edited");
    // Master row 2 starts its details at ID 4.
    EXPECT_EQ(detail.FieldByName("ID").AsInteger(), 4);

    master.Close();
    EXPECT_EQ(detail.RecordCount(), 30) << "a closed master shows every detail";
}

TEST(DataLinks, LinkSeesEachEventAndNoneWhileControlsAreDisabled) {
    TArrayDataSet rows;
    TDataSource source;
    TRecordingLink link;
    rows.Fill(20);
    source.SetDataSet(&rows);
    link.SetDataSource(&source);
    rows.Open();
    rows.Next();
    rows.Edit();
    rows.FieldByName("NAME").SetAsString("x");
    rows.Post();
    // Open gives the first event and Next the following two. Edit asks to leave any edit, then
    // reports the new state and the record. Setting the text gives the field event. Post first has
    // the link hand over its data, then checks, returns to browsing and reports the change.
    EXPECT_EQ(link.events, (Events{"active", "check", "scrolled", "check", "editing", "record", "field NAME",
                                   "update", "check", "browsing", "changed"}));

    link.events.clear();
    rows.DisableControls();
    // Disabling nests: the first EnableControls below must still hold the events back.
    rows.DisableControls();
    rows.Next();
    rows.Edit();
    rows.FieldByName("NAME").SetAsString("y");
    rows.EnableControls();
    EXPECT_EQ(link.events, (Events{"check", "check"})) << "only requests to leave an edit pass";
    link.events.clear();
    rows.EnableControls();
    // The scroll, record and field events that were held back are not replayed. One change stands
    // for them all, and the editing event comes along because the state differs from the one
    // before disabling.
    EXPECT_EQ(link.events, (Events{"editing", "changed"}));
    // Holding back events does not hold back the data: the text set meanwhile is in the record.
    EXPECT_EQ(rows.FieldByName("NAME").AsString(), "y");

    link.SetBufferCount(5);
    EXPECT_EQ(rows.BufferCount(), 5) << "the window grows to what a link shows";
    link.events.clear();
    rows.Cancel();
    rows.Close();
    EXPECT_EQ(link.events, (Events{"check", "browsing", "changed", "inactive"}));
}

TEST(DataLinks, CircularLinksAreRefused) {
    TArrayDataSet a;
    TArrayDataSet b;
    TDataSource sourceOfA;
    TDataSource sourceOfB;
    sourceOfA.SetDataSet(&a);
    sourceOfB.SetDataSet(&b);
    // From here on b may not depend on a, directly or through a source.
    a.SetMasterSource(&sourceOfB);  // a follows b
    try {
        b.SetMasterSource(&sourceOfA);
        FAIL() << "b may not follow a";
    } catch (const rtl::EDatabaseError& error) {
        EXPECT_STREQ(error.what(), "Circular data links are not allowed");
    }
    EXPECT_THROW(a.SetMasterSource(&sourceOfA), rtl::EDatabaseError) << "nor a itself";
    TDataSource other;
    other.SetDataSet(&b);
    a.SetMasterSource(&other);
    // The loop is closed from the other end, by changing what a source shows instead of whom a
    // dataset follows, so this path needs the same check.
    EXPECT_THROW(other.SetDataSet(&a), rtl::EDatabaseError) << "a source a follows cannot show a";
    // The refused call leaves the source on its former dataset.
    EXPECT_EQ(other.DataSet(), &b);
}

// The flag changes nowhere but in DoConnect and DoDisconnect, so Connected tells whether they have
// really run.
class TTestConnection : public TCustomConnection {
public:
    using TCustomConnection::TCustomConnection;
    // Must be set before the first connect, because both hooks write through it without a check.
    Events* events = nullptr;

protected:
    bool GetConnected() const override { return connected_; }
    void DoConnect() override {
        events->push_back("DoConnect");
        connected_ = true;
    }
    void DoDisconnect() override {
        events->push_back("DoDisconnect");
        connected_ = false;
    }

private:
    bool connected_ = false;
};

TEST(DataLinks, ConnectionClosesItsDataSetsOnDisconnect) {
    Events events;
    TTestConnection connection(nullptr);
    connection.events = &events;
    // The inner lambda takes any argument type, so the same recorder fits the events of the
    // connection and those of the datasets.
    const auto record = [&events](const char* name) {
        return [&events, name](auto&) { events.push_back(name); };
    };
    connection.BeforeConnect = record("BeforeConnect");
    connection.AfterConnect = record("AfterConnect");
    connection.BeforeDisconnect = record("BeforeDisconnect");
    connection.AfterDisconnect = record("AfterDisconnect");
    // Declared after the connection, the datasets are destroyed before it, so they can still take
    // themselves off its list.
    TArrayDataSet first;
    TArrayDataSet second;
    first.AfterClose = record("first closed");
    second.AfterClose = record("second closed");
    {
        // Registered and then destroyed at the end of the block; the connection must not keep a
        // pointer to it.
        TArrayDataSet freed;
        connection.RegisterClient(&freed);
    }
    connection.RegisterClient(&first);
    connection.RegisterClient(&second);
    EXPECT_EQ(connection.DataSetCount(), 2) << "a freed dataset leaves the list";

    connection.SetConnected(true);
    first.Open();
    second.Open();
    // The datasets are closed after BeforeDisconnect but before DoDisconnect, while the connection
    // is still there for whatever closing needs.
    connection.SetConnected(false);
    EXPECT_EQ(events, (Events{"BeforeConnect", "DoConnect", "AfterConnect", "BeforeDisconnect",
                              "first closed", "second closed", "DoDisconnect", "AfterDisconnect"}));
    EXPECT_FALSE(first.Active());
    EXPECT_FALSE(connection.Connected());

    events.clear();
    connection.BeginLoading();
    // During loading the request is stored, and FinishLoading below carries it out.
    connection.SetConnected(true);
    EXPECT_TRUE(events.empty()) << "only remembered while loading";
    connection.FinishLoading();
    EXPECT_TRUE(connection.Connected());
}

}  // namespace
}  // namespace dataset
