# Writes a C++ source that holds the text of every preset file of a folder, so that the engine finds
# the shipped presets without the application's data folder.
#   cmake -DPRESET_DIR=<folder of *.ffpreset files> -DOUTPUT=<source to write> -P EmbedPresets.cmake
# Each text is written byte for byte as "\xNN" escapes; the preset's name is the file's name without
# ".ffpreset".
file(GLOB presets ${PRESET_DIR}/*.ffpreset)
list(SORT presets)
set(texts "")
set(entries "")
set(index 0)
foreach(preset ${presets})
    get_filename_component(name ${preset} NAME_WE)
    file(READ ${preset} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
    string(APPEND texts "constexpr char Text${index}[] = \"${escaped}\";\n")
    string(APPEND entries "    {\"${name}\", Text${index}},\n")
    math(EXPR index "${index} + 1")
endforeach()
set(source "// Generated from the preset files by EmbedPresets.cmake at build time; do not edit.

#include \"engine/EmbeddedPresets.h\"

namespace {
${texts}} // namespace

const TOptionsPreset EmbeddedPresetFiles[] = {
${entries}};
const int EmbeddedPresetFileCount = ${index};
")
# An unchanged source keeps its time stamp, so nothing is rebuilt for it.
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} previous)
endif()
if(NOT "${previous}" STREQUAL "${source}")
    file(WRITE ${OUTPUT} "${source}")
endif()
