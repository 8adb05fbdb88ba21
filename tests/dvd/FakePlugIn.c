/* A stand-in DVD plug-in for the binding's failure paths: it knows no discs. */
#include <stdint.h>

int DVDInitialize(const char* initText) {
    (void)initText;
#ifdef FAKE_REFUSING
    return 0;
#else
    return 1;
#endif
}
int32_t DVDEnumTitle(const char* path) {
    (void)path;
    return 0;
}
int DVDGetTitle(int32_t index, void* title) {
    (void)index;
    (void)title;
    return 0;
}
int DVDSetParam(const char* name, const char* value) {
    (void)name;
    (void)value;
    return 0;
}
#ifndef FAKE_NOLIBVERSION
int32_t DVDGetLibVersion(void) { return 1; }
#endif
const char* DVDStreamError(void* stream) {
    (void)stream;
    return "the stand-in refuses";
}
