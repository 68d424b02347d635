#ifndef MAGICKDECODER_H
#define MAGICKDECODER_H

/* The broad fallback decoder on GraphicsMagick, kept in a library of its own
   so that only a run that meets one of its formats maps GraphicsMagick and
   its large tree of dependencies. The imaging layer loads it at first use
   and finds these functions by name; it never links GraphicsMagick. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MAGICKDECODER_ABI_VERSION 1

/* Called during a read with 0..99; return non-zero to stop it. */
typedef int (*MagickProgressFn)(void* context, int percent);

typedef struct MagickPictureInfo {
    int width;
    int height;
    int gray;       /* bilevel or grayscale */
    int alpha;      /* has an opacity channel */
    int depth;      /* bits per sample as stored */
    char coder[32]; /* the coder that read the data, upper case */
} MagickPictureInfo;

int magick_abi_version(void);

/* Reads the first picture of the data with exactly the coder named (no guess
   from the content), refusing pictures above maxPixels. Returns a handle, or
   null on any failure or a stop asked by the progress callback. */
void* magick_read(const unsigned char* data, size_t size, const char* coder, long long maxPixels,
                  MagickProgressFn progress, void* context, MagickPictureInfo* info);

/* Writes the pixels as 8-bit samples in the order `map` names ("I", "IA",
   "RGB" or "RGBA"; "A" is 255 for opaque), rows without padding. 1 on success. */
int magick_export(void* handle, const char* map, unsigned char* dest);

void magick_close(void* handle);

#ifdef __cplusplus
}
#endif

#endif
