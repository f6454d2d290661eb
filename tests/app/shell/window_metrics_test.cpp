// The size correction of the main window for the system's caption and frame metrics.
#include "app/consulta_net.h"
#include "app/window_metrics.h"

#include <gtest/gtest.h>

namespace kvo::app {
namespace {

struct CorrectionCase {
    int caption;
    int menu;
    int frame;
    bool hasMainMenu;
    QSize expected; // width, height to add
};

TEST(SizeCorrection, FollowsCaptionMenuAndFrameMetrics)
{
    const CorrectionCase cases[] = {
        {26, 20, 4, false, {0, 0}},    // the design system: nothing changes
        {22, 20, 8, false, {8, 4}},    // 22 + 8 - 26 taller, 2 x 4 wider
        {18, 20, 3, false, {-2, -10}}, // smaller caption and frame shrink the window
        {26, 20, 4, true, {0, 0}},     // with a menu bar the reference is 46 and the menu counts
        {26, 24, 4, true, {0, 4}},
        {30, 99, 4, false, {0, 4}}, // without a main menu its height is ignored
    };
    for (const CorrectionCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.caption << "/" << c.menu << "/" << c.frame << " menu " << c.hasMainMenu);
        EXPECT_EQ(sizeCorrection(WindowMetrics{c.caption, c.menu, c.frame}, c.hasMainMenu), c.expected);
    }
}

TEST(SizeCorrection, WindowKeepsItsClientAreaAndGetsTheCorrectedOuterSize)
{
    TfConsultaNet window;
    window.AjustarVentana(WindowMetrics{26, 20, 4});
    EXPECT_EQ(window.correctedOuterSize(), QSize(798, 613));
    EXPECT_EQ(window.size(), QSize(790, 579));

    window.AjustarVentana(WindowMetrics{22, 20, 8});
    EXPECT_EQ(window.correctedOuterSize(), QSize(806, 617));
    EXPECT_EQ(window.size(), QSize(790, 579));
}

} // namespace
} // namespace kvo::app
