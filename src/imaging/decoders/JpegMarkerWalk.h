#pragma once

// A check of a whole JPEG file's marker structure, cheap enough for every
// file that goes into a PDF unchanged: a byte scan, not a decode. It follows
// the segments by their lengths and the scan data to its next marker, so it
// counts the scans, sees a file cut short or with damage between its
// segments, and sees scan data far too short for the picture's blocks.

#include <cstddef>
#include <cstdint>

namespace imaging::detail {

// More scans than any encoder writes (progressive scripts use about ten);
// each costs a pass over the picture, so thousands of them keep a decoder
// busy for minutes on a small file.
constexpr int kMaxJpegScans = 500;

struct JpegWalk {
    bool complete = false;     // every segment in order, through the end marker
    bool tooManyScans = false; // stopped at the scan past the limit
    bool enoughData = false;   // at least one bit of scan data per 8 x 8 block
    bool tablesSound = true;   // every table used is defined, every table well formed
    int scans = 0;
    long long endMarker = -1; // where the end-of-image marker starts
};

JpegWalk WalkJpegMarkers(const uint8_t* data, size_t size);

// True when the walk allows the file to go into a PDF unchanged.
inline bool PassesWalk(const JpegWalk& walk) {
    return walk.complete && !walk.tooManyScans && walk.enoughData && walk.tablesSound;
}

} // namespace imaging::detail
