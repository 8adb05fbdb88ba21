// The subtitle decoding thread and the drawing of subtitle pictures onto decoded pictures.

#include "player/FFPlay.h"
#include "player/PlayerInternal.h"
#include "runtime/LibraryPtr.h"

#include <cmath>

using namespace player;

namespace {

// RGBA (0xAARRGGBB) to Y, U, V, A bytes (low to high) with the ITU-R BT.601 studio-range equations,
// fixed point with 10 fractional bits.
uint32_t RgbaToYuva(uint32_t argb) {
    // Each byte is unpacked, with alpha at the top and blue at the bottom; alpha passes through
    // unchanged to the same top byte of the result.
    const int a = (argb >> 24) & 0xFF, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    constexpr int One = 1 << 10;
    // Each coefficient is scaled by 1024 and rounded, e.g. 0.25679 becomes 263, 0.50413 becomes
    // 516 and 0.09791 becomes 100.
    auto fix = [](double v) { return static_cast<int>(std::lrint(v * (1 << 10))); };
    // Adding One / 2 before the division rounds to nearest. Worked example for white: (263 + 516 +
    // 100) * 255 = 224145, plus 512 and divided by 1024 is 219, plus 16 is 235.
    const int y = (fix(0.25679) * r + fix(0.50413) * g + fix(0.09791) * b + One / 2) / One + 16;
    const int u = (-fix(0.14822) * r - fix(0.29099) * g + fix(0.43922) * b + One / 2) / One + 128;
    const int v = (fix(0.43922) * r - fix(0.36779) * g - fix(0.07143) * b + One / 2) / One + 128;
    auto clip = [](int x) { return static_cast<uint32_t>(std::clamp(x, 0, 255)); };
    // Y goes in the low byte, where BlendRect reads it with c & 0xFF, and alpha stays in the top
    // byte, where BlendRect reads it with c >> 24.
    return clip(y) | (clip(u) << 8) | (clip(v) << 16) | (static_cast<uint32_t>(a) << 24);
}

// Blends one palettised rectangle (palette already Y, U, V, A) onto a planar 8-bit YUV picture:
// luma per sample, chroma per subsampled block with the mean colour and alpha of its samples.
void BlendRect(AVFrame* frame, const AVSubtitleRect& rect, int shiftX, int shiftY) {
    // data[1] holds the palette, already converted by SubtitleThreadRun; data[0] holds one palette
    // index per pixel, rows linesize[0] apart.
    const auto* palette = reinterpret_cast<const uint32_t*>(rect.data[1]);
    // The rectangle is clipped to the frame; if nothing of it lies inside, nothing is drawn.
    const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
    const int x1 = std::min(rect.x + rect.w, frame->width), y1 = std::min(rect.y + rect.h, frame->height);
    if (x0 >= x1 || y0 >= y1) return;
    auto colour = [&](int x, int y) {
        // Coordinates are in frame space, so the rectangle's origin is subtracted before indexing
        // its own bitmap.
        return palette[rect.data[0][(y - rect.y) * rect.linesize[0] + (x - rect.x)]];
    };
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = frame->data[0] + y * frame->linesize[0];
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = colour(x, y);
            const int alpha = c >> 24;
            // Example: luma 100 under palette Y 235 with alpha 128 becomes (100 * 127 + 235 * 128)
            // / 255 = 167.
            row[x] = static_cast<uint8_t>((row[x] * (255 - alpha) + (c & 0xFF) * alpha) / 255);
        }
    }
    const int cx0 = x0 >> shiftX, cy0 = y0 >> shiftY;
    // Start indices round down and end indices round up, so partly covered chroma samples are
    // included. Example with shift 1: x0 3 and x1 8 give chroma columns 1 to 3, covering luma 2 to
    // 7.
    const int cx1 = (x1 + (1 << shiftX) - 1) >> shiftX, cy1 = (y1 + (1 << shiftY) - 1) >> shiftY;
    for (int cy = cy0; cy < cy1; ++cy) {
        uint8_t* rowU = frame->data[1] + cy * frame->linesize[1];
        uint8_t* rowV = frame->data[2] + cy * frame->linesize[2];
        for (int cx = cx0; cx < cx1; ++cx) {
            int sumU = 0, sumV = 0, sumA = 0, n = 0;
            for (int y = cy << shiftY; y < ((cy + 1) << shiftY); ++y)
                for (int x = cx << shiftX; x < ((cx + 1) << shiftX); ++x) {
                    // Samples of the block outside the clipped rectangle are left out, so edge
                    // blocks average only the samples the subtitle covers.
                    if (x < x0 || x >= x1 || y < y0 || y >= y1) continue;
                    const uint32_t c = colour(x, y);
                    const int a = c >> 24;
                    // U and V are weighted by alpha, so transparent samples do not pull the
                    // block's colour.
                    sumU += ((c >> 8) & 0xFF) * a;
                    sumV += ((c >> 16) & 0xFF) * a;
                    sumA += a;
                    ++n;
                }
            // A block with no covered or no opaque sample is left alone; this also keeps sumA from
            // being zero in the divisions below.
            if (n == 0 || sumA == 0) continue;
            const int alpha = sumA / n; // the block's mean alpha, with the alpha-weighted mean colour
            const int u = sumU / sumA, v = sumV / sumA;
            // Example: a 2x2 block with two samples of U 90 at alpha 255 and two at alpha 0 gives
            // sumA 510, mean alpha 127 and u 90.
            rowU[cx] = static_cast<uint8_t>((rowU[cx] * (255 - alpha) + u * alpha) / 255);
            rowV[cx] = static_cast<uint8_t>((rowV[cx] * (255 - alpha) + v * alpha) / 255);
        }
    }
}

void FreeSubPicture(TSubPicture& sp) {
    FF.avsubtitle_free(&sp.Sub);
    // The cleared value reads as an empty entry with no rectangles, so the slot can be freed again
    // without harm.
    sp.Sub = AVSubtitle{};
}

} // namespace

void TCustomPlayer::SubtitleThreadRun(TVideoState* state) {
    TThreadCount count(runningThreads_);
    TVideoState& vs = *state;
    const TPacketPtr packetPtr(FF.av_packet_alloc());
    AVPacket* packet = packetPtr.get();
    for (;;) {
        // While paused, the thread polls every 10 ms unless the queue is aborted or a seek's
        // picture is awaited.
        while (vs.Paused && !vs.SubtitleQ.Aborted() && !vs.PausedAtSeek)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Blocks for the next packet; a negative result ends the thread.
        if (vs.SubtitleQ.Get(packet, true) < 0) break;
        if (IsFlushPacket(packet)) {
            // A flush packet drops the decoder's buffered state; nothing is queued for it.
            FF.avcodec_flush_buffers(vs.SubtitleDec.get());
            continue;
        }
        {
            std::unique_lock guard(vs.SubPQMutex);
            // Waits for a free slot in the ring of SubPictureQueueSize entries; DrawSubtitle
            // notifies each time it frees one.
            vs.SubPQCond.wait(guard,
                              [&] { return vs.SubPQSize < SubPictureQueueSize || vs.SubtitleQ.Aborted(); });
        }
        // The wait also ends on abort, so the abort is checked again before the slot is used.
        if (vs.SubtitleQ.Aborted()) break;
        TSubPicture& sp = vs.SubPQ[vs.SubPQWIndex];
        // The write slot may still hold a subtitle decoded earlier but never published, for
        // example after a failed decode.
        FreeSubPicture(sp);
        int got = 0;
        const int result = FF.avcodec_decode_subtitle2(vs.SubtitleDec.get(), &sp.Sub, &got, packet);
        // Start in seconds: pts times the stream time base, or 0 when the packet has no pts.
        sp.Pts = packet->pts != AV_NOPTS_VALUE ? packet->pts * av_q2d(vs.SubtitleSt->time_base) : 0;
        FF.av_packet_unref(packet);
        if (result < 0) {
            LogMessage(this, llWarning,
                       StrFormat("damaged subtitle packet skipped: %s", ErrorMessage(result).c_str()));
            continue;
        }
        if (!got) continue;
        // Only bitmap subtitles (format 0) are kept; any other format is freed and dropped.
        if (sp.Sub.format != 0) {
            FreeSubPicture(sp);
            continue;
        }
        for (unsigned i = 0; i < sp.Sub.num_rects; ++i) {
            AVSubtitleRect* rect = sp.Sub.rects[i];
            if (rect->type != SUBTITLE_BITMAP || !rect->data[1]) continue;
            auto* palette = reinterpret_cast<uint32_t*>(rect->data[1]);
            // Palettes are converted in place once here, so each drawing reads ready Y, U, V, A
            // entries.
            for (int j = 0; j < rect->nb_colors; ++j)
                palette[j] = RgbaToYuva(palette[j]);
        }
        vs.SubPQWIndex = (vs.SubPQWIndex + 1) % SubPictureQueueSize;
        std::lock_guard guard(vs.SubPQMutex);
        // The entry becomes visible to DrawSubtitle only when the size rises under the mutex,
        // after its palette is fully converted.
        ++vs.SubPQSize;
    }
}

// Draws the subtitle shown at pts onto the picture, after forgetting those that have ended.
void TCustomPlayer::DrawSubtitle(TVideoState& vs, AVFrame* frame, double pts) {
    std::unique_lock guard(vs.SubPQMutex);
    // On a stream change every entry is discarded, the ring starts empty, and the decoder thread
    // waiting for a slot is woken; nothing is drawn this time.
    if (vs.SubtitleStreamChanged) {
        for (auto& sp : vs.SubPQ)
            FreeSubPicture(sp);
        vs.SubPQSize = vs.SubPQRIndex = vs.SubPQWIndex = 0;
        vs.SubtitleStreamChanged = 0;
        vs.SubPQCond.notify_all();
        return;
    }
    while (vs.SubPQSize > 0) {
        TSubPicture& sp = vs.SubPQ[vs.SubPQRIndex];
        const TSubPicture& next = vs.SubPQ[(vs.SubPQRIndex + 1) % SubPictureQueueSize];
        // end_display_time is in milliseconds after Pts, and 0 means the subtitle has no end.
        // Example: Pts 10 and end 3000 end it once pts passes 13.0.
        const bool ended = sp.Sub.end_display_time > 0 && pts > sp.Pts + sp.Sub.end_display_time / 1000.0;
        // An entry also goes once the next queued subtitle has started, even without an end of its
        // own.
        const bool superseded = vs.SubPQSize > 1 && pts > next.Pts + next.Sub.start_display_time / 1000.0;
        if (!ended && !superseded) break;
        FreeSubPicture(sp);
        vs.SubPQRIndex = (vs.SubPQRIndex + 1) % SubPictureQueueSize;
        --vs.SubPQSize;
        vs.SubPQCond.notify_all();
    }
    if (vs.SubPQSize == 0) return;
    const TSubPicture& sp = vs.SubPQ[vs.SubPQRIndex];
    // A subtitle that has not started yet, or that has no rectangles, is kept but not drawn.
    if (pts < sp.Pts + sp.Sub.start_display_time / 1000.0 || sp.Sub.num_rects == 0) return;
    const AVPixFmtDescriptor* desc = FF.av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    // BlendRect only handles planar 8-bit YUV with at least three components; any other format is
    // shown without the subtitle.
    if (!desc || (desc->flags & AV_PIX_FMT_FLAG_RGB) || !(desc->flags & AV_PIX_FMT_FLAG_PLANAR) ||
        desc->comp[0].depth != 8 || desc->nb_components < 3)
        return;
    // The frame's buffers may be shared, so it is made writable first; if that fails the subtitle
    // is skipped.
    if (FF.av_frame_make_writable(frame) < 0) return;
    for (unsigned i = 0; i < sp.Sub.num_rects; ++i)
        if (sp.Sub.rects[i]->type == SUBTITLE_BITMAP)
            BlendRect(frame, *sp.Sub.rects[i], desc->log2_chroma_w, desc->log2_chroma_h);
}
