// The output format of a conversion request, from a named choice or from the settings record.

#include "core/ConvertJob.h"

#include "DVDAddress.h"
#include "core/AutoCrop.h"
#include "core/formats/OutputFormats.h"
#include "core/globals.h"

namespace app {

// Sets the extension now but defers the option settings to a callback. The lambda copies the three
// numbers because it may run after this call has returned.
void SetJobFormat(TJobRequest& request, int formatClass, int format, int preset) {
    request.Extension = formats::FormatExtension(formatClass, format);
    request.ApplyPreset = [formatClass, format, preset](TOutputOptions& options) {
        formats::ApplyPreset(formatClass, format, preset, options);
    };
}

namespace {

// The chosen format of the record's class (-1 for a class outside the tables).
int CurrentFormat(const TGlobalVars& vars) {
    // Reads the record's format field for its class. An unknown class yields -1, which then goes
    // to PresetField and the other table lookups as the format.
    switch (vars.OutputFormatClass) {
    case formats::fcVideo:
        return vars.OutputVideoFormat;
    case formats::fcDevice:
        return vars.OutputDeviceFormat;
    case formats::fcAudio:
        return vars.OutputAudioFormat;
    default:
        return -1;
    }
}

} // namespace

void SetJobFormat(TJobRequest& request, TGlobalVars& vars) {
    const int format = CurrentFormat(vars);
    // PresetField gives null when no stored preset is found for this class and format; the request
    // then gets preset -1.
    const int32_t* preset = PresetField(vars, vars.OutputFormatClass, format);
    SetJobFormat(request, vars.OutputFormatClass, format, preset ? *preset : -1);
}

// Matches exactly and with case, so "AAC" is rejected. On false, choice keeps whatever it held.
bool ParseAudioCodecChoice(std::string_view text, TAudioCodecChoice& choice) {
    if (text == "copy")
        choice = TAudioCodecChoice::Copy;
    else if (text == "aac")
        choice = TAudioCodecChoice::AAC;
    else if (text == "opus")
        choice = TAudioCodecChoice::Opus;
    else
        return false;
    return true;
}

void ApplyAudioCodec(TJobRequest& request, TAudioCodecChoice choice) {
    // Wraps the current callback so that the format's preset runs first and the codec is set after
    // it. The choice therefore overrides the preset's codec and bit rate. Call this after
    // SetJobFormat: called before, it has no preset to wrap and only the codec is applied, and the
    // later SetJobFormat replaces this wrapper.
    request.ApplyPreset = [preset = std::move(request.ApplyPreset), choice](TOutputOptions& options) {
        if (preset) preset(options);
        // Audio that the preset switches off stays off; the codec choice does not bring it back.
        if (options.DisableAudio) return;
        switch (choice) {
        case TAudioCodecChoice::Copy:
            options.AudioCodec = "copy";
            options.AudioBitrate = -1;
            break;
        case TAudioCodecChoice::AAC:
            options.AudioCodec = "aac";
            // Bit rates are in bits per second: 160000 is 160 kbps.
            options.AudioBitrate = 160000;
            break;
        case TAudioCodecChoice::Opus:
            options.AudioCodec = "libopus";
            options.AudioBitrate = 128000;
            break;
        }
    };
}

bool ChosenFormatKeepsTracks(const TGlobalVars& vars) {
    return formats::KeepsSubtitleTracks(vars.OutputFormatClass, CurrentFormat(vars));
}

// Without a stored preset, the format counts as not cropping.
bool ChosenFormatCrops(TGlobalVars& vars) {
    const int format = CurrentFormat(vars);
    const int32_t* preset = PresetField(vars, vars.OutputFormatClass, format);
    return preset && CropsPictures(vars.OutputFormatClass, format, *preset);
}

void KeepChosenTracks(TJobRequest& request, const TGlobalVars& vars) {
    // Formats that do not keep subtitle tracks leave the addresses untouched.
    if (!ChosenFormatKeepsTracks(vars)) return;
    for (std::string& text : request.Addresses) {
        dvd::TDVDAddress address;
        // Texts that are not DVD addresses stay as they are.
        if (!dvd::ParseDVDAddress(text, address)) continue;
        // A single chosen stream becomes a one-entry track list unless a list is already given.
        // The subtitle id is then cleared, while the audio id stays.
        if (address.AudioID != 0 && address.AudioTracks.Empty()) address.AudioTracks.IDs = {address.AudioID};
        if (address.SubtitleID != 0 && address.SubtitleTracks.Empty()) {
            address.SubtitleTracks.IDs = {address.SubtitleID};
            address.SubtitleID = 0;
        }
        text = dvd::FormatDVDAddress(address);
    }
}

} // namespace app
