/*
 * Turns a button's position among the shown buttons into a pixel rectangle. ColumnsIn decides how
 * many cells fit across, GridCell fills rows left to right, and the format and class functions
 * supply their constants, numbering only the buttons that are shown.
 */
#include "ui/SkinGrid.h"

#include <algorithm>

namespace ui {

namespace {

// The k-th cell of a grid that fills rows of `columns` cells from the left.
QRect GridCell(int k, int columns, int left, int top, int width, int height, int gapX, int gapY) {
    const int column = k % columns, row = k / columns;
    return {left + column * (width + gapX), top + row * (height + gapY), width, height};
}

int ColumnsIn(int gridWidth, int left, int cellWidth) {
    // A 400-pixel page gives (400 - 10 - 2) / 62 = 6 format columns, and the class grid gives 532
    // / 171 = 3.
    return std::max(1, (gridWidth - left - 2) / cellWidth);
}

} // namespace

int FormatGridColumns(int pageWidth) {
    return ColumnsIn(pageWidth, FormatFirstLeft, FormatCellWidth);
}

QRect FormatButtonCell(int k, int pageWidth) {
    return GridCell(k, FormatGridColumns(pageWidth), FormatFirstLeft, FormatFirstTop, FormatCellWidth,
                    FormatCellHeight, FormatGapX, FormatGapY);
}

std::vector<std::optional<QRect>> FormatButtonCells(const std::vector<bool>& shown, int pageWidth) {
    std::vector<std::optional<QRect>> cells(shown.size());
    int k = 0;
    for (size_t f = 0; f < shown.size(); ++f)
        if (shown[f]) cells[f] = FormatButtonCell(k++, pageWidth);
    return cells;
}

QRect ClassButtonCell(int k) {
    return GridCell(k, ColumnsIn(ClassGridWidth, ClassFirstLeft, ClassCellWidth), ClassFirstLeft,
                    ClassFirstTop, ClassCellWidth, ClassCellHeight, 0, 0);
}

TClassGrid ClassButtonGrid(const std::array<bool, 3>& classOffered) {
    TClassGrid grid;
    int shown = 0;
    for (int c = 0; c < 3; ++c)
        if (classOffered[c]) grid.Cells[c] = ClassButtonCell(shown++);
    grid.Visible = classOffered;
    // When only one class is left, its cell is still filled but nothing is visible. When no class
    // is left, PagesTop keeps its default.
    if (shown == 1) {
        grid.Visible = {};
        grid.PagesTop = PagesTopAlone;
    }
    return grid;
}

} // namespace ui
