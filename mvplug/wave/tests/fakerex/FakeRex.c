/* A stand-in for the REX library, built by the tests. A "file" is
   "CAT " size "REX2" followed by little-endian 32-bit fields:
   failing call (0 none, 1 create, 2 info, 3 rate, 4 slice info, 5 render),
   error code, the 9 information fields, then position and length of each slice.
   Rendered frames hold (slice + 1) / 8 on channel 0 and the negative on channel 1. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* Keeps a function visible to lookups by name even when the library is compiled with hidden
   symbols. */
#define EXPORT __attribute__((visibility("default")))

/* The fake reads three of the information fields itself: 0 is the channel count, 1 the sample rate
   and 2 the slice count. Slices beyond 64 are not stored. */
typedef struct {
    int32_t failAt, code;
    int32_t info[9];
    int32_t slices[64][2];
} Loop;

static int32_t counters[4]; /* init, uninit, create, delete */

/* Returns the live array, so a caller sees later calls counted without asking again. Nothing here
   resets the counts, so compare differences. */
EXPORT const int32_t* FakeRexCounters(void) { return counters; }

static int32_t field(const char* p) {
    int32_t v;
    /* Copying avoids an unaligned read; the bytes are taken in the host's order. */
    memcpy(&v, p, 4);
    return v;
}

#ifdef FAKE_OLD_NAMES
EXPORT int REXInitializeDLL(void) { return ++counters[0], 1; }
EXPORT void REXUninitializeDLL(void) { ++counters[1]; }
#else
EXPORT int Open(void) {
    ++counters[0];
#ifdef FAKE_INIT_FAILS
    return 0x100; /* only the low byte counts */
#else
    return 1;
#endif
}
EXPORT void Close(void) { ++counters[1]; }
#endif

EXPORT void REXDelete(void** handle) {
    ++counters[3];
    free(*handle);
    *handle = 0;
}

EXPORT int REXCreate(void** handle, const char* buffer, int32_t size, void* progress, void* user) {
    (void)progress, (void)user;
    /* 12 header bytes and 11 fields of 4 bytes, so the slice table starts at offset 56. */
    if (size < 12 + 44) return 106;
    Loop* l = calloc(1, sizeof *l);
    l->failAt = field(buffer + 12);
    l->code = field(buffer + 16);
    for (int i = 0; i < 9; ++i) l->info[i] = field(buffer + 20 + 4 * i);
    int n = l->info[2] < 64 ? l->info[2] : 64;
    /* Each slice takes 8 bytes, so three slices need 56 + 24 = 80. */
    if (size < 56 + 8 * n) {
        free(l);
        return 106;
    }
    for (int i = 0; i < n; ++i) {
        l->slices[i][0] = field(buffer + 56 + 8 * i);
        l->slices[i][1] = field(buffer + 60 + 8 * i);
    }
    /* A requested failure frees the object and is not counted as created, so creations and
       deletions still balance when the caller deletes only what it got. */
    if (l->failAt == 1) {
        int code = l->code;
        free(l);
        return code;
    }
    ++counters[2];
    *handle = l;
    return 1;
}

EXPORT int REXGetInfo(void* handle, int32_t size, int32_t* info) {
    Loop* l = handle;
    /* Nine 32-bit fields; another size means the caller's structure differs from this layout. */
    if (size != 36) return 203;
    if (l->failAt == 2) return l->code;
    memcpy(info, l->info, 36);
    return 1;
}

EXPORT int REXGetInfoFromBuffer(int32_t size, const char* buffer, int32_t infoSize, void* info) {
    (void)size, (void)buffer, (void)infoSize, (void)info;
    return 1;
}
EXPORT int REXGetCreatorInfo(void* handle, int32_t size, void* info) {
    (void)handle, (void)size, (void)info;
    return 3;
}

EXPORT int REXSetOutputSampleRate(void* handle, int32_t rate) {
    Loop* l = handle;
    if (l->failAt == 3) return l->code;
    /* Only the file's own rate is accepted, as nothing here resamples. */
    return rate == l->info[1] ? 1 : 206;
}

EXPORT int REXGetSliceInfo(void* handle, int32_t index, int32_t size, int32_t* slice) {
    Loop* l = handle;
    if (size != 8 || index < 0 || index >= l->info[2] || index >= 64) return 205;
    if (l->failAt == 4) return l->code;
    slice[0] = l->slices[index][0];
    slice[1] = l->slices[index][1];
    return 1;
}

EXPORT int REXRenderSlice(void* handle, int32_t index, int32_t length, float* outputs[2]) {
    Loop* l = handle;
    if (l->failAt == 5) return l->code;
    /* The caller must ask for exactly the length reported for the slice. */
    if (length != l->slices[index][1]) return 207;
    for (int32_t i = 0; i < length; ++i) {
        /* Slice 0 renders as 0.125 and slice 7 as 1.0, exact in float, so a test can tell which
           slice filled a frame. */
        outputs[0][i] = (float)(index + 1) / 8;
        /* The second output is touched only for stereo, so a mono caller need not supply it. */
        if (l->info[0] == 2) outputs[1][i] = -(float)(index + 1) / 8;
    }
    return 1;
}

#ifndef FAKE_NO_PREVIEW
/* Defining FAKE_NO_PREVIEW removes just this export, giving a library in which one function can't
   be found. */
EXPORT int REXStartPreview(void* handle) { return (void)handle, 1; }
#endif
EXPORT int REXRenderPreviewBatch(void* handle, int32_t n, float* outputs[2]) {
    (void)handle, (void)n, (void)outputs;
    return 1;
}
EXPORT int REXSetPreviewTempo(void* handle, int32_t tempo) {
    (void)handle, (void)tempo;
    return 1;
}
