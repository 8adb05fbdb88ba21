/* A hook library for the tests: Configure keeps its arguments in a context of its own (and refuses
   an argument "refuse"; an argument "sleep=MS" makes every Process take that long, which slows a
   run down), Process and Release record their calls, which the tests read back through
   RecordedCalls. Built in three forms: with every entry point, without Configure (NO_CONFIGURE) and
   without Process (NO_PROCESS). */
#include "framehook.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct Context {
    char name[64];
    int sleep_ms;
} Context;

static char calls[4096];

static void Record(const char* what, const Context* context) {
    char line[256];
    snprintf(line, sizeof line, "%s(%s) ", what, context ? context->name : "-");
    strncat(calls, line, sizeof calls - strlen(calls) - 1);
}

EXPORT const char* RecordedCalls(void) {
    return calls;
}

EXPORT void ClearRecordedCalls(void) {
    calls[0] = 0;
}

#ifndef NO_CONFIGURE
EXPORT int Configure(void** context, int argc, char* argv[]) {
    Context* c;
    int k;
    if (argv[argc] != NULL) return 99; /* argv ends in a null pointer */
    for (k = 1; k < argc; ++k)
        if (strcmp(argv[k], "refuse") == 0) return 7;
    c = calloc(1, sizeof *c);
    if (!c) return 12;
    for (k = 1; k < argc; ++k) {
        if (strncmp(argv[k], "sleep=", 6) == 0) c->sleep_ms = atoi(argv[k] + 6);
        strncat(c->name, argv[k], sizeof c->name - strlen(c->name) - 1);
        if (k + 1 < argc) strncat(c->name, ",", sizeof c->name - strlen(c->name) - 1);
    }
    *context = c;
    Record("Configure", c);
    return 0;
}
#endif

#ifndef NO_PROCESS
EXPORT void Process(void* context, FrameHookPicture* picture, int pix_fmt, int width, int height,
                    int64_t pts) {
    char what[96];
    /* Marks the picture: its first byte counts the hooks that ran over it. */
    if (picture && picture->data[0]) picture->data[0][0]++;
    if (context && ((Context*)context)->sleep_ms > 0) {
        struct timespec pause = {0, ((Context*)context)->sleep_ms * 1000000L};
        nanosleep(&pause, NULL);
    }
    snprintf(what, sizeof what, "Process[%d %dx%d %lld]", pix_fmt, width, height, (long long)pts);
    Record(what, context);
}
#endif

EXPORT void Release(void* context) {
    Record("Release", context);
    free(context);
}
