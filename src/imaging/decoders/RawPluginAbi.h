#ifndef DCRAWLIB_H
#define DCRAWLIB_H

/* The camera-RAW plug-in's C interface. The imaging layer loads the library
   at run time and finds these functions by name; it never links LibRaw. */

#ifdef __cplusplus
extern "C" {
#endif

#define DCRAWLIB_ABI_VERSION 1

enum DcrawStatus {
    DCRAW_OK = 0,
    DCRAW_OPEN_FAILED = 1, /* the file cannot be opened */
    DCRAW_FAILED = 2,      /* not a RAW we can decode, damaged, too large */
    DCRAW_ABORTED = 3      /* the progress callback asked to stop */
};

typedef struct DcrawOptions {
    int useCameraWB;      /* use the white balance the camera recorded */
    int quickInterpolate; /* fast bilinear demosaic instead of the best one */
    long long maxPixels;  /* refuse larger pictures before decoding them */
} DcrawOptions;

/* 8-bit RGB, rows of width * 3 bytes, top row first. */
typedef struct DcrawImage {
    int width;
    int height;
    unsigned char* pixels;
} DcrawImage;

/* Called during a decode with 0..100; return non-zero to stop it. */
typedef int (*DcrawProgressFn)(void* context, int percent);

int dcraw_abi_version(void);
/* Extensions the plug-in reads: lower case, with dots, separated by ';'. */
const char* dcraw_extensions(void);
/* 1 when the file is a camera RAW this library can decode, else 0. */
int dcraw_identify(const char* path);
int dcraw_decode(const char* path, const DcrawOptions* options, DcrawProgressFn progress,
                 void* context, DcrawImage* out);
void dcraw_free_image(DcrawImage* image);

#ifdef __cplusplus
}
#endif

#endif
