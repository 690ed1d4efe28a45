/*
 * Checks that the reported scroll width is positive and equals a vertical bar's hinted width.
 */
#include "platform/widgets/scroll_width.h"

#include <gtest/gtest.h>

#include <QScrollBar>

namespace {

TEST(ScrollWidth, IsTheWidthOfAVerticalScrollBar) {
    QScrollBar bar(Qt::Vertical);
    EXPECT_GT(widgets::ScrollWidth(), 0);
    EXPECT_EQ(widgets::ScrollWidth(), bar.sizeHint().width());
}

}  // namespace
