/*
 * Reads an input's file and stream information and builds a text report of it. TCustomDecoder
 * either opens a file itself and owns the format context, or borrows one through SetFormatContext;
 * CloseFile frees only an owned one. ReadInformation caches the byte size, stream and program
 * counts and the first stream of each kind, and ResetInformation sets them all back to -1 for
 * "nothing loaded". GetFileStreamInfo and FileInfoText need a loaded context and otherwise record
 * the not-loaded error. FileInfoText lists the file, its metadata, chapters, programs with their
 * streams, then the streams no program lists.
 */
#include "mediainfo/FFDecode.h"

#include "mediainfo/FFUtils.h"
#include "runtime/FFLoad.h"
#include "runtime/FFLog.h"
#include "runtime/LibraryPtr.h"
#include "runtime/StrFormat.h"
#include "runtime/UnicodeProtocol.h"

#include <charconv>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

using runtime::StrFormat;

namespace {

// The error text recorded by GetFileStreamInfo and FileInfoText when no context is loaded.
const char* const FileNotLoaded = "file not loaded.";

// The callers below treat the empty result as "no value" and fall back or leave the field empty.
std::string Metadata(const AVDictionary* metadata, const char* key) {
    return MetadataValue(metadata, key, "");
}

// The leading decimal number of a text ("2009-05-01" -> 2009, "3/12" -> 3); 0 when it has none.
int32_t LeadingNumber(const std::string& text) {
    // Leading spaces are skipped; no digits, or a number too large for int32_t, gives 0 because
    // from_chars reports an error. A leading minus is read: "-3" gives -3.
    int32_t value = 0;
    const char* begin = text.data();
    while (begin < text.data() + text.size() && *begin == ' ')
        ++begin;
    if (std::from_chars(begin, text.data() + text.size(), value).ec != std::errc()) return 0;
    return value;
}

// The metadata block: nothing for no metadata or a language alone; otherwise "Metadata:" and one line
// per entry but the language.
void AddMetadata(std::vector<std::string>& lines, const AVDictionary* metadata, const std::string& prefix) {
    if (!metadata) return;
    const int count = FF.av_dict_count(metadata);
    if (count == 0) return;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this call and the loop's
    // calls walk the whole dictionary in order.
    const AVDictionaryEntry* first = FF.av_dict_get(metadata, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    // A lone language entry would leave a bare "Metadata:" heading, so nothing is added.
    if (count == 1 && first && std::string(first->key) == "language") return;
    lines.push_back(prefix + "Metadata:");
    for (const AVDictionaryEntry* entry = first; entry;
         entry = FF.av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) {
        // The language is left out of the block; StreamLine shows a stream's language in
        // parentheses.
        if (std::string(entry->key) == "language") continue;
        lines.push_back(StrFormat("%s  %-16s: %s", prefix.c_str(), MetadataKeyShown(entry->key).c_str(),
                                  entry->value ? entry->value : ""));
    }
}

// A program's metadata under its current key, or under the key older inputs used.
std::string ProgramText(const AVDictionary* metadata, const char* key, const char* currentKey) {
    // The first key is tried first and the second only when the first gives nothing; both empty
    // gives "N/A".
    std::string value = Metadata(metadata, key);
    if (value.empty()) value = Metadata(metadata, currentKey);
    return value.empty() ? "N/A" : value;
}

} // namespace

TCustomDecoder::TCustomDecoder() = default;

TCustomDecoder::~TCustomDecoder() {
    // Only an owned context is freed here; a borrowed one stays with its caller.
    CloseFile();
}

void TCustomDecoder::CheckLibraries() const {
    if (!MediaLibraryLoaded(mlAVCodec)) throw EDecoderError("LibAVCodec not loaded.");
    if (!MediaLibraryLoaded(mlAVFormat)) throw EDecoderError("LibAVFormat not loaded.");
    if (!MediaLibraryLoaded(mlAVUtil)) throw EDecoderError("LibAVUtil not loaded.");
    if (!MediaLibraryLoaded(mlSwScale)) throw EDecoderError("LibSwScale not loaded.");
}

void TCustomDecoder::SetFormatContext(AVFormatContext* context) {
    // Setting the same context again keeps the cached information untouched. CheckLibraries throws
    // before anything changes, and owned_ false keeps CloseFile from freeing the caller's context.
    if (context == context_) return;
    CheckLibraries();
    CloseFile();
    owned_ = false;
    context_ = context;
    ReadInformation();
}

bool TCustomDecoder::OpenFile(const std::string& fileName) {
    CheckLibraries();
    // Closing first means a failed open leaves the decoder with nothing loaded and every count at
    // -1.
    CloseFile();
    TInputContext input;
    int error = OpenInput(input, FileNameToURL(fileName));
    if (error < 0) {
        ReportError(ErrorText(fileName, error));
        return false;
    }
    error = FindStreamInfo(input.get());
    if (error < 0) {
        ReportError(ErrorText(fileName, error));
        return false;
    }
    // The decoder takes the context only after both opening and probing succeed.
    ownedContext_ = std::move(input);
    context_ = ownedContext_.get();
    owned_ = true;
    ReadInformation();
    return true;
}

void TCustomDecoder::CloseFile() {
    if (context_ && owned_) ownedContext_.reset();
    context_ = nullptr;
    owned_ = false;
    ResetInformation();
}

void TCustomDecoder::ReportError(const std::string& message) {
    lastErrorMessage_ = message;
    // lastErrorMessage_ keeps only the latest message; each report replaces it.
    LogMessage(this, LibraryToLogLevel(AV_LOG_WARNING), message);
}

void TCustomDecoder::ResetInformation() {
    // -1 marks "not read", unlike 0, which ReadInformation uses for a loaded input with no streams
    // of a kind.
    fileSize_ = -1;
    streamCount_ = -1;
    programCount_ = -1;
    audioStreamCount_ = -1;
    videoStreamCount_ = -1;
    subtitleStreamCount_ = -1;
    firstAudioStream_ = -1;
    firstVideoStream_ = -1;
    firstSubtitleStream_ = -1;
}

void TCustomDecoder::ReadInformation() {
    ResetInformation();
    if (!context_) return;

    // The byte size the input reports; for an input without one, the size of the file it names. The
    // libraries give an error code (< 0) where they know no size; that is shown as 0 bytes.
    int64_t size = 0;
    // avio_size is asked only when there is a byte I/O context and the format does not do its own
    // I/O; an error code is clamped to 0.
    if (context_->pb && !(context_->iformat && (context_->iformat->flags & AVFMT_NOFILE)))
        size = std::max<int64_t>(FF.avio_size(context_->pb), 0);
    // The file system is queried with an error_code, so nothing throws; a name that is not a
    // regular file keeps size 0.
    if (size <= 0 && context_->url) {
        std::error_code failed;
        const std::filesystem::path file(URLToFileName(context_->url));
        if (std::filesystem::is_regular_file(file, failed)) {
            const auto fileSize = std::filesystem::file_size(file, failed);
            if (!failed) size = static_cast<int64_t>(fileSize);
        }
    }
    fileSize_ = size;

    streamCount_ = static_cast<int32_t>(context_->nb_streams);
    programCount_ = static_cast<int32_t>(context_->nb_programs);
    // The first-stream indexes stay -1 for a kind with no stream. Example: video, audio, audio
    // gives a video count of 1, first video 0, an audio count of 2 and first audio 1.
    audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = 0;
    for (unsigned i = 0; i < context_->nb_streams; ++i) {
        switch (context_->streams[i]->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            ++videoStreamCount_;
            if (firstVideoStream_ < 0) firstVideoStream_ = static_cast<int32_t>(i);
            break;
        case AVMEDIA_TYPE_AUDIO:
            ++audioStreamCount_;
            if (firstAudioStream_ < 0) firstAudioStream_ = static_cast<int32_t>(i);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            ++subtitleStreamCount_;
            if (firstSubtitleStream_ < 0) firstSubtitleStream_ = static_cast<int32_t>(i);
            break;
        default:
            break;
        }
    }
}

void TCustomDecoder::GetFileStreamInfo(TFileStreamInfo& info) {
    // Cleared first, so a call with nothing loaded returns all defaults.
    info = TFileStreamInfo{};
    if (!context_) {
        ReportError(FileNotLoaded);
        return;
    }
    const AVDictionary* metadata = context_->metadata;
    // An unknown start time or duration becomes -1, which FileInfoText shows as N/A or leaves out.
    info.StartTime = context_->start_time == AV_NOPTS_VALUE ? -1 : context_->start_time;
    info.Duration = context_->duration == AV_NOPTS_VALUE ? -1 : context_->duration;
    // A bit rate above the int32_t range is clamped to its maximum.
    info.BitRate =
        static_cast<int32_t>(std::min<int64_t>(context_->bit_rate, std::numeric_limits<int32_t>::max()));
    // The creation time, year and track are metadata of the input now.
    info.TimeStamp = CreationTimeSeconds(Metadata(metadata, "creation_time"));
    info.Year = LeadingNumber(Metadata(metadata, "date"));
    info.Track = LeadingNumber(Metadata(metadata, "track"));
    info.Title = Metadata(metadata, "title");
    info.Author = Metadata(metadata, "author");
    if (info.Author.empty()) info.Author = Metadata(metadata, "artist");
    info.Copyright = Metadata(metadata, "copyright");
    info.Comment = Metadata(metadata, "comment");
    info.Album = Metadata(metadata, "album");
    info.Genre = Metadata(metadata, "genre");
}

std::string TCustomDecoder::StreamLine(int index) const {
    // The caller must pass a valid stream index with a context loaded; nothing is checked here.
    const AVStream* st = context_->streams[index];
    const AVCodecParameters* par = st->codecpar;

    std::string line = StrFormat("Stream #%d", index);
    if (context_->iformat && (context_->iformat->flags & AVFMT_SHOW_IDS)) line += StrFormat("[0x%x]", st->id);
    const std::string language = Metadata(st->metadata, "language");
    if (!language.empty()) line += "(" + language + ")";
    line += ", " + TimeBaseText(st->time_base);

    // The libraries' description of the stream's decoder settings.
    TCodecContextPtr codec(FF.avcodec_alloc_context3(nullptr));
    // If the parameters cannot fill a context, codec is released, so the aspect check compares
    // against 0:1 and no "tbc" is shown.
    if (codec && FF.avcodec_parameters_to_context(codec.get(), par) >= 0) {
        char description[256] = {};
        FF.avcodec_string(description, sizeof description, codec.get(), 0);
        line += ": ";
        line += description;
    } else {
        codec.reset();
    }

    const AVRational codecAspect = codec ? codec->sample_aspect_ratio : AVRational{0, 1};
    // PAR and DAR are shown only when the stream's aspect is set and differs from the codec's. DAR
    // reduces width*num : height*den; 720x576 with PAR 16:15 gives 11520:8640, which becomes 4:3.
    if (st->sample_aspect_ratio.num && av_cmp_q(st->sample_aspect_ratio, codecAspect) != 0) {
        AVRational display{0, 1};
        FF.av_reduce(&display.num, &display.den, int64_t(par->width) * st->sample_aspect_ratio.num,
                     int64_t(par->height) * st->sample_aspect_ratio.den, 1024 * 1024);
        line = StrFormat("%s, PAR %d:%d DAR %d:%d", line.c_str(), st->sample_aspect_ratio.num,
                         st->sample_aspect_ratio.den, display.num, display.den);
    }

    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        // Each rate is shown only with a non-zero numerator and denominator, so av_q2d never
        // divides by zero.
        if (st->avg_frame_rate.num && st->avg_frame_rate.den)
            line += RateText(av_q2d(st->avg_frame_rate), "fps");
        if (st->r_frame_rate.num && st->r_frame_rate.den) line += RateText(av_q2d(st->r_frame_rate), "tbr");
        if (st->time_base.num && st->time_base.den) line += RateText(1 / av_q2d(st->time_base), "tbn");
        // The stream parameters carry no codec time base; a context filled from them has none, so
        // "tbc" is shown only when the libraries know one.
        if (codec && codec->time_base.num && codec->time_base.den)
            line += RateText(1 / av_q2d(codec->time_base), "tbc");
    }

    // Stream times are rescaled to microseconds before they are formatted.
    if (st->start_time != AV_NOPTS_VALUE)
        line += ", StartTime: " + SecondsText(FF.av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q));
    if (st->duration == AV_NOPTS_VALUE)
        line += ", Duration: N/A";
    else
        line += ", Duration: " + DurationToStr(FF.av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q));
    return line;
}

std::string TCustomDecoder::FileInfoText() {
    if (!context_) {
        ReportError(FileNotLoaded);
        return {};
    }
    std::vector<std::string> lines;
    lines.push_back("File Name: " + URLToFileName(context_->url ? context_->url : ""));
    const AVInputFormat* format = context_->iformat;
    lines.push_back(std::string("Format Name: ") + (format && format->name ? format->name : ""));
    if (format && format->long_name && *format->long_name)
        lines.push_back(std::string("Format Long Name: ") + format->long_name);
    lines.push_back("File Size: " + FileSizeText(fileSize_));

    TFileStreamInfo info;
    GetFileStreamInfo(info);
    lines.push_back(info.Duration < 0 ? "Duration: N/A" : "Duration: " + DurationToStr(info.Duration));
    if (info.StartTime >= 0) lines.push_back("StartTime: " + SecondsText(info.StartTime));
    // Integer kb/s: 128000 b/s shows as 128 kb/s; 0 or less shows N/A.
    lines.push_back(info.BitRate >= 1 ? StrFormat("Bit Rate: %d kb/s", info.BitRate / 1000)
                                      : "Bit Rate: N/A");
    if (info.TimeStamp > 0) lines.push_back("Time Stamp: " + LocalTimeText(info.TimeStamp));

    AddMetadata(lines, context_->metadata, "");

    for (unsigned i = 0; i < context_->nb_chapters; ++i) {
        const AVChapter* chapter = context_->chapters[i];
        lines.push_back(StrFormat("Chapter #%u: start %.2f, end %.2f", i,
                                  static_cast<double>(chapter->start) * av_q2d(chapter->time_base),
                                  static_cast<double>(chapter->end) * av_q2d(chapter->time_base)));
        AddMetadata(lines, chapter->metadata, "  ");
    }

    // This records which streams a program already listed, so the last loop shows each of the
    // others once. A stream shared by two programs is listed under both.
    std::vector<bool> shown(context_->nb_streams, false);
    for (unsigned i = 0; i < context_->nb_programs; ++i) {
        const AVProgram* program = context_->programs[i];
        lines.push_back(StrFormat("Program %d %s@%s", program->id,
                                  ProgramText(program->metadata, "provider_name", "service_provider").c_str(),
                                  ProgramText(program->metadata, "name", "service_name").c_str()));
        AddMetadata(lines, program->metadata, "  ");
        for (unsigned j = 0; j < program->nb_stream_indexes; ++j) {
            const unsigned index = program->stream_index[j];
            // Program entries that point past the stream table are skipped.
            if (index >= context_->nb_streams) continue;
            lines.push_back(StreamLine(static_cast<int>(index)));
            AddMetadata(lines, context_->streams[index]->metadata, "  ");
            shown[index] = true;
        }
    }
    for (unsigned i = 0; i < context_->nb_streams; ++i) {
        if (shown[i]) continue;
        lines.push_back(StreamLine(static_cast<int>(i)));
        AddMetadata(lines, context_->streams[i]->metadata, "  ");
    }

    std::string text;
    // Every line, the last one included, ends in CR LF.
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}
