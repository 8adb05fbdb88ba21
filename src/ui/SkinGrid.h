#pragma once

// Placement of the format buttons on a format page and of the class buttons above the pages: pure
// arithmetic, shared by the format panel and the skin artwork.

#include <QRect>

#include <array>
#include <optional>
#include <vector>

namespace ui {

// Format buttons: cells of 62 x 57 pixels with gaps of 2 (across) and 3 (down), the first at 10, 5.
inline constexpr int FormatCellWidth = 62, FormatCellHeight = 57;
inline constexpr int FormatGapX = 2, FormatGapY = 3;
inline constexpr int FormatFirstLeft = 10, FormatFirstTop = 5;

// Class buttons: one row of cells of 171 x 32 pixels without gaps in a width of 552, the first at 18, 15.
inline constexpr int ClassGridWidth = 552;
inline constexpr int ClassCellWidth = 171, ClassCellHeight = 32;
inline constexpr int ClassFirstLeft = 18, ClassFirstTop = 15;

// Top of the page control with the class buttons above it, and when no class button is shown.
inline constexpr int PagesTopBelowClasses = 54, PagesTopAlone = 2;

// Buttons per row on a page of that width: (width - 10 - 2) div 62, at least 1.
int FormatGridColumns(int pageWidth);

// The cell of the shown format button with index k (0-based among the shown buttons of its class).
QRect FormatButtonCell(int k, int pageWidth);

// The cells of one class's format buttons, in the order of its format table, from which are shown:
// a shown button takes the next free cell, a hidden one gets none.
std::vector<std::optional<QRect>> FormatButtonCells(const std::vector<bool>& shown, int pageWidth);

// The cell of the shown class button with index k (0-based among the shown class buttons).
QRect ClassButtonCell(int k);

// Where the three class buttons (video, device, audio) go and where the pages start, from which
// classes offer at least one format.
struct TClassGrid {
    std::array<bool, 3> Visible{};
    std::array<QRect, 3> Cells{}; // of the visible buttons
    int PagesTop = PagesTopBelowClasses;
};

// A class without a shown format loses its button; the shown ones take the next free cells in the
// order video, device, audio. When exactly one class is left, no class button is shown and the pages
// move up to the top.
TClassGrid ClassButtonGrid(const std::array<bool, 3>& classOffered);

} // namespace ui
