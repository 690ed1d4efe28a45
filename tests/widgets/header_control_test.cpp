// The header bar: section limits, auto-size, border tracking held at the
// limits, clicks, and the image drawn right of the text.
#include "platform/widgets/header_control.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <string>
#include <vector>

#include "qt_support/screenshots.h"
#include "support/temp_folder.h"

namespace {

using widgets::TBTHeaderControl;
using widgets::TBTHeaderSection;
using widgets::THeaderTrackState;

// Two 9 x 6 images, a filled block each.
widgets::TImageList Arrows() {
    // Every pixel of the mask is set, which makes the whole block opaque.
    widgets::TImageList list;
    list.SetSize(9, 6);
    for (int i = 0; i < 2; ++i) {
        QImage image(9, 6, QImage::Format_RGB888);
        image.fill(Qt::darkGray);
        QBitmap mask(9, 6);
        mask.fill(Qt::color1);
        list.Add(image, mask);
    }
    return list;
}

class HeaderControl : public testing::Test {
protected:
    HeaderControl() {
        header_.resize(300, 20);
        header_.show();
    }
    // The tests hold on to the returned reference while adding more sections, so a section must
    // stay at its address as the collection grows.
    TBTHeaderSection& Add(const QString& text, int width) {
        TBTHeaderSection& section = header_.AddSection();
        section.SetText(text);
        section.SetWidth(width);
        return section;
    }
    // Sends the event straight to the viewport, at half the bar's height of 20. The button is the
    // one that changed and the buttons are those still held: a move passes NoButton with the left
    // one held, a release passes the left button with none held.
    void Mouse(QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(x, 10), header_.viewport()->mapToGlobal(QPointF(x, 10)), button,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(header_.viewport(), &event);
    }

    TBTHeaderControl header_;
};

TEST_F(HeaderControl, WidthsStayWithinTheSectionsLimits) {
    struct TCase {
        int MinWidth, MaxWidth, Width;
        int StoredMin, StoredMax, StoredWidth;
    };
    // The limits are set before the width, minimum first. In the last case the minimum is stored
    // as 30, the maximum of 20 then pulls it down to 20, and the width of 25 is cut to 20.
    const std::vector<TCase> cases = {
        {10, 10000, 5, 10, 10000, 10},  // below the minimum
        {0, 20000, 50, 0, 10000, 50},   // a maximum above the bar's limit
        {-3, 10000, 50, 0, 10000, 50},  // a negative minimum
        {0, 40, 70, 0, 40, 40},         // above the maximum
        {30, 20, 25, 20, 20, 20},       // a maximum below the minimum lowers it
    };
    for (const TCase& c : cases) {
        TBTHeaderSection& section = header_.AddSection();
        section.SetMinWidth(c.MinWidth);
        section.SetMaxWidth(c.MaxWidth);
        section.SetWidth(c.Width);
        EXPECT_EQ(section.MinWidth(), c.StoredMin) << c.MinWidth << " " << c.MaxWidth;
        EXPECT_EQ(section.MaxWidth(), c.StoredMax) << c.MinWidth << " " << c.MaxWidth;
        EXPECT_EQ(section.Width(), c.StoredWidth) << c.MinWidth << " " << c.MaxWidth;
        // The header view's own size must agree with the width the section stores.
        EXPECT_EQ(header_.sectionSize(section.Index()), c.StoredWidth);
    }
    TBTHeaderSection& narrow = Add("Late limit", 5);
    // The width of 5 was accepted under the earlier minimum, and raising the minimum widens the
    // section without another SetWidth.
    narrow.SetMinWidth(10);
    EXPECT_EQ(narrow.Width(), 10) << "a new limit applies at once";
}

TEST_F(HeaderControl, AutoSizeSectionsShareWhatTheOthersLeave) {
    header_.resize(100, 20);
    // 100 pixels over three sections is 33 each with one left over, and the first section takes
    // it: 34 + 33 + 33.
    for (int i = 0; i < 3; ++i) Add(QString::number(i), 50).SetAutoSize(true);
    EXPECT_EQ(header_.Section(0).Width(), 34);
    EXPECT_EQ(header_.Section(1).Width(), 33);
    EXPECT_EQ(header_.Section(2).Width(), 33);

    header_.resize(250, 20);
    QCoreApplication::processEvents();
    // With section 1 held at 40, the bar of 260 leaves 220 for the other two, 110 each.
    header_.Section(1).SetMaxWidth(40);
    header_.resize(260, 20);
    QCoreApplication::processEvents();
    EXPECT_EQ(header_.Section(1).Width(), 40) << "held by its limit, it leaves the group";
    EXPECT_EQ(header_.Section(0).Width(), 110);
    EXPECT_EQ(header_.Section(2).Width(), 110);
}

TEST_F(HeaderControl, ADraggedBorderStopsAtTheMaximumAndTheTrackReportsIt) {
    // Section 0 spans 0 to 60, so the press at 60 takes hold of its right border. Moving to 80
    // adds 20 and gives 80; moving to 200 would give 200 but is held at the maximum of 90, and the
    // release reports that same held width.
    TBTHeaderSection& reason = Add("Reason", 60);
    reason.SetMaxWidth(90);
    Add("Hours", 60);
    std::vector<std::pair<int, THeaderTrackState>> tracked;
    header_.OnSectionTrack = [&](TBTHeaderControl&, TBTHeaderSection& section, int width,
                                 THeaderTrackState state) {
        // The section tracked is the one to the left of the border, not the one that starts there.
        EXPECT_EQ(&section, &reason);
        tracked.emplace_back(width, state);
    };
    Mouse(QEvent::MouseButtonPress, 60, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, 80, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, 200, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, 200, Qt::LeftButton, Qt::NoButton);

    const std::vector<std::pair<int, THeaderTrackState>> expected = {{60, THeaderTrackState::Begin},
                                                                     {80, THeaderTrackState::Move},
                                                                     {90, THeaderTrackState::Move},
                                                                     {90, THeaderTrackState::End}};
    EXPECT_EQ(tracked, expected);
    EXPECT_EQ(reason.Width(), 90);
    EXPECT_EQ(header_.sectionSize(0), 90);
    EXPECT_EQ(header_.sectionViewportPosition(1), 90) << "the next section follows";
}

TEST_F(HeaderControl, ASectionThatAllowsNoClickSwallowsIt) {
    Add("Date", 80);
    Add("Hours", 80).SetAllowClick(false);
    std::vector<int> clicked;
    header_.OnSectionClick = [&](TBTHeaderControl&, TBTHeaderSection& section) {
        clicked.push_back(section.Index());
    };
    // The sections span 0 to 80 and 80 to 160, so x = 40 falls in the first and x = 120 in the
    // second, which allows no click and stays out of the list.
    QTest::mouseClick(header_.viewport(), Qt::LeftButton, {}, QPoint(40, 10));
    QTest::mouseClick(header_.viewport(), Qt::LeftButton, {}, QPoint(120, 10));
    EXPECT_EQ(clicked, std::vector<int>{0});
}

TEST_F(HeaderControl, TheImageIsDrawnRightOfTheText) {
    const widgets::TImageList arrows = Arrows();
    TBTHeaderSection& reason = Add("Reason", 150);
    Add("Hours", 100).SetImageIndex(0);
    // The image index may be set before there is an image list; it takes effect once SetImages
    // supplies one.
    reason.SetImageIndex(1);
    EXPECT_TRUE(header_.SectionImageRect(0).isEmpty()) << "no image list, no image";

    header_.SetImages(&arrows);
    const QRect text = header_.SectionTextRect(0);
    const QRect image = header_.SectionImageRect(0);
    EXPECT_EQ(text.width(), header_.fontMetrics().horizontalAdvance("Reason"));
    EXPECT_EQ(image.size(), QSize(9, 6));
    EXPECT_GT(image.left(), text.right());
    // The section starts at 0 and is 150 wide, so its right edge is at 150.
    EXPECT_LT(image.right(), 150) << "inside its section";
    ostest::TempFolder folder;
    EXPECT_TRUE(qttest::SaveScreenshot(header_, folder.Path(), "header-sort-arrow.png"));

    // An index of -1 removes the image from this section alone; the other keeps its own.
    reason.SetImageIndex(-1);
    EXPECT_TRUE(header_.SectionImageRect(0).isEmpty());
    EXPECT_FALSE(header_.SectionImageRect(1).isEmpty());
}

TEST_F(HeaderControl, ADraggedSectionTakesItsNewPlaceInTheCollection) {
    Add("Date", 50);
    Add("Reason", 60);
    Add("Hours", 70);
    header_.SetDragReorder(true);
    bool allow = false;
    std::vector<std::string> asked;
    // The handler captures allow by reference, so one handler refuses the first move and permits
    // the second. It is asked with the dragged section and the one at the target place, before
    // anything in the collection changes.
    header_.OnSectionDrag = [&](TBTHeaderControl&, TBTHeaderSection& from, TBTHeaderSection& to) {
        asked.push_back(from.Text().toStdString() + ">" + to.Text().toStdString());
        return allow;
    };
    int ended = 0;
    header_.OnSectionEndDrag = [&](TBTHeaderControl&) { ++ended; };
    // Joins each text in collection order with the size the view has at that index, so a move that
    // carried the texts but not the widths would show.
    const auto order = [&] {
        std::string texts;
        for (int i = 0; i < header_.SectionCount(); ++i)
            texts +=
                header_.Section(i).Text().toStdString() + ":" + std::to_string(header_.sectionSize(i)) + " ";
        return texts;
    };

    // A refused move has to be undone in the view as well, and it does not count as an ended drag.
    header_.moveSection(0, 2);  // as the user's drag ends
    EXPECT_EQ(order(), "Date:50 Reason:60 Hours:70 ") << "refused";
    EXPECT_EQ(ended, 0);

    allow = true;
    header_.moveSection(0, 2);
    EXPECT_EQ(order(), "Reason:60 Hours:70 Date:50 ");
    EXPECT_EQ(header_.Section(2).Index(), 2);
    // An accepted move reorders the collection, and the view's mapping goes back to the identity.
    // Position 2 is therefore logical index 2 and also section 2 of the collection; if the view
    // kept the move as well, the order would be applied twice.
    EXPECT_EQ(header_.logicalIndex(2), 2) << "the view keeps its own order";
    EXPECT_EQ(ended, 1);
    // The refused move was asked about too, hence two equal entries against one ended drag.
    EXPECT_EQ(asked, (std::vector<std::string>{"Date>Hours", "Date>Hours"}));

    header_.SetHotTrack(true);
    EXPECT_EQ(order(), "Reason:60 Hours:70 Date:50 ") << "a style change keeps the sections";
}

TEST_F(HeaderControl, AssignCopiesEverythingButAutoSize) {
    TBTHeaderSection& source = Add("Balance", 70);
    source.SetMinWidth(20);
    source.SetAlignment(Qt::AlignRight);
    source.SetAllowClick(false);
    source.SetImageIndex(1);
    TBTHeaderSection& copy = Add("", 50);
    // The copy starts with an empty text and a width of 50, so the values below can only have come
    // from the source.
    copy.Assign(source);
    EXPECT_EQ(copy.Text(), "Balance");
    EXPECT_EQ(copy.Width(), 70);
    EXPECT_EQ(copy.MinWidth(), 20);
    EXPECT_EQ(copy.Alignment(), Qt::AlignRight);
    EXPECT_FALSE(copy.AllowClick());
    EXPECT_EQ(copy.ImageIndex(), 1);
    // The copied text must also reach the header's model, where the copy is section 1.
    EXPECT_EQ(header_.model()->headerData(1, Qt::Horizontal).toString(), "Balance");
}

}  // namespace
