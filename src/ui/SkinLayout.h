#pragma once

// Placing a window's controls where its skin has them, and what each layout variant changes beyond
// the places: variants 2 and 3 hide the deinterlace box and the volume controls and recolour
// captions (black in 2, white in 3); variant 3 also hides the "Copy as:" and "Target:" labels and
// takes the output folder box's border away.
//
// Controls are found by object name: the names of the main window's controls ("ButtonPlay",
// "lvTitles", "cboAudio" ...), with these names for its static labels: "LabelAudioTrack" ("Audio
// Track:"), "LabelSubtitle" ("Subtitle:"), "LabelChapter" ("Chapter:"), "LabelChapterTo" ("to"),
// "LabelCopyAs" ("Copy as:"), "LabelTarget" ("Target:").

#include "ui/Skin.h"

#include <QColor>
#include <QPalette>
#include <QStringList>

class QWidget;

namespace ui {

// Controls hidden by a layout variant.
QStringList HiddenControls(int variant);
// The labels of the title controls, painted black in variants 2 and 3.
QStringList TitleControlLabels();
// The controls whose caption takes the variant's caption colour (variants 2 and 3).
QStringList CaptionColoredControls();
// That colour: black in variant 2, white in 3; invalid in 0 and 1 (the skin's own colours stay).
QColor VariantCaptionColor(int variant);

// Dresses a window's controls for the skin: every control named in the skin's layout goes to its
// place (given in window coordinates, also for controls inside containers), then the variant's
// hiding, recolouring and border rules apply. Labels and check boxes take the skin's text colour.
// Controls that the window does not have are skipped; controls in a layout manager must be taken out
// of it first, or the manager moves them back.
void ApplySkinLayout(const TSkin& skin, TSkinWindow which, QWidget* window);

// The colour of links on the window body (readable on light and dark skins). A rich-text label
// takes link colours from the application rather than from its own palette: give the link this
// colour in its style ("<a style=\"color: ...\">").
QColor LinkColor(const TSkinColors& colors);

// The colours of a drop-down panel over a skinned window (the format panel): a face a step off the
// window body, its border, buttons, lists and text in the skin's colours, readable in light and dark
// skins. A disabled button marks the current choice in the accent colour.
QPalette DropDownPalette(const TSkinColors& colors);
// The border colour of such a panel.
QColor DropDownBorder(const TSkinColors& colors);

} // namespace ui
