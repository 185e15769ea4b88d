// "Export Settings" and "Import Settings" on the real window: the dialogs, the exact file, the
// refresh after an import and what the screen shows then.
#include "common/Resources.h"
#include "profile/SettingsFile.h"
#include "support/DiagCapture.h"
#include "support/MediaTools.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The exact text an export gives right after start: eleven values in a fixed order, six codes or
// switches first and the numbers derived from them after. Import tests build their files from it
// by replacing one "key": value pair. A pattern that no longer matches replaces nothing and raises
// no error, so a changed default or spacing here has to be followed in the replace calls below.
const QByteArray kFreshStart =
    "{\"outputFormat\": 1, \"videoBitDepth\": 16, \"normalizeAudio\": 1, \"audioEnable\": 1, "
    "\"TVTypeOption\": 3, \"videoWindowOption\": 3, \"outputWidth\": 210, \"outputHeight\": 135, "
    "\"outputFrameRate\": 24.0, \"outputAudioSampleRate\": 10000, \"outputBytesPerSecond\": "
    "187500}";
}

// Each test builds its own WindowFixture, so they don't depend on each other's order; what they
// share is the folder and the file counter. A test queues the path the next file dialog will
// answer with, calls the window's export or import handler, and then compares the profile, the
// widgets and the recorded prompts.
class TestSettingsActions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exportWritesTheFile();
    void cancelledDialogsDoNothing();
    void importRefreshesProfile();
    void importBuilderWithMp4FallsBack();
    // Qt Test pairs a slot with the slot of the same name plus "_data" and runs it once per row,
    // so the two names have to change together.
    void listsShowImportedCodes_data();
    void listsShowImportedCodes();
    void codesOutsideTheTables_data();
    void codesOutsideTheTables();
    void refusedFileChangesNothing_data();
    void refusedFileChangesNothing();
    void wrongKindIsReported();
    void missingKeySetsCodesAndRecomputes();
    void partialImportShowsTheImportedEstimate();
    void importedNormalizeIsShownNotWrittenBack();

private:
    // Returns the path of the new file, or an empty string if it can't be opened for writing. The
    // file is closed when the function returns, so its content is on disk before an import reads
    // it.
    QString writeFile(const QByteArray& content);
    QTemporaryDir m_dir;
    // Counted up before use, so the files are "settings 1.json", "settings 2.json" and so on, and
    // a test that writes two of them never overwrites its first.
    int m_files = 0;
};

QString TestSettingsActions::writeFile(const QByteArray& content) {
    const QString path = m_dir.filePath(QStringLiteral("settings %1.json").arg(++m_files));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(content);
    return path;
}

void TestSettingsActions::exportWritesTheFile() {
    WindowFixture f;
    const QString path = m_dir.filePath(QStringLiteral("exported.json"));
    // The answer has to be queued before the handler runs, because the handler asks for the path
    // while it runs.
    f.prompts->fileAnswers.enqueue(path);
    DiagCapture out;
    f.view->onExportFormatSettings();
    // value(0) gives an empty PromptCall when no save dialog was recorded, so the title check
    // fails cleanly instead of the test reading past the end of the list.
    const PromptCall call = f.prompts->callsOf(QStringLiteral("save")).value(0);
    QCOMPARE(call.title, QStringLiteral("Save format settings"));
    QCOMPARE(call.defaultSuffix, QStringLiteral("json"));
    QVERIFY(call.filters.isEmpty());
    QVERIFY(call.text.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, so key order, spacing and number style count too: the frame rate is
    // written 24.0 but the sample rate 10000.
    QCOMPARE(file.readAll(), kFreshStart);
    // The export also reports the same JSON, as one line, to the diagnostics.
    QVERIFY(out.lines().contains(QString::fromLatin1(kFreshStart)));

    // Exporting over an existing file replaces it whole.
    f.view->state.onModelChosen(2);
    f.prompts->fileAnswers.enqueue(path);
    f.view->onExportFormatSettings();
    // The file is still open from the first read, and QFile refuses to open twice. Closing and
    // reopening also starts the read at the beginning of the new content.
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray second = file.readAll();
    QVERIFY(second.startsWith("{\"outputFormat\": 1"));
    QVERIFY(second.contains("\"TVTypeOption\": 2"));
    // The Nano settings give a shorter text than the first export (37500 against 187500, for one).
    // If the old file were overwritten in place without being cut, its leftover bytes would follow
    // this brace.
    QVERIFY(second.endsWith("\"outputBytesPerSecond\": 37500}"));
}

void TestSettingsActions::cancelledDialogsDoNothing() {
    WindowFixture f;
    const ProfileSnapshot before = f.view->state.profile();
    // No file answer is queued in this test, which is how the scripted dialogs stand for a user
    // who cancels.
    f.view->onExportFormatSettings();
    f.view->onOpenFormatSettings();
    const PromptCall open = f.prompts->callsOf(QStringLiteral("open")).value(0);
    QCOMPARE(open.title, QStringLiteral("Open format settings"));
    QVERIFY(open.filters.isEmpty());
    QCOMPARE(f.view->state.profile().TVTypeOption, before.TVTypeOption);
}

void TestSettingsActions::importRefreshesProfile() {
    WindowFixture f;
    WindowView* w = f.view.get();
    // The numbers in the file do not match its codes: the refresh corrects them.
    const QString path = writeFile(
        "{\"outputFormat\": 2, \"videoBitDepth\": 8, \"normalizeAudio\": 0, \"audioEnable\": 1, "
        "\"TVTypeOption\": 2, \"videoWindowOption\": 2, \"outputWidth\": 1, \"outputHeight\": 1, "
        "\"outputFrameRate\": 99.0, \"outputAudioSampleRate\": 1, \"outputBytesPerSecond\": 1}");
    f.prompts->fileAnswers.enqueue(path);
    w->onOpenFormatSettings();
    const ProfileSnapshot p = w->state.profile();
    QCOMPARE(p.outputFormat, 2);
    QCOMPARE(p.videoBitDepth, 8);
    // Width and height come from TV type 2 (Nano), not from the 1 x 1 in the file.
    QCOMPARE(p.outputWidth, 64);
    QCOMPARE(p.outputHeight, 64);
    QCOMPARE(p.outputFrameRate, Number::real(30.0));
    QCOMPARE(p.outputAudioSampleRate, Number::real(30720.0));
    // 30 x 64 x 64 x 2 = 245760 for the picture plus 30720 x 2 = 61440 for the sound, 307200 in
    // all. The picture counts two bytes per pixel here even though the file asks for 8 bits; the
    // depth shows in the stored frame size below.
    QCOMPARE(p.outputBytesPerSecond, Number::real(30.0 * 64 * 64 * 2 + 30720.0 * 2));
    // 8-bit frames: one byte per pixel is stored.
    QCOMPARE(w->video.snapshot().outputVidFrameBytes, qint64(64 * 64));
    // The bound check button shows the imported value; the lists show the imported codes.
    QVERIFY(!w->audioCheckBox->isChecked());
    // The file's codes as list entries: TV type 2 is Vidlet Nano, format 2 is .RVF and window
    // option 2 is Cover/Zoom.
    QCOMPARE(w->TVCombo->currentText(), QStringLiteral("Vidlet Nano"));
    QCOMPARE(w->FormatCombo->currentText(), QStringLiteral(".RVF"));
    QCOMPARE(w->ScalingCombo->currentText(), QStringLiteral("Cover/Zoom"));
    QVERIFY(f.prompts->calls.size() == 1);  // the open dialog only
}

void TestSettingsActions::importBuilderWithMp4FallsBack() {
    WindowFixture f;
    WindowView* w = f.view.get();
    const QString path = writeFile(
        "{\"outputFormat\": 3, \"videoBitDepth\": 16, \"normalizeAudio\": 1, \"audioEnable\": 1, "
        "\"TVTypeOption\": 1, \"videoWindowOption\": 3, \"outputWidth\": 208, \"outputHeight\": "
        "128, \"outputFrameRate\": 25.0, \"outputAudioSampleRate\": 11025, "
        "\"outputBytesPerSecond\": 12000.5}");
    f.prompts->fileAnswers.enqueue(path);
    w->onOpenFormatSettings();
    // Refused as the lists refuse the pair: the warning, and AVI for Vidlet Builder.
    const QList<PromptCall> warnings = f.prompts->callsOf(QStringLiteral("warning"));
    // Checked before the list is indexed: a failed QCOMPARE leaves the test function, so
    // warnings[0] is never read from an empty list.
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings[0].title, QStringLiteral("Unsupported format"));
    QCOMPARE(warnings[0].text,
             QStringLiteral(".MP4 not supported for Vidlet Builder, setting to .AVI"));
    const ProfileSnapshot p = w->state.profile();
    QCOMPARE(p.outputFormat, 1);
    QCOMPARE(p.TVTypeOption, 1);
    // The derived values are those of Builder with AVI, the pair after the fallback. The 208 x
    // 128, 25.0 and 12000.5 of the file leave no trace.
    QCOMPARE(p.outputWidth, 96);
    QCOMPARE(p.outputHeight, 64);
    QCOMPARE(p.outputFrameRate, Number::real(24.0));
    QCOMPARE(p.outputAudioSampleRate, Number::integer(10000));
    QCOMPARE(p.outputBytesPerSecond, Number::integer(37500));
    QCOMPARE(w->TVCombo->currentText(), QStringLiteral("Vidlet Builder"));
    QCOMPARE(w->FormatCombo->currentText(), QStringLiteral(".AVI"));
    // The notice belongs to MP4, which the fallback has just replaced with AVI.
    QVERIFY(w->formatWarningLabel->isHidden());
}

void TestSettingsActions::listsShowImportedCodes_data() {
    QTest::addColumn<int>("tvType");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("scaling");
    QTest::addColumn<QStringList>("shown");  // TV type, scaling, format
    // True for the rows with format 3 (MP4), the format that shows the notice labels.
    QTest::addColumn<bool>("notice");
    QTest::newRow("Nano, RVF, fill")
        << 2 << 2 << 1 << QStringList{"Vidlet Nano", "Fill/Stretch", ".RVF"} << false;
    QTest::newRow("Plus, MP4, cover")
        << 3 << 3 << 2 << QStringList{"Vidlet Plus", "Cover/Zoom", ".MP4"} << true;
    QTest::newRow("Nano, MP4, contain")
        << 2 << 3 << 3 << QStringList{"Vidlet Nano", "Contain/Letterbox", ".MP4"} << true;
    // Code 9 has no list entry, so the list stays on Cover/Zoom, which the test picks before the
    // import, while the profile still takes the 9.
    QTest::newRow("Builder, AVI, scaling outside its table keeps the list")
        << 1 << 1 << 9 << QStringList{"Vidlet Builder", "Cover/Zoom", ".AVI"} << false;
}

void TestSettingsActions::listsShowImportedCodes() {
    QFETCH(int, tvType);
    QFETCH(int, format);
    QFETCH(int, scaling);
    QFETCH(QStringList, shown);
    QFETCH(bool, notice);
    WindowFixture f;
    WindowView* w = f.view.get();
    // Picked by the user before the import: a list handler that runs now would show.
    w->ScalingCombo->setCurrentIndex(w->ScalingCombo->findText(QStringLiteral("Cover/Zoom")));
    // setCurrentIndex() alone doesn't emit activated(), which Qt sends only for a user's choice.
    // The test emits it itself so that the list's handler runs as it would for a click.
    Q_EMIT w->ScalingCombo->activated(w->ScalingCombo->currentIndex());
    QByteArray content = kFreshStart;
    // QByteArray::replace() changes the array in place and returns it, so the calls chain. Each
    // pattern holds the fresh start's value; a row with that same value, such as TV type 3, simply
    // leaves the text as it was.
    content.replace("\"TVTypeOption\": 3", "\"TVTypeOption\": " + QByteArray::number(tvType))
        .replace("\"outputFormat\": 1", "\"outputFormat\": " + QByteArray::number(format))
        .replace("\"videoWindowOption\": 3",
                 "\"videoWindowOption\": " + QByteArray::number(scaling));
    f.prompts->fileAnswers.enqueue(writeFile(content));
    w->onOpenFormatSettings();
    QCOMPARE(w->TVCombo->currentText(), shown[0]);
    QCOMPARE(w->ScalingCombo->currentText(), shown[1]);
    QCOMPARE(w->FormatCombo->currentText(), shown[2]);
    const ProfileSnapshot p = w->state.profile();
    QCOMPARE(p.TVTypeOption, tvType);
    QCOMPARE(p.outputFormat, format);
    // The profile keeps the imported code even when the list can't show it, as with 9.
    QCOMPARE(p.videoWindowOption, scaling);
    // The notice and the rows follow the format.
    QCOMPARE(w->formatWarningLabel->isHidden(), !notice);
    QCOMPARE(w->formatWarningLabel2->isHidden(), !notice);
    // Were the frame not in the grid, indexOf() would give -1, getItemPosition() would leave row
    // at 0, and the comparison below would fail.
    const int audioIndex = w->converterGrid->indexOf(w->checkboxFrameAudio);
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    w->converterGrid->getItemPosition(audioIndex, &row, &column, &rowSpan, &columnSpan);
    // With the MP4 notice showing, the audio frame sits one row lower, in row 5 instead of 4.
    QCOMPARE(row, notice ? 5 : 4);
    QVERIFY(f.prompts->callsOf(QStringLiteral("warning")).isEmpty());

    // A list now refuses Vidlet Builder with the imported MP4 as it refuses a picked one.
    if (format == 3) {
        // This works only if the import reached the profile the list handlers read: the handler
        // has to find MP4 there to refuse Builder. No warning came from the import itself, so the
        // count of 1 is this choice's.
        w->TVCombo->setCurrentIndex(w->TVCombo->findText(QStringLiteral("Vidlet Builder")));
        Q_EMIT w->TVCombo->activated(w->TVCombo->currentIndex());
        QCOMPARE(f.prompts->count(QStringLiteral("warning")), 1);
        QCOMPARE(w->state.profile().outputFormat, 1);
        QCOMPARE(w->FormatCombo->currentText(), QStringLiteral(".AVI"));
    }
}

void TestSettingsActions::codesOutsideTheTables_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    // A copy is changed because replace() works in place and kFreshStart is const. Both the TV
    // type (7) and the depth (12) are outside their tables, and the message expected names the TV
    // type.
    const QByteArray all = QByteArray(kFreshStart)
                               .replace("\"TVTypeOption\": 3", "\"TVTypeOption\": 7")
                               .replace("\"outputFormat\": 1", "\"outputFormat\": 2")
                               .replace("\"videoBitDepth\": 16", "\"videoBitDepth\": 12");
    QTest::newRow("TV type 7, RVF, 12 bits")
        << all
        << "names TV type 7; the models are 3 (Vidlet Plus), 2 (Vidlet Nano) and 1 (Vidlet "
           "Builder)";
    QTest::newRow("format 4")
        << QByteArray(kFreshStart).replace("\"outputFormat\": 1", "\"outputFormat\": 4")
        << "names output format 4; the formats are 1 (AVI), 2 (RVF) and 3 "
           "(MP4)";
    // The format in this file is still 1 (AVI), yet a depth of 12 is refused: the depth is checked
    // whatever the format.
    QTest::newRow("12 bits")
        << QByteArray(kFreshStart).replace("\"videoBitDepth\": 16", "\"videoBitDepth\": 12")
        << "names an RVF pixel depth of 12 bits; it must be 8 or 16";
    // Refused also when the file stops at a missing key after the code.
    QTest::newRow("TV type 0, file cut after it")
        << QByteArray(
               "{\"outputFormat\": 2, \"videoBitDepth\": 16, \"normalizeAudio\": 0, "
               "\"audioEnable\": 1, \"TVTypeOption\": 0}")
        << "names TV type 0; the models are 3 (Vidlet Plus), 2 (Vidlet Nano) and 1 (Vidlet "
           "Builder)";
}

void TestSettingsActions::codesOutsideTheTables() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    WindowFixture f;
    WindowView* w = f.view.get();
    // The window has to be on screen for its size and the status field's width to be real ones.
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
    const QSize size = f.root->size();
    const ProfileSnapshot before = w->state.profile();
    f.prompts->fileAnswers.enqueue(writeFile(content));
    DiagCapture out;
    w->onOpenFormatSettings();
    // A long status does not widen the window, and shows whole.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Runs the layout now, so the sizes below already reflect the new status text.
    f.root->layout()->activate();
    QCOMPARE(f.root->size(), size);
    // heightForWidth() is the height the wrapped text needs at the field's present width; if that
    // is more than the field has, part of the message is cut off.
    QVERIFY(w->inputNameField->heightForWidth(w->inputNameField->width()) <=
            w->inputNameField->height());
    // Nothing changes, and the status line says why.
    const ProfileSnapshot p = w->state.profile();
    // Unlike a missing key, a code outside its table undoes the whole import, including good
    // values read before it. In the first row the file's format 2 comes before TV type 7, yet the
    // format stays 1; in the cut file normalizeAudio 0 comes first, yet it stays 1.
    QCOMPARE(p.TVTypeOption, before.TVTypeOption);
    QCOMPARE(p.outputFormat, before.outputFormat);
    QCOMPARE(p.videoBitDepth, before.videoBitDepth);
    QCOMPARE(p.normalizeAudio, before.normalizeAudio);
    QCOMPARE(p.outputBytesPerSecond, before.outputBytesPerSecond);
    QVERIFY(w->audioCheckBox->isChecked());
    QCOMPARE(w->FormatCombo->currentText(), QStringLiteral(".AVI"));
    QCOMPARE(w->inputNameField->text(), QStringLiteral("Settings file refused: it ") + reason);
    QVERIFY(out.contains(reason));
}

void TestSettingsActions::refusedFileChangesNothing_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("status");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF") + kFreshStart
                                     << "Settings file refused: the file starts with a byte-order "
                                        "mark";
    // The closing brace is missing. The parser's own words follow the colon, so the test compares
    // only the start of the status.
    QTest::newRow("invalid json") << QByteArray("{\"outputFormat\": 2")
                                  << "Settings file refused: not JSON: ";
    QTest::newRow("json array") << QByteArray("[{\"outputFormat\": 2}]")
                                << "Settings file refused: not a JSON object";
    QTest::newRow("not UTF-8") << QByteArray("{\"outputFormat\": 2, \"\xff\": 1}")
                               << "Settings file refused: the file is not UTF-8 text";
}

void TestSettingsActions::refusedFileChangesNothing() {
    QFETCH(QByteArray, content);
    QFETCH(QString, status);
    WindowFixture f;
    WindowView* w = f.view.get();
    // Only the byte-order mark row still holds format 1, and it gets 2 here; the others already
    // ask for 2. So in every row a format that stays 1 shows that nothing was taken from the file.
    const QString path =
        writeFile(QByteArray(content).replace("\"outputFormat\": 1", "\"outputFormat\": 2"));
    f.prompts->fileAnswers.enqueue(path);
    DiagCapture out;
    w->onOpenFormatSettings();
    const ProfileSnapshot p = w->state.profile();
    QCOMPARE(p.outputFormat, 1);
    QCOMPARE(p.outputBytesPerSecond, Number::integer(187500));
    QVERIFY(out.contains(QStringLiteral("not read")));
    QVERIFY(f.prompts->callsOf(QStringLiteral("warning")).isEmpty());
    QVERIFY2(w->inputNameField->text().startsWith(status), qPrintable(w->inputNameField->text()));

    // A later import of the whole file clears the message.
    f.prompts->fileAnswers.enqueue(writeFile(kFreshStart));
    // An import that succeeds completely empties the status line, but only if the line held an
    // import message.
    w->onOpenFormatSettings();
    QCOMPARE(w->inputNameField->text(), QString());
}

void TestSettingsActions::wrongKindIsReported() {
    WindowFixture f;
    WindowView* w = f.view.get();
    QByteArray content = kFreshStart;
    content.replace("\"outputFormat\": 1", "\"outputFormat\": 2")
        .replace("\"TVTypeOption\": 3", "\"TVTypeOption\": \"Nano\"");
    f.prompts->fileAnswers.enqueue(writeFile(content));
    DiagCapture out;
    w->onOpenFormatSettings();
    // Treated like a missing key there: the codes before it are set, nothing after; what is
    // derived follows the codes that were set (RVF for Vidlet Plus).
    const ProfileSnapshot p = w->state.profile();
    // The format is the first key and was set; the TV type is the fifth and was not, so it keeps
    // the 3 from the start. That makes the count in the status 4 of 11.
    QCOMPARE(p.outputFormat, 2);
    QCOMPARE(p.TVTypeOption, 3);
    // 30 x 210 x 135 x 2 = 1701000 for the picture plus 30 x 1024 x 2 = 61440 for the sound,
    // 1762440 in all: the Plus picture size at RVF's rate.
    QCOMPARE(p.outputBytesPerSecond, Number::real(30.0 * 210 * 135 * 2 + 30.0 * 1024 * 2));
    QCOMPARE(
        w->inputNameField->text(),
        QStringLiteral("Settings file imported in part: \"TVTypeOption\" is not a number of the "
                       "right kind; 4 of 11 values set"));
    QVERIFY(out.contains(QStringLiteral("TVTypeOption")));
    // The codes that were set show in the lists.
    QCOMPARE(w->FormatCombo->currentText(), QStringLiteral(".RVF"));

    // A probe's status is no import message: a complete import leaves it.
    w->showProbeStatus(QStringLiteral("Unsupported file!"));
    f.prompts->fileAnswers.enqueue(writeFile(kFreshStart));
    w->onOpenFormatSettings();
    QCOMPARE(w->inputNameField->text(), QStringLiteral("Unsupported file!"));
}

void TestSettingsActions::missingKeySetsCodesAndRecomputes() {
    WindowFixture f;
    WindowView* w = f.view.get();
    f.prompts->fileAnswers.enqueue(writeFile(
        "{\"outputFormat\": 3, \"videoBitDepth\": 16, \"normalizeAudio\": 0, \"audioEnable\": 1, "
        "\"TVTypeOption\": 2, \"videoWindowOption\": 1}"));
    w->onOpenFormatSettings();
    const ProfileSnapshot p = w->state.profile();
    QCOMPARE(p.outputFormat, 3);
    QCOMPARE(p.TVTypeOption, 2);
    QCOMPARE(p.videoWindowOption, 1);
    QVERIFY(!w->audioCheckBox->isChecked());
    // The derived values are those of the codes that were set (Vidlet Nano, MP4), not the
    // Vidlet Plus AVI values from before.
    QCOMPARE(p.outputWidth, 64);
    QCOMPARE(p.outputHeight, 64);
    // The expected rate is worked out from the snapshot's own codes, so this line checks that
    // profile and calculation agree. The next one checks that the rate really moved from the fresh
    // start's 187500.
    QCOMPARE(p.outputBytesPerSecond, calculatedVideoData(p).outputBytesPerSecond);
    QVERIFY(p.outputBytesPerSecond != Number::integer(187500));
    // What was set shows in the lists and on the status line, with how far it got.
    QCOMPARE(w->TVCombo->currentText(), QStringLiteral("Vidlet Nano"));
    QCOMPARE(w->ScalingCombo->currentText(), QStringLiteral("Fill/Stretch"));
    QCOMPARE(w->FormatCombo->currentText(), QStringLiteral(".MP4"));
    QVERIFY(!w->formatWarningLabel->isHidden());
    // The six codes are set and outputWidth, the seventh key, is where reading stops.
    QCOMPARE(w->inputNameField->text(),
             QStringLiteral("Settings file imported in part: \"outputWidth\" is missing; 6 of 11 "
                            "values set"));
}

void TestSettingsActions::partialImportShowsTheImportedEstimate() {
    // A loaded video: the size estimate after a file that stops after its codes (RVF) is the one
    // the RVF list entry gives, not the AVI figure from before the import.
    fixFfmpegBin();
    media::ClipSpec spec;
    spec.seconds = 3.0;
    const QString clip = media::makeClip(m_dir.filePath(QStringLiteral("estimate.mp4")), spec);
    QVERIFY(!clip.isEmpty());
    WindowFixture f;
    WindowView* w = f.view.get();
    f.prompts->fileAnswers.enqueue(clip);
    w->onOpen();
    // The clip is loaded off the GUI thread, so the fields are read only once the window has
    // settled.
    QVERIFY(w->settle());
    const QString aviEstimate = w->outputSizeField->text();
    // A dash stands where there is no estimate; comparing two dashes later would prove nothing.
    QVERIFY(aviEstimate != QStringLiteral("-"));
    w->FormatCombo->setCurrentIndex(w->FormatCombo->findText(QStringLiteral(".RVF")));
    Q_EMIT w->FormatCombo->activated(w->FormatCombo->currentIndex());
    QVERIFY(w->settle());
    const QString rvfEstimate = w->outputSizeField->text();
    // If both formats gave the same estimate, the last comparison couldn't tell a refreshed figure
    // from a stale one.
    QVERIFY(rvfEstimate != aviEstimate);
    // Back to AVI, so that the import, not this list, is what switches the window to RVF.
    w->FormatCombo->setCurrentIndex(w->FormatCombo->findText(QStringLiteral(".AVI")));
    Q_EMIT w->FormatCombo->activated(w->FormatCombo->currentIndex());
    QVERIFY(w->settle());
    QCOMPARE(w->outputSizeField->text(), aviEstimate);

    f.prompts->fileAnswers.enqueue(writeFile(
        "{\"outputFormat\": 2, \"videoBitDepth\": 16, \"normalizeAudio\": 1, \"audioEnable\": 1, "
        "\"TVTypeOption\": 3, \"videoWindowOption\": 3}"));
    w->onOpenFormatSettings();
    QVERIFY(w->settle());
    QCOMPARE(w->FormatCombo->currentText(), QStringLiteral(".RVF"));
    QCOMPARE(w->outputSizeField->text(), rvfEstimate);
    QVERIFY(w->inputNameField->text().startsWith(QStringLiteral("Settings file imported in part")));
}

void TestSettingsActions::importedNormalizeIsShownNotWrittenBack() {
    WindowFixture f;
    WindowView* w = f.view.get();
    // The box starts ticked, so the unticked box after the import is a change the import made.
    QVERIFY(w->audioCheckBox->isChecked());
    f.prompts->fileAnswers.enqueue(writeFile(
        QByteArray(kFreshStart).replace("\"normalizeAudio\": 1", "\"normalizeAudio\": 5")));
    w->onOpenFormatSettings();
    // Shown unticked (only 1 is ticked), and kept as imported.
    QVERIFY(!w->audioCheckBox->isChecked());
    // Setting the box from the profile must not run back into the profile: an unticked box written
    // back would replace the 5.
    QCOMPARE(w->state.profile().normalizeAudio, 5);
    const QString path = m_dir.filePath(QStringLiteral("normalize 5.json"));
    f.prompts->fileAnswers.enqueue(path);
    w->onExportFormatSettings();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The comma is part of the pattern, so the value has to be exactly 5.
    QVERIFY(file.readAll().contains("\"normalizeAudio\": 5,"));
    // The user's click writes.
    w->audioCheckBox->click();
    // The click ticks the box that was shown unticked, and ticking writes 1 over the imported 5.
    QCOMPARE(w->state.profile().normalizeAudio, 1);
}

// Makes the QApplication the widgets need and runs the slots. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestSettingsActions)
#include "tst_settingsactions.moc"
