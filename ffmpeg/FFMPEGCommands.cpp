/*
 * Builds the argument lists for running FFmpeg, each with the program first, then the input, the
 * filters and encoders, and last the output if there is one. Nothing is run here and no state is
 * kept, so equal arguments give equal lists. The conversion and raw stream lists share one helper
 * for the input and its time range, and the two conversions also share the audio filter chain.
 * Depending on the list, the result goes to a file, to standard output, or nowhere, when only
 * FFmpeg's log is of interest. Order matters throughout: FFmpeg applies an option to the next file
 * named after it.
 */
#include "ffmpeg/FFMPEGCommands.h"

#include "profile/DeviceTable.h"

#include <charconv>

namespace FFMPEGCommands {

QString formatWhole(Number n) {
    return QString::number(n.wholePart());
}

// Seconds with at most three decimals and no trailing zeros: 12.5 becomes "12.500" and then
// "12.5", 3 becomes "3". Zero, negative values and NaN all give "0".
QString timeText(double seconds) {
    QString text = QString::number(seconds > 0.0 ? seconds : 0.0, 'f', 3);
    // The fixed three decimals guarantee a point that stops this loop, so 100 loses only the zeros
    // behind it and stays "100".
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

QString formatGain(double gainDb) {
    // Correctly rounded from the exact binary value (14.25 gives 14.2, as printf does), and
    // never in the locale's notation: printf follows setlocale(), which QCoreApplication calls,
    // and Qt's own formatting rounds ties away from zero. A comma would split FFmpeg's filter
    // chain.
    char text[64];
    // to_chars writes no terminating zero, so the length of the text comes from the end pointer it
    // returns.
    const auto result =
        std::to_chars(text, text + sizeof text, gainDb, std::chars_format::fixed, 1);
    // Reached when the number does not fit the 64 characters, which takes an absurdly large gain.
    // The volume is then left unchanged.
    if (result.ec != std::errc())
        return QStringLiteral("0.0");
    return QString::fromLatin1(text, int(result.ptr - text));
}

// Fits the picture into width x height. For a 1920x1080 source and a 320x240 target, Cover scales
// to about 427x240 and crops the sides, while Contain scales to 320x180 and adds bars of 30 lines
// above and below.
QString scaleFilter(int videoWindowOption, int width, int height) {
    const QString w = QString::number(width);
    const QString h = QString::number(height);
    switch (videoWindowOption) {
        case ScalingMode::Cover:
            return QStringLiteral(
                       "scale=%1:%2:force_original_aspect_ratio=increase,"
                       "crop=%1:%2:exact=1,hqdn3d")
                .arg(w, h);
        case ScalingMode::Contain:
            // The padding is done in 4:4:4 because with 4:2:0 colour the picture can only be
            // placed at even offsets, which would put it off centre when the bar is an odd number
            // of pixels. The last format returns to 4:2:0.
            return QStringLiteral(
                       "scale=%1:%2:force_original_aspect_ratio=decrease,"
                       "format=yuv444p,pad=%1:%2:(ow-iw)/2:(oh-ih)/2,"
                       "format=yuv420p,hqdn3d")
                .arg(w, h);
        default:
            // Any other option stretches the picture to the target size without regard to its
            // proportions.
            return QStringLiteral("scale=%1:%2,hqdn3d").arg(w, h);
    }
}

namespace {
// "-ss" stands before "-i", so FFmpeg seeks in the input instead of decoding and dropping
// everything up to the start. "-t" stands after it and limits the output, counted from that start.
// A start or length of zero or less is left out, meaning from the beginning or up to the end.
QStringList inputArguments(const QString& bin, const QString& infile, const InputRange& range) {
    QStringList args{bin};
    if (range.start > 0.0)
        args << QStringLiteral("-ss") << timeText(range.start);
    args << QStringLiteral("-i") << infile;
    if (range.length > 0.0)
        args << QStringLiteral("-t") << timeText(range.length);
    return args;
}

// The gain comes first, while the samples still have their full precision, and the reduction to 8
// bits later. async=1000 stretches, fills or trims the audio to follow its timestamps, and
// asetnsamples cuts it into frames of equal size; with p=0 the last one may be shorter.
QString audioFilter(double volumeAdjust, Number sampleRate, int samplesPerFrame) {
    return QStringLiteral(
               "volume=%1dB,aresample=%2,aresample=async=1000,aresample=osf=u8,"
               "asetnsamples=n=%3:p=0")
        .arg(formatGain(volumeAdjust), formatWhole(sampleRate), QString::number(samplesPerFrame));
}
}  // namespace

// Motion JPEG with mono 8-bit PCM. "-strict unofficial" lets the mjpeg encoder accept yuv420p in
// limited range, which it otherwise refuses. "-y" overwrites an existing file, since FFmpeg would
// otherwise ask.
QStringList getAVIConvertCommand(const QString& bin, const QString& scaleCommand,
                                 const QString& bitRate, const QString& infile,
                                 const QString& outfile, Number outputFrameRate,
                                 Number outputSampleRate, double volumeAdjust,
                                 const InputRange& range) {
    const QString audio =
        audioFilter(volumeAdjust, outputSampleRate, formatOrAVI(OutputFormat::AVI).samplesPerFrame);
    return inputArguments(bin, infile, range) +
           QStringList{
               QStringLiteral("-r"),       formatWhole(outputFrameRate),
               QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
               QStringLiteral("-strict"),  QStringLiteral("unofficial"),
               QStringLiteral("-vf"),      scaleCommand,
               QStringLiteral("-b:v"),     bitRate,
               QStringLiteral("-c:v"),     QStringLiteral("mjpeg"),
               QStringLiteral("-ac"),      QStringLiteral("1"),
               QStringLiteral("-acodec"),  QStringLiteral("pcm_u8"),
               QStringLiteral("-af"),      audio,
               QStringLiteral("-y"),       outfile,
           };
}

// H.264 with mono FLAC in a fragmented MP4. Key frames come every eight frames, with scene cuts
// adding none, and each starts a new fragment. Without B-frames and with a single reference, a
// decoder keeps just one earlier picture. "-frame_size" uses the same sample count as asetnsamples
// in the filter, so the two have to change together.
QStringList getMP4ConvertCommand(const QString& bin, const QString& scaleCommand,
                                 const QString& bitRate, const QString& infile,
                                 const QString& outfile, Number outputFrameRate,
                                 Number outputSampleRate, double volumeAdjust,
                                 const InputRange& range) {
    // One FLAC frame per audio frame.
    const int samples = formatOrAVI(OutputFormat::MP4).samplesPerFrame;
    const QString audio = audioFilter(volumeAdjust, outputSampleRate, samples);
    return inputArguments(bin, infile, range) +
           QStringList{
               QStringLiteral("-r"),
               formatWhole(outputFrameRate),
               QStringLiteral("-b:v"),
               bitRate,
               QStringLiteral("-bf"),
               QStringLiteral("0"),
               QStringLiteral("-pix_fmt"),
               QStringLiteral("yuv420p"),
               QStringLiteral("-profile:v"),
               QStringLiteral("baseline"),
               QStringLiteral("-vf"),
               scaleCommand,
               QStringLiteral("-tune"),
               QStringLiteral("fastdecode"),
               QStringLiteral("-c:v"),
               QStringLiteral("libx264"),
               QStringLiteral("-x264-params"),
               QStringLiteral("keyint=8:scenecut=0"),
               QStringLiteral("-x264opts"),
               QStringLiteral("ref=1"),
               QStringLiteral("-color_primaries"),
               QStringLiteral("bt709"),
               QStringLiteral("-color_trc"),
               QStringLiteral("bt709"),
               QStringLiteral("-colorspace"),
               QStringLiteral("bt709"),
               QStringLiteral("-movflags"),
               QStringLiteral("frag_keyframe+empty_moov+separate_moof"),
               QStringLiteral("-frag_size"),
               QStringLiteral("8192"),
               QStringLiteral("-acodec"),
               QStringLiteral("flac"),
               QStringLiteral("-compression_level"),
               QStringLiteral("0"),
               QStringLiteral("-exact_rice_parameters"),
               QStringLiteral("0"),
               QStringLiteral("-lpc_type"),
               QStringLiteral("fixed"),
               QStringLiteral("-lpc_coeff_precision"),
               QStringLiteral("1"),
               QStringLiteral("-frame_size"),
               QString::number(samples),
               QStringLiteral("-write_tmcd"),
               QStringLiteral("0"),
               QStringLiteral("-ac"),
               QStringLiteral("1"),
               QStringLiteral("-af"),
               audio,
               QStringLiteral("-strict"),
               QStringLiteral("experimental"),
               QStringLiteral("-y"),
               outfile,
           };
}

// Writes bare rgb24 pixels to standard output, with no header. The reader has to know the size
// from the scale filter: a 320x240 frame is 320 * 240 * 3 = 230400 bytes. No frame count is set,
// so the output does not end after one picture.
QStringList getPreviewFrameCommand(const QString& bin, const QString& previewTime,
                                   const QString& scaleCommand, const QString& infile) {
    return {bin,
            QStringLiteral("-ss"),
            previewTime,
            QStringLiteral("-i"),
            infile,
            QStringLiteral("-f"),
            QStringLiteral("image2pipe"),
            QStringLiteral("-vf"),
            scaleCommand,
            QStringLiteral("-pix_fmt"),
            QStringLiteral("rgb24"),
            QStringLiteral("-vcodec"),
            QStringLiteral("rawvideo"),
            QStringLiteral("-")};
}

// Raw big-endian 16-bit pixels on standard output, two bytes each, so a 320x240 frame takes 153600
// bytes. The later of the two "-f" options decides the output format.
QStringList rvfVideoCommand(const QString& bin, const QString& infile, Number frameRate,
                            const QString& scaleCommand, const InputRange& range) {
    return inputArguments(bin, infile, range) +
           QStringList{
               QStringLiteral("-f"),       QStringLiteral("image2pipe"),
               QStringLiteral("-r"),       formatWhole(frameRate),
               QStringLiteral("-vf"),      scaleCommand,
               QStringLiteral("-vcodec"),  QStringLiteral("rawvideo"),
               QStringLiteral("-pix_fmt"), QStringLiteral("bgr565be"),
               QStringLiteral("-strict"),  QStringLiteral("unofficial"),
               QStringLiteral("-f"),       QStringLiteral("rawvideo"),
               QStringLiteral("-"),
           };
}

// Headerless mono samples of two bytes on standard output. No gain is applied here, unlike in the
// AVI and MP4 lists.
QStringList rvfAudioCommand(const QString& bin, const QString& infile, Number audioSampleRate,
                            const InputRange& range) {
    return inputArguments(bin, infile, range) +
           QStringList{
               QStringLiteral("-f"),        QStringLiteral("s16le"), QStringLiteral("-acodec"),
               QStringLiteral("pcm_s16le"), QStringLiteral("-ar"),   formatWhole(audioSampleRate),
               QStringLiteral("-ac"),       QStringLiteral("1"),     QStringLiteral("-"),
           };
}

// Ends with a comma so that the next filter's name can be appended directly. It contains no gain,
// so the measurement shows the level before any adjustment.
QString volumeDetectResamplePrefix() {
    // The audio as the AVI list delivers it.
    const FormatRow& avi = formatOrAVI(OutputFormat::AVI);
    return QStringLiteral(
               "aresample=%1,aresample=async=1000,asetnsamples=n=%2:p=0,aresample=osf=u8,")
        .arg(formatWhole(avi.audioSampleRate), QString::number(avi.samplesPerFrame));
}

// Measures the volume of the whole input; volumedetect reports it in FFmpeg's log, and the decoded
// audio is thrown away. Without `afterResample` the prefix is empty and the audio is measured at
// its own rate and sample format.
QStringList volumeDetectCommand(const QString& bin, const QString& infile, bool afterResample) {
    const QString prefix = afterResample ? volumeDetectResamplePrefix() : QString();
    return {bin,
            QStringLiteral("-i"),
            infile,
            QStringLiteral("-vn"),
            QStringLiteral("-ac"),
            QStringLiteral("1"),
            QStringLiteral("-af"),
            prefix + QStringLiteral("volumedetect"),
            QStringLiteral("-f"),
            QStringLiteral("null"),
            QStringLiteral("/dev/null")};
}

// With no output named, FFmpeg prints what it finds about the input and then ends with an error,
// so a failing exit code is normal for this list.
QStringList probeCommand(const QString& bin, const QString& infile) {
    return {bin, QStringLiteral("-i"), infile};
}

// Decodes the whole input and discards the result, which leaves the log and the exit code as its
// outcome.
QStringList nullDecodeCommand(const QString& bin, const QString& infile) {
    return {bin,
            QStringLiteral("-i"),
            infile,
            QStringLiteral("-f"),
            QStringLiteral("null"),
            QStringLiteral("-")};
}

// showinfo logs one line with the time for each frame of the first video stream. As the seek comes
// before the input, those times count from `startTime` and not from the beginning of the file.
QStringList frameTimesCommand(const QString& bin, const QString& startTime, const QString& infile) {
    return {bin,
            QStringLiteral("-ss"),
            startTime,
            QStringLiteral("-i"),
            infile,
            QStringLiteral("-map"),
            QStringLiteral("0:v:0"),
            QStringLiteral("-vf"),
            QStringLiteral("showinfo"),
            QStringLiteral("-f"),
            QStringLiteral("null"),
            QStringLiteral("-")};
}

}  // namespace FFMPEGCommands
