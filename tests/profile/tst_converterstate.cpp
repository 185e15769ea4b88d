// The shared state's one writer: what each event leaves in the profile and the record, the
// Vidlet Builder / MP4 rule by code, and one signal of each kind per event, carrying values that
// are derived already.
#include "profile/ConverterState.h"
#include "support/DiagCapture.h"

#include <QtTest>

#include <functional>

namespace {

using Events = std::function<void(ConverterState&)>;

// A profile as the table gives it: the six codes and the derived values, written out.
ProfileSnapshot profileOf(int tv, int format, int scaling, int normalize, int width, int height,
                          Number frameRate, Number audioRate, Number bytesPerSecond) {
    ProfileSnapshot p;
    p.TVTypeOption = tv;
    p.outputFormat = format;
    p.videoWindowOption = scaling;
    p.normalizeAudio = normalize;
    p.audioEnable = 1;
    p.videoBitDepth = 16;
    p.outputWidth = width;
    p.outputHeight = height;
    p.outputFrameRate = frameRate;
    p.outputAudioSampleRate = audioRate;
    p.outputBytesPerSecond = bytesPerSecond;
    return p;
}

const Number fps24 = Number::real(24.0);
const Number fps30 = Number::real(30.0);
const Number hz10k = Number::integer(10000);
const Number hzRvf = Number::real(30720.0);

// Every signal of the state, by name, in the order they came, each with the values it carried.
struct SignalLog {
    explicit SignalLog(ConverterState& state) {
        QObject::connect(&state, &ConverterState::profileChanged, [this](const ProfileSnapshot& p) {
            names << QStringLiteral("profile");
            profiles << p;
        });
        QObject::connect(&state, &ConverterState::recordChanged,
                         [this](const CurrentVideoRecord& r) {
                             names << QStringLiteral("record");
                             records << r;
                         });
        QObject::connect(&state, &ConverterState::outputChosen,
                         [this](const ProfileSnapshot& p, const CurrentVideoRecord& r) {
                             names << QStringLiteral("output");
                             profiles << p;
                             records << r;
                         });
        QObject::connect(&state, &ConverterState::builderMp4Refused,
                         [this] { names << QStringLiteral("refused"); });
    }
    QStringList names;
    QList<ProfileSnapshot> profiles;
    QList<CurrentVideoRecord> records;
};

// A state as a new window has it, with a video of ten seconds shown.
void startWithVideo(ConverterState& state) {
    state.onVideoCleared();
    state.onWindowStarted();
    state.onVideoLoaded(QStringLiteral("/videos/clip.mp4"),
                        VideoLength{QStringLiteral("00:00:10.00"), 10.0});
}

}  // namespace

Q_DECLARE_METATYPE(Events)
Q_DECLARE_METATYPE(ProfileSnapshot)

class TestConverterState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eventsLeaveOneProfile_data();
    void eventsLeaveOneProfile();
    void oneSignalOfEachPerEvent_data();
    void oneSignalOfEachPerEvent();
    void recordFollowsLoadsAndChoices();
    void clearedRecordPrintsItsValues();
};

void TestConverterState::eventsLeaveOneProfile_data() {
    QTest::addColumn<Events>("events");
    QTest::addColumn<ProfileSnapshot>("expected");
    QTest::addColumn<int>("refusals");

    const ProfileSnapshot plusAvi =
        profileOf(3, 1, 3, 1, 210, 135, fps24, hz10k, Number::integer(187500));
    const ProfileSnapshot builderAvi =
        profileOf(1, 1, 3, 1, 96, 64, fps24, hz10k, Number::integer(37500));

    QTest::newRow("a new window") << Events([](ConverterState&) {}) << plusAvi << 0;
    QTest::newRow("Vidlet Nano") << Events([](ConverterState& s) {
        s.onModelChosen(TVType::Nano);
    }) << profileOf(2, 1, 3, 1, 64, 64, fps24, hz10k, Number::integer(37500))
                                 << 0;
    QTest::newRow("RVF") << Events([](ConverterState& s) { s.onFormatChosen(OutputFormat::RVF); })
                         << profileOf(3, 2, 3, 1, 210, 135, fps30, hzRvf,
                                      Number::real(30.0 * 210 * 135 * 2 + 30720.0 * 2))
                         << 0;
    QTest::newRow("Vidlet Nano, then MP4") << Events([](ConverterState& s) {
        s.onModelChosen(TVType::Nano);
        s.onFormatChosen(OutputFormat::MP4);
    }) << profileOf(2, 3, 3, 1, 64, 64, fps24, hz10k, Number::real(12288.0))
                                           << 0;
    QTest::newRow("MP4, then back to AVI") << Events([](ConverterState& s) {
        s.onFormatChosen(OutputFormat::MP4);
        s.onFormatChosen(OutputFormat::AVI);
    }) << plusAvi << 0;
    QTest::newRow("Cover/Zoom, normalisation off") << Events([](ConverterState& s) {
        s.onScalingChosen(ScalingMode::Cover);
        s.onNormalizeChosen(false);
    }) << profileOf(3, 1, 2, 0, 210, 135, fps24, hz10k, Number::integer(187500))
                                                   << 0;
    // The rule holds by the codes, whichever list is picked last.
    QTest::newRow("Vidlet Builder, then MP4 refused") << Events([](ConverterState& s) {
        s.onModelChosen(TVType::Builder);
        s.onFormatChosen(OutputFormat::MP4);
    }) << builderAvi << 1;
    QTest::newRow("MP4, then Vidlet Builder: AVI") << Events([](ConverterState& s) {
        s.onFormatChosen(OutputFormat::MP4);
        s.onModelChosen(TVType::Builder);
    }) << builderAvi << 1;
    QTest::newRow("a settings file of Vidlet Builder with MP4") << Events([](ConverterState& s) {
        ProfileSnapshot file = s.profile();
        file.TVTypeOption = TVType::Builder;
        file.outputFormat = OutputFormat::MP4;
        // The file's own derived values are of another model.
        file.outputWidth = 208;
        file.outputHeight = 128;
        file.outputBytesPerSecond = Number::real(16384.0);
        s.onSettingsImported(file);
    }) << builderAvi << 1;
    // The derived values follow the codes, whatever the file says; codes outside the lists
    // are kept as the file has them.
    QTest::newRow("a settings file of Nano RVF with its own figures")
        << Events([](ConverterState& s) {
               ProfileSnapshot file = s.profile();
               file.TVTypeOption = TVType::Nano;
               file.outputFormat = OutputFormat::RVF;
               file.videoWindowOption = 99;
               file.normalizeAudio = 5;
               file.outputWidth = 1;
               file.outputHeight = 1;
               file.outputFrameRate = Number::real(99.0);
               s.onSettingsImported(file);
           })
        << profileOf(2, 2, 99, 5, 64, 64, fps30, hzRvf,
                     Number::real(30.0 * 64 * 64 * 2 + 30720.0 * 2))
        << 0;
}

void TestConverterState::eventsLeaveOneProfile() {
    QFETCH(Events, events);
    QFETCH(ProfileSnapshot, expected);
    ConverterState state;
    state.onWindowStarted();
    SignalLog log(state);
    events(state);
    QCOMPARE(state.profile(), expected);
    QTEST(int(log.names.count(QStringLiteral("refused"))), "refusals");
}

void TestConverterState::oneSignalOfEachPerEvent_data() {
    QTest::addColumn<Events>("event");
    QTest::addColumn<QStringList>("signals");

    const QStringList choice{"profile", "record", "output"};
    QTest::newRow("a new window") << Events([](ConverterState& s) { s.onWindowStarted(); })
                                  << QStringList{"profile", "record"};
    QTest::newRow("a model") << Events([](ConverterState& s) { s.onModelChosen(TVType::Nano); })
                             << choice;
    // Picking the entry that shows is a choice too: the video info is refreshed.
    QTest::newRow("the same model")
        << Events([](ConverterState& s) { s.onModelChosen(TVType::Plus); }) << choice;
    QTest::newRow("a format") << Events([](ConverterState& s) {
        s.onFormatChosen(OutputFormat::RVF);
    }) << choice;
    QTest::newRow("a scaling") << Events([](ConverterState& s) {
        s.onScalingChosen(ScalingMode::Fill);
    }) << choice;
    QTest::newRow("MP4 refused for Vidlet Builder") << Events([](ConverterState& s) {
        s.onModelChosen(TVType::Builder);
        s.onFormatChosen(OutputFormat::MP4);
    }) << (choice + QStringList{"refused", "profile", "record", "output"});
    // Nothing derived depends on it, and the video info stays.
    QTest::newRow("normalisation")
        << Events([](ConverterState& s) { s.onNormalizeChosen(false); }) << QStringList{"profile"};
    QTest::newRow("a settings file") << Events([](ConverterState& s) {
        ProfileSnapshot file = s.profile();
        file.outputFormat = OutputFormat::MP4;
        s.onSettingsImported(file);
    }) << choice;
    QTest::newRow("a load") << Events([](ConverterState& s) {
        s.onVideoLoaded(QStringLiteral("/v/b.mp4"),
                        VideoLength{QStringLiteral("00:00:02.00"), 2.0});
    }) << QStringList{"record"};
    QTest::newRow("no video") << Events([](ConverterState& s) { s.onVideoCleared(); })
                              << QStringList{"record"};
    QTest::newRow("a conversion's record") << Events([](ConverterState& s) {
        CurrentVideoRecord r = s.record();
        r.outputFile = QStringLiteral("/v/out.avi");
        s.onConversionRecord(r);
    }) << QStringList{"record"};
    QTest::newRow("a gain") << Events([](ConverterState& s) { s.onGainMeasured(4.5); })
                            << QStringList{"record"};
}

void TestConverterState::oneSignalOfEachPerEvent() {
    QFETCH(Events, event);
    ConverterState state;
    startWithVideo(state);
    SignalLog log(state);
    event(state);
    QTEST(log.names, "signals");
    // What a signal carries is the state as it stands, its derived values computed: nobody who
    // receives it computes them again.
    QCOMPARE(log.profiles.value(log.profiles.size() - 1, state.profile()), state.profile());
    QCOMPARE(log.records.value(log.records.size() - 1, state.record()), state.record());
    QCOMPARE(calculatedVideoData(state.profile()), state.profile());
}

void TestConverterState::recordFollowsLoadsAndChoices() {
    ConverterState state;
    startWithVideo(state);
    CurrentVideoRecord r = state.record();
    QCOMPARE(r.inputFile, QStringLiteral("/videos/clip.mp4"));
    QCOMPARE(r.durationString, QStringLiteral("00:00:10.00"));
    QCOMPARE(r.totalFrames, 10.0 * 24);
    QCOMPARE(r.outputSize, 10.0 * 187500);

    // A gain measured for this video goes with the next one.
    state.onGainMeasured(3.5);
    QCOMPARE(state.record().volumeAdjust, 3.5);
    state.onVideoLoaded(QStringLiteral("/videos/other.mp4"), std::nullopt);
    r = state.record();
    QCOMPARE(r.inputFile, QStringLiteral("/videos/other.mp4"));
    QCOMPARE(r.volumeAdjust, 0.0);
    QCOMPARE(r.durationSeconds, 10.0);  // a probe without a length leaves it

    // A choice of the output recomputes the record's figures with the profile's.
    state.onModelChosen(TVType::Nano);
    state.onFormatChosen(OutputFormat::RVF);
    r = state.record();
    QCOMPARE(r.inputVidFrameBytes, qint64(64 * 64 * 2));
    QCOMPARE(r.totalFrames, 10.0 * 30);
    QCOMPARE(r.outputSize, 10.0 * (30.0 * 64 * 64 * 2 + 30720.0 * 2));

    // A conversion's record is taken as the conversion wrote it.
    CurrentVideoRecord run = r;
    run.outputFile = QStringLiteral("/videos/other.rvf");
    run.outputSize = 1.0;
    state.onConversionRecord(run);
    QCOMPARE(state.record(), run);
}

void TestConverterState::clearedRecordPrintsItsValues() {
    ConverterState state;
    startWithVideo(state);
    state.onFormatChosen(OutputFormat::MP4);
    const DiagCapture out;
    state.onVideoCleared();
    QCOMPARE(out.lines(),
             (QStringList{QStringLiteral("Duration: 0.0"), QStringLiteral("16384.0")}));
    CurrentVideoRecord expected;
    reloadVideoRecord(expected, state.profile());
    QCOMPARE(state.record(), expected);
    QCOMPARE(state.record().inputFile, QStringLiteral("-"));
}

QTEST_GUILESS_MAIN(TestConverterState)
#include "tst_converterstate.moc"
