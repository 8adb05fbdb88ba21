// The placement rule of the format buttons and class buttons, with the brand files that drive it.

#include "core/Brand.h"
#include "support/TestPaths.h"
#include "ui/SkinGrid.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ui;

namespace {

std::array<bool, 3> ClassesOffered(const app::TBrandInfo& brand) {
    const auto any = [](const auto& switches) {
        return std::ranges::any_of(switches, [](bool b) { return b; });
    };
    return {any(brand.Video), any(brand.Device), any(brand.Audio)};
}

std::vector<bool> Switches(const auto& array) {
    return std::vector<bool>(array.begin(), array.end());
}

} // namespace

TEST(FormatGrid, ColumnsPerPageWidth) {
    struct Case {
        int width, columns;
    } cases[] = {{400, 6}, {552, 8}, {74, 1}, {73, 1}, {12, 1}, {0, 1}, {-50, 1}, {136, 2}, {135, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatGridColumns(c.width), c.columns) << "page width " << c.width;
}

TEST(FormatGrid, CellsFillRowsFromTheLeft) {
    struct Case {
        int k, width;
        QRect cell;
    } cases[] = {
        {0, 400, {10, 5, 62, 57}},  {1, 400, {74, 5, 62, 57}},  {5, 400, {330, 5, 62, 57}},
        {6, 400, {10, 65, 62, 57}}, {7, 400, {74, 65, 62, 57}}, {12, 400, {10, 125, 62, 57}},
        {1, 40, {10, 65, 62, 57}}, // a page narrower than one cell still takes one per row
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatButtonCell(c.k, c.width), c.cell) << "button " << c.k << " on " << c.width;
}

TEST(FormatGrid, SeventhButtonOfAFourHundredPixelPageStartsTheSecondRow) {
    const auto cells = FormatButtonCells(std::vector<bool>(9, true), 400);
    ASSERT_TRUE(cells[6].has_value());
    EXPECT_EQ(cells[6]->topLeft(), QPoint(10, 65));
    EXPECT_EQ(cells[5]->topLeft(), QPoint(330, 5));
}

TEST(FormatGrid, MP4AndMOVOnlyTakeTheFirstTwoCells) {
    app::TBrandInfo brand;
    brand.Video[1] = brand.Video[7] = true; // MP4, MOV
    const auto cells = FormatButtonCells(Switches(brand.Video), 552);
    for (size_t f = 0; f < cells.size(); ++f)
        EXPECT_EQ(cells[f].has_value(), f == 1 || f == 7) << "format " << f;
    EXPECT_EQ(*cells[1], QRect(10, 5, 62, 57));
    EXPECT_EQ(*cells[7], QRect(74, 5, 62, 57));
    // The only class offered: no class button, the pages at the top.
    const TClassGrid grid = ClassButtonGrid(ClassesOffered(brand));
    EXPECT_EQ(grid.Visible, (std::array<bool, 3>{false, false, false}));
    EXPECT_EQ(grid.PagesTop, 2);
}

TEST(ClassGrid, ByTheShippedBrandFiles) {
    const std::string dir = testsupport::SourceDir() + "data/brands/";
    // Audio only: every class button hidden, the pages at the top, the audio page holds all eight.
    const app::TBrandInfo audio = app::ReadBrandFile(dir + "audio-only.ini");
    const TClassGrid audioGrid = ClassButtonGrid(ClassesOffered(audio));
    EXPECT_EQ(audioGrid.Visible, (std::array<bool, 3>{false, false, false}));
    EXPECT_EQ(audioGrid.PagesTop, 2);
    const auto audioCells = FormatButtonCells(Switches(audio.Audio), 552);
    EXPECT_EQ(*audioCells[7], QRect(458, 5, 62, 57)); // eight in one row of a 552-pixel page
    // All formats: three class buttons side by side, the pages below them.
    const TClassGrid all = ClassButtonGrid(ClassesOffered(app::ReadBrandFile(dir + "all-formats.ini")));
    EXPECT_EQ(all.Visible, (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(all.Cells[0], QRect(18, 15, 171, 32));
    EXPECT_EQ(all.Cells[1], QRect(189, 15, 171, 32));
    EXPECT_EQ(all.Cells[2], QRect(360, 15, 171, 32));
    EXPECT_EQ(all.PagesTop, 54);
}

TEST(ClassGrid, ShownButtonsCloseUp) {
    struct Case {
        std::array<bool, 3> offered;
        std::array<bool, 3> visible;
        std::array<int, 3> left; // of the visible ones
        int pagesTop;
    } cases[] = {
        {{true, false, true}, {true, false, true}, {18, 0, 189}, 54},
        {{false, true, true}, {false, true, true}, {0, 18, 189}, 54},
        {{false, true, false}, {false, false, false}, {0, 0, 0}, 2},
        {{false, false, false}, {false, false, false}, {0, 0, 0}, 54}, // nothing offered: nothing moves
    };
    for (const Case& c : cases) {
        const TClassGrid grid = ClassButtonGrid(c.offered);
        EXPECT_EQ(grid.Visible, c.visible);
        EXPECT_EQ(grid.PagesTop, c.pagesTop);
        for (int k = 0; k < 3; ++k)
            if (c.visible[k]) {
                EXPECT_EQ(grid.Cells[k], QRect(c.left[k], 15, 171, 32));
            }
    }
}
