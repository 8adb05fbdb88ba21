/*
 * Keeps decoded bitmap subtitles as cues, with their palettes turned into YUVA, and blends the
 * cues due at a picture's time onto planar 8-bit YUV pictures. Add converts display times to
 * microseconds from the given Pts, ends any earlier open-ended cue at the new start and stores the
 * rectangles row-packed. Draw first drops the cues that have ended, then alpha-blends each started
 * cue, clipped to the picture, into luma and subsampled chroma. The two share only the cue list,
 * so a subtitle shows in a picture only if it was added before that picture's Draw.
 */
#include "engine/SubtitleOverlay.h"

#include <algorithm>

namespace {

// BT.601 limited range, as MPEG video is coded.
uint32_t ArgbToYuva(uint32_t Argb) {
    // ARGB keeps alpha in the top byte, then red, green and blue.
    const int a = static_cast<int>(Argb >> 24), r = (Argb >> 16) & 0xFF, g = (Argb >> 8) & 0xFF,
              b = Argb & 0xFF;
    // The coefficients are scaled by 256, and the +128 rounds before the shift. White
    // (255,255,255) gives Y 16+((220*255+128)>>8) = 235 with U and V 128; black gives 16, 128,
    // 128.
    const int y = std::clamp(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8), 0, 255);
    const int u = std::clamp(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8), 0, 255);
    const int v = std::clamp(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8), 0, 255);
    // Packed as Y in the low byte, then U, V and alpha, matching TRect::Yuva.
    return static_cast<uint32_t>(y) | static_cast<uint32_t>(u) << 8 | static_cast<uint32_t>(v) << 16 |
           static_cast<uint32_t>(a) << 24;
}

// A rounded weighted mean: Under 0, Over 235 and Alpha 128 give (235*128+127)/255 = 118. Alpha 255
// returns Over exactly and 0 returns Under.
inline uint8_t Blend(uint8_t Under, int Over, int Alpha) {
    return static_cast<uint8_t>((Under * (255 - Alpha) + Over * Alpha + 127) / 255);
}

} // namespace

void TSubtitleOverlay::Add(const AVSubtitle& Subtitle, int64_t Pts) {
    TCue cue;
    // Display times are milliseconds from Pts. With Pts 10000000 and start 500, Start is 10500000
    // µs.
    cue.Start = Pts + static_cast<int64_t>(Subtitle.start_display_time) * 1000;
    // An end time of 0 (or the decoder's "unknown") leaves the subtitle up until the next one.
    if (Subtitle.end_display_time > Subtitle.start_display_time && Subtitle.end_display_time != UINT32_MAX) {
        cue.End = Pts + static_cast<int64_t>(Subtitle.end_display_time) * 1000;
    } else {
        // End stays INT64_MAX until a later Add closes it.
        cue.OpenEnd = true;
    }
    for (unsigned k = 0; k < Subtitle.num_rects; ++k) {
        const AVSubtitleRect* r = Subtitle.rects[k];
        // Skips text, empty rectangles and those missing the index plane or the palette.
        if (r->type != SUBTITLE_BITMAP || r->w <= 0 || r->h <= 0 || !r->data[0] || !r->data[1]) continue;
        TRect rect;
        rect.X = r->x;
        rect.Y = r->y;
        rect.W = r->w;
        rect.H = r->h;
        rect.Indices.resize(static_cast<size_t>(r->w) * r->h);
        // Copies row by row to drop the linesize padding, so the indices are W*H contiguous bytes.
        for (int y = 0; y < r->h; ++y)
            std::copy_n(r->data[0] + static_cast<ptrdiff_t>(y) * r->linesize[0], r->w,
                        rect.Indices.begin() + static_cast<ptrdiff_t>(y) * r->w);
        const uint32_t* palette = reinterpret_cast<const uint32_t*>(r->data[1]);
        // Palette entries past nb_colors stay zero, so their alpha is 0 and Draw leaves those
        // pixels untouched.
        const int colours = std::clamp(r->nb_colors, 0, 256);
        for (int c = 0; c < colours; ++c)
            rect.Yuva[c] = ArgbToYuva(palette[c]);
        cue.Rects.push_back(std::move(rect));
    }
    // A new subtitle ends one that was left open.
    for (TCue& earlier : FCues)
        if (earlier.OpenEnd && earlier.Start <= cue.Start) {
            earlier.End = cue.Start;
            earlier.OpenEnd = false;
        }
    if (cue.Rects.empty() && cue.OpenEnd) return; // a clearing command: nothing to show
    FCues.push_back(std::move(cue));
}

bool TSubtitleOverlay::Draw(AVFrame* Picture, int64_t Pts) {
    // Open-ended cues keep End at INT64_MAX and survive until closed.
    std::erase_if(FCues, [Pts](const TCue& cue) { return cue.End <= Pts; });
    bool any = false;
    for (const TCue& cue : FCues)
        any |= cue.Start <= Pts && !cue.Rects.empty();
    // Nothing due leaves the picture untouched, without making it writable.
    if (!any) return true;

    const AVPixFmtDescriptor* desc = FF.av_pix_fmt_desc_get(static_cast<AVPixelFormat>(Picture->format));
    // Formats such as yuv420p or yuv422p pass. Packed, RGB or deeper formats return false and
    // leave the picture unchanged.
    if (!desc || !(desc->flags & AV_PIX_FMT_FLAG_PLANAR) || (desc->flags & AV_PIX_FMT_FLAG_RGB) ||
        desc->nb_components < 3 || desc->comp[0].depth != 8)
        return false;
    // This may replace the picture's buffers, so the plane pointers are read only after it.
    if (FF.av_frame_make_writable(Picture) < 0) return false;
    const int cw = desc->log2_chroma_w, ch = desc->log2_chroma_h;

    for (const TCue& cue : FCues) {
        if (cue.Start > Pts) continue;
        for (const TRect& rect : cue.Rects) {
            const int x0 = std::max(rect.X, 0), y0 = std::max(rect.Y, 0);
            const int x1 = std::min(rect.X + rect.W, Picture->width),
                      y1 = std::min(rect.Y + rect.H, Picture->height);
            for (int y = y0; y < y1; ++y) {
                // The pointer is offset by -rect.X so it can be indexed by picture column: with
                // rect.X 100, column 100 reads the row's first index.
                const uint8_t* idx =
                    rect.Indices.data() + static_cast<ptrdiff_t>(y - rect.Y) * rect.W - rect.X;
                uint8_t* luma = Picture->data[0] + static_cast<ptrdiff_t>(y) * Picture->linesize[0];
                // Chroma is written only at the top-left pixel of each subsampled block; for 4:2:0
                // that is even rows and columns.
                const bool chromaRow = (y & ((1 << ch) - 1)) == 0;
                uint8_t* cb = Picture->data[1] + static_cast<ptrdiff_t>(y >> ch) * Picture->linesize[1];
                uint8_t* cr = Picture->data[2] + static_cast<ptrdiff_t>(y >> ch) * Picture->linesize[2];
                for (int x = x0; x < x1; ++x) {
                    const uint32_t c = rect.Yuva[idx[x]];
                    const int alpha = static_cast<int>(c >> 24);
                    if (alpha == 0) continue;
                    luma[x] = Blend(luma[x], c & 0xFF, alpha);
                    if (chromaRow && (x & ((1 << cw) - 1)) == 0) {
                        cb[x >> cw] = Blend(cb[x >> cw], (c >> 8) & 0xFF, alpha);
                        cr[x >> cw] = Blend(cr[x >> cw], (c >> 16) & 0xFF, alpha);
                    }
                }
            }
        }
    }
    return true;
}
