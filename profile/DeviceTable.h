// The facts of the Vidlet models, the output formats and the scaling modes: one row each, and
// the only place where a number or a name of a device is written down. The option lists, the
// profile's derived values, the argument lists, the output names and the command-line options
// all read these rows.
#pragma once

#include "common/Number.h"

#include <cstdint>

// Option codes, used under these numbers everywhere (the settings file stores them).
namespace TVType {
constexpr int Plus = 3;
constexpr int Nano = 2;
constexpr int Builder = 1;
}  // namespace TVType
namespace OutputFormat {
constexpr int AVI = 1;
constexpr int RVF = 2;
constexpr int MP4 = 3;
}  // namespace OutputFormat
namespace ScalingMode {
constexpr int Contain = 3;
constexpr int Cover = 2;
constexpr int Fill = 1;
}  // namespace ScalingMode

struct ModelRow {
    int code;
    const char* label;  // the window's list
    const char* name;   // the command line's --model
    int width;          // the screen
    int height;
    const char* aviBitRate;          // the AVI list's "-b:v"
    std::int64_t aviBytesPerSecond;  // the AVI estimate: the bit rate in bytes
    bool takesMP4;                   // the MP4 players exist for this model
    int mp4Width;                    // the frame the MP4 players decode
    int mp4Height;
    double mp4BytesPerSecond;  // the MP4 estimate
};

struct FormatRow {
    int code;
    const char* label;        // the window's list
    const char* name;         // the command line's --format
    const char* extension;    // of every output file, in lower case
    const char* description;  // the save dialog's file type
    Number frameRate;
    // The audio rate; RVF's follows from its frame rate and samples per frame.
    Number audioSampleRate;
    // Samples per audio frame: one device frame's sound (AVI, RVF), one FLAC frame (MP4).
    int samplesPerFrame;
    const char* videoBitRate;  // the list's "-b:v" when the format has one of its own
};

struct ScalingRow {
    int code;
    const char* label;  // the window's list
    const char* name;   // the command line's --scaling
};

namespace device_table {
constexpr double kRvfFrameRate = 30.0;
constexpr int kRvfSamplesPerFrame = 1024;
}  // namespace device_table

// In the window's display order; the first row of each is what a new window starts with.
inline constexpr ModelRow kModels[3] = {
    {TVType::Plus, "Vidlet Plus", "plus", 210, 135, "1500k", 187500, true, 208, 128, 16384.0},
    {TVType::Nano, "Vidlet Nano", "nano", 64, 64, "300k", 37500, true, 64, 64, 12288.0},
    {TVType::Builder, "Vidlet Builder", "builder", 96, 64, "300k", 37500, false, 64, 64, 0.0},
};

inline constexpr FormatRow kFormats[3] = {
    {OutputFormat::AVI,
     ".AVI",
     "avi",
     ".avi",
     "AVI compatible with Vidlet",
     {24.0, true},
     {10000, false},
     210,
     nullptr},
    {OutputFormat::RVF,
     ".RVF",
     "rvf",
     ".rvf",
     "RVF compatible with Vidlet Builder",
     {device_table::kRvfFrameRate, true},
     {device_table::kRvfFrameRate * device_table::kRvfSamplesPerFrame, true},
     device_table::kRvfSamplesPerFrame,
     nullptr},
    {OutputFormat::MP4,
     ".MP4",
     "mp4",
     ".mp4",
     "MP4 compatible with Vidlet Plus / Nano",
     {24.0, true},
     {10000, false},
     512,
     "94208"},
};

// The first is the start choice; a code outside the table scales as the last row does.
inline constexpr ScalingRow kScalings[3] = {
    {ScalingMode::Contain, "Contain/Letterbox", "contain"},
    {ScalingMode::Cover, "Cover/Zoom", "cover"},
    {ScalingMode::Fill, "Fill/Stretch", "fill"},
};

// The row of a code, or nullptr when the table has none.
constexpr const ModelRow* findModel(int code) {
    for (const ModelRow& row : kModels) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}
constexpr const FormatRow* findFormat(int code) {
    for (const FormatRow& row : kFormats) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}
constexpr const ScalingRow* findScaling(int code) {
    for (const ScalingRow& row : kScalings) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

// The model a job converts for. A code outside the table (which neither the window nor a
// settings file passes on) is taken for the first model with the profile's frame height.
constexpr const ModelRow& modelForFrame(int code, int height) {
    if (const ModelRow* row = findModel(code))
        return *row;
    for (const ModelRow& row : kModels) {
        if (row.height == height)
            return row;
    }
    return kModels[0];
}

// A format's samples per frame, read where a constant is needed: by value, since a compiler
// that checks pointers (the undefined-behaviour sanitizer) takes no comparison of a row's
// address in a constant expression.
constexpr int samplesPerFrameOf(int code) {
    for (const FormatRow& row : kFormats) {
        if (row.code == code)
            return row.samplesPerFrame;
    }
    return 0;
}

// The row of a format code; a code outside the table counts as AVI (the output names).
constexpr const FormatRow& formatOrAVI(int code) {
    const FormatRow* row = findFormat(code);
    return row ? *row : *findFormat(OutputFormat::AVI);
}
// The scaling row of a code; a code outside the table counts as Fill/Stretch.
constexpr const ScalingRow& scalingOrFill(int code) {
    const ScalingRow* row = findScaling(code);
    return row ? *row : kScalings[2];
}
