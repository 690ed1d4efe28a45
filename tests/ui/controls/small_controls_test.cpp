/*
 * Tests a handful of small widgets: lists that carry an integer per item, the two sort arrows, a
 * flat picture button that tracks the mouse, and a dialog whose link starts a mail. Events are
 * sent straight to the widgets, and the mail link is caught by a handler in the test, so neither
 * the real mouse nor a mail program takes part.
 */
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <vector>

#include "app/ui/controls/bt_combo.h"
#include "app/ui/dialogs/bugs.h"
#include "app/ui/controls/flat_image.h"
#include "app/ui/lists/sort_images.h"
#include "platform/widgets/modal_dialogs.h"

namespace {

// An index outside the list reads as 0, like an item without data, so a 0 does not tell the two
// apart.
TEST(ItemDataLists, CarryTheirKeysAndZeroWhereNoneWasSet) {
    holvane::TBTComboBox combo;
    combo.addItems({"<New Employee>", "Adams, Ann", "Baker, Bob"});
    combo.SetItemData(1, 17);
    combo.SetItemData(2, -4);
    EXPECT_EQ(combo.GetItemData(0), 0);
    EXPECT_EQ(combo.GetItemData(1), 17);
    EXPECT_EQ(combo.GetItemData(2), -4);
    EXPECT_EQ(combo.GetItemData(7), 0);

    holvane::TBTListBox list;
    list.addItems({"Vacation", "Sick"});
    // The largest 32-bit signed value, to show that keys are kept in full.
    list.SetItemData(1, 2147483647);
    list.SetItemData(9, 5);  // no such item: nothing happens
    EXPECT_EQ(list.GetItemData(0), 0);
    EXPECT_EQ(list.GetItemData(1), 2147483647);
    EXPECT_EQ(list.GetItemData(-1), 0);

    // Sorting moves the data with its item.
    list.sortItems(Qt::DescendingOrder);
    EXPECT_EQ(list.item(0)->text(), "Vacation");
    EXPECT_EQ(list.GetItemData(0), 0);
    EXPECT_EQ(list.GetItemData(1), 2147483647);

    holvane::TBTCheckListBox checks;
    checks.addItem("Monday");
    checks.SetChecked(0, true);
    EXPECT_TRUE(checks.Checked(0));
    EXPECT_FALSE(checks.Checked(1));
}

// The widths of the image's rows where its mask lets it show.
std::vector<int> ShownRowWidths(const QPixmap& image) {
    // In a QPixmap's mask, black marks the pixels that are drawn and white the transparent ones.
    const QImage mask = image.mask().toImage();
    std::vector<int> widths;
    for (int y = 0; y < mask.height(); ++y) {
        int shown = 0;
        for (int x = 0; x < mask.width(); ++x) shown += mask.pixelColor(x, y) == QColor(Qt::black) ? 1 : 0;
        widths.push_back(shown);
    }
    return widths;
}

TEST(SortImages, AnUpwardAndADownwardTriangle) {
    widgets::TImageList list;
    // LoadSortImages sets its own size of 9 by 6 over this one.
    list.SetSize(16, 16);
    holvane::LoadSortImages(list);
    EXPECT_EQ(list.Width(), 9);
    EXPECT_EQ(list.Height(), 6);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(ShownRowWidths(list.Image(holvane::kSortAscendingImage)), (std::vector<int>{1, 3, 5, 7, 9, 0}));
    EXPECT_EQ(ShownRowWidths(list.Image(holvane::kSortDescendingImage)),
              (std::vector<int>{9, 7, 5, 3, 1, 0}));
    // Each row is centred, in the button-shadow colour.
    const QImage up = list.Image(0).toImage();
    // A row of width w starts at (9 - w) / 2: row 0 has its single pixel at x = 4, and row 2, 5
    // wide, starts at x = 2, so x = 1 is transparent.
    EXPECT_EQ(up.pixelColor(4, 0).rgb(), QApplication::palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(up.pixelColor(2, 2).rgb(), QApplication::palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(up.pixelColor(1, 2).alpha(), 0);

    holvane::LoadSortImages(list);  // loading again replaces, never adds
    EXPECT_EQ(list.Count(), 2);
}

TEST(FlatImage, EdgesFollowTheMouse) {
    holvane::TFlatImage button;
    EXPECT_EQ(button.size(), QSize(105, 105));
    QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), QPointF(50, 50));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.Hot());
    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_TRUE(button.Pressed());
    // Leaving with the button still down removes both edges...
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.Hot());
    EXPECT_FALSE(button.Pressed());
    // ...and coming back shows the raised edge only.
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.Hot());
    EXPECT_FALSE(button.Pressed());
}

TEST(FlatImage, ClicksAndPicturePlace) {
    holvane::TFlatImage button;
    QPixmap picture(32, 20);
    picture.fill(Qt::red);
    button.SetPicture(picture);
    // Centred in 105 by 105 with halves cut off: (105 - 32) / 2 = 36 and (105 - 20) / 2 = 42. A
    // top margin replaces only the vertical centring.
    EXPECT_EQ(button.PictureRect(), QRect(36, 42, 32, 20));
    button.SetTopMargin(7);
    EXPECT_EQ(button.PictureRect(), QRect(36, 7, 32, 20));

    int clicks = 0;
    QObject::connect(&button, &holvane::TFlatImage::Clicked, [&] { ++clicks; });
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(200, 10));  // let go outside
    EXPECT_EQ(clicks, 1);
}

// Takes mailto links in place of the system's mail program. Qt calls Open by its name, which needs
// Q_OBJECT and Q_INVOKABLE, and the .moc file is included at the end because the class is defined
// in a .cpp file. The destructor takes the handler out again, or Qt would be left with a dead
// object.
class MailCatcher : public QObject {
    Q_OBJECT

public:
    MailCatcher() { QDesktopServices::setUrlHandler("mailto", this, "Open"); }
    ~MailCatcher() override { QDesktopServices::unsetUrlHandler("mailto"); }
    Q_INVOKABLE void Open(const QUrl& url) { opened.push_back(url); }
    std::vector<QUrl> opened;
};

TEST(Bugs, TheAddressLinkStartsAMessage) {
    MailCatcher mail;
    holvane::TfrmBugs bugs;
    EXPECT_EQ(bugs.windowTitle(), "Reporting Problems");
    // Has to exist before ExecModal, which hands back the dialog's result only once it is closed.
    // The lambda works the open dialog: it fires the link's signal and then presses OK.
    widgets::TScopedModalAnswerer answerer([](QDialog& dialog) {
        dialog.show();
        auto* link = dialog.findChild<QLabel*>("lblEmail");
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(link->text().contains("support@"));
        emit link->linkActivated(link->text());
        dialog.findChild<QPushButton*>("btnOK")->click();
    });
    EXPECT_EQ(widgets::ExecModal(bugs), QDialog::Accepted);
    ASSERT_EQ(mail.opened.size(), 1u);
    EXPECT_EQ(mail.opened[0].scheme(), "mailto");
}

}  // namespace

#include "small_controls_test.moc"
