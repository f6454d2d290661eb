// Where a control goes when its parent is resized, by the edges it follows.
#include "app/anchors.h"

#include <gtest/gtest.h>

namespace kvo::app {
namespace {

TEST(AnchorPlacement, StretchesMovesOrCentresByTheEdgesFollowed)
{
    const QSize design(200, 100);
    const QRect control(20, 10, 60, 30);
    const struct {
        Anchors anchors;
        QSize parent;
        QRect expected;
    } cases[] = {
        {kLeftTop, {300, 150}, {20, 10, 60, 30}},       {kTopRight, {300, 150}, {120, 10, 60, 30}},
        {kLeftTopRight, {300, 150}, {20, 10, 160, 30}}, {kAllSides, {300, 150}, {20, 10, 160, 80}},
        {kAllSides, {100, 50}, {20, 10, 0, 0}},      // a parent smaller than the margins leaves nothing
        {Anchor::Top, {400, 100}, {70, 10, 60, 30}}, // centre at the same proportion: 50 of 200, 100 of 400
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.anchors.toInt() << " in " << c.parent.width() << "x" << c.parent.height());
        EXPECT_EQ(AnchorLayout::place(control, c.anchors, design, c.parent), c.expected);
    }
}

} // namespace
} // namespace kvo::app
