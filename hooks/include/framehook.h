/*
 * The interface of a frame-hook library.
 *
 * A frame hook is a shared object that receives every decoded picture of a conversion task and may
 * change it in place before it is scaled and encoded. It is named by the "vhook" option, whose
 * argument is the library's path followed by the hook's own arguments, separated by "|" (or by
 * blanks when the text holds no "|"), for example
 *
 *     -vhook "hooks/libwatermark.so|-f|logo.png|-x|16|-y|16|-a|0.5"
 *
 * The library exports, with C linkage:
 *
 *   int  Configure(void** context, int argc, char* argv[]);
 *        Optional. Called once per task that names the hook. argv[0] is the library's path as given,
 *        argv[1..argc-1] the hook's arguments, argv[argc] is NULL (the texts live only during the
 *        call: copy what you keep). Store the hook's state in
 *        *context and return 0; any other result refuses the hook (then *context must not hold
 *        anything that needs releasing). A library without Configure accepts no arguments.
 *   void Process(void* context, FrameHookPicture* picture, int pix_fmt, int width, int height,
 *                int64_t pts);
 *        Required. Called in the task's thread for every decoded picture: pix_fmt is the media
 *        libraries' pixel format number (enum AVPixelFormat of the libavutil the program was built
 *        with), pts the picture's time in microseconds (FRAMEHOOK_NOPTS when unknown).
 *   void Release(void* context);
 *        Optional. Called once when the task ends.
 *
 * One library named by several tasks is loaded once; each task gets its own context, and Process
 * runs for different tasks in different threads at the same time, so a hook keeps its state in its
 * context.
 */
#ifndef DVDRIPPER_FRAMEHOOK_H
#define DVDRIPPER_FRAMEHOOK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FRAMEHOOK_MAX_PLANES 8
#define FRAMEHOOK_NOPTS ((int64_t)UINT64_C(0x8000000000000000))

/* The planes of a picture and their line sizes in bytes, laid out as the media libraries do. */
typedef struct FrameHookPicture {
    uint8_t* data[FRAMEHOOK_MAX_PLANES];
    int linesize[FRAMEHOOK_MAX_PLANES];
} FrameHookPicture;

typedef int (*FrameHookConfigureFn)(void** context, int argc, char* argv[]);
typedef void (*FrameHookProcessFn)(void* context, FrameHookPicture* picture, int pix_fmt, int width,
                                   int height, int64_t pts);
typedef void (*FrameHookReleaseFn)(void* context);

#ifdef __cplusplus
}
#endif

#endif
