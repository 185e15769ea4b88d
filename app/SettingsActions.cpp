// "Export Settings" and "Import Settings": the settings file's dialogs around the profile's own
// text and import rules.
#include "app/ConverterTab.h"
#include "common/Diagnostics.h"
#include "common/Prompts.h"
#include "common/SafeFiles.h"
#include "profile/SettingsFile.h"

#include <QLabel>

namespace {

// A profile of its own holding the same values, for an import that is tried before it is made.
void copyProfile(VideoOutputSettingsClass& to, const ProfileSnapshot& from) {
    to.outputFormat = from.outputFormat;
    to.videoBitDepth = from.videoBitDepth;
    to.normalizeAudio = from.normalizeAudio;
    to.audioEnable = from.audioEnable;
    to.TVTypeOption = from.TVTypeOption;
    to.videoWindowOption = from.videoWindowOption;
    to.setOutputWidth(from.outputWidth);
    to.setOutputHeight(from.outputHeight);
    to.setOutputFrameRate(from.outputFrameRate);
    to.setOutputAudioSampleRate(from.outputAudioSampleRate);
    to.setOutputBytesPerSecond(from.outputBytesPerSecond);
}

}  // namespace

void ConverterTab::onExportFormatSettings() {
    const QString name =
        m_prompts.saveFileName(m_dialogParent, QStringLiteral("Save format settings"), QString(),
                               QString(), QStringLiteral("json"), {});
    if (name.isEmpty())
        return;
    // The profile as it stands; it is not recomputed first. Never into a FIFO (it would hold the
    // window until something reads it) or a device; every write and the close are checked.
    const QByteArray text = m_state.VideoOutputSettings.dumpJSONSettingsStr().toLocal8Bit();
    QString error;
    if (!safefiles::writeWholeFile(name, text, error))
        diag(QStringLiteral("Cannot write settings file %1: %2").arg(name, error));
}

void ConverterTab::showImportStatus(const QString& text) {
    if (text.isEmpty()) {
        // Only an import's own message goes, and a conversion's end; a probe's status is not
        // the import's to clear.
        const QString shown = statusText();
        if ((!m_importStatus.isEmpty() && shown == m_importStatus) ||
            (!m_conversionEnd.isEmpty() && shown == m_conversionEnd))
            showProbeStatus(QString());
        m_importStatus.clear();
        return;
    }
    m_importStatus = text;
    showProbeStatus(text);
}

void ConverterTab::onOpenFormatSettings() {
    const QString name = m_prompts.openFileName(
        m_dialogParent, QStringLiteral("Open format settings"), QString(), {});
    if (name.isEmpty())
        return;
    // Never a FIFO (it would hold the window until something writes to it) or a device such as
    // /dev/zero, and nothing larger than a settings file can be.
    const SettingsFileRead read = readSettingsFile(name);
    if (!read.ok()) {
        diag(QStringLiteral("Settings file %1 refused: %2").arg(name, read.problem));
        showImportStatus(QStringLiteral("Settings file refused: ") + read.problem);
        return;
    }
    // Tried on a copy first: a file that names a model, format or pixel depth the program does
    // not have is refused whole, as the command-line tool refuses it.
    VideoOutputSettingsClass trial;
    copyProfile(trial, m_state.VideoOutputSettings.snapshot());
    const SettingsImport tried = ::loadJSONSettings(trial, read.content);
    if (tried.status == SettingsImport::Status::Refused) {
        diag(QStringLiteral("Settings file %1 not read: %2").arg(name, tried.problem));
        showImportStatus(QStringLiteral("Settings file refused: ") + tried.problem);
        return;
    }
    const QString outside = settingsCodesOutsideTables(trial.snapshot());
    if (!outside.isEmpty()) {
        diag(QStringLiteral("Settings file %1 not imported: it %2").arg(name, outside));
        showImportStatus(QStringLiteral("Settings file refused: it ") + outside);
        return;
    }

    const SettingsImport result = ::loadJSONSettings(m_state.VideoOutputSettings, read.content);
    if (result.fieldsSet > 0)
        showProfileInLists();
    if (result.status == SettingsImport::Status::Complete) {
        refreshProfile();
        showImportStatus(QString());
        return;
    }
    // What was read is in the profile: the derived values and the size estimate follow it, as
    // after a whole file (else an RVF profile would show the previous format's figures).
    if (result.fieldsSet > 0)
        refreshProfile();
    diag(QStringLiteral("Settings file %1 read up to %2").arg(name, result.problem));
    showImportStatus(QStringLiteral("Settings file imported in part: %1; %2 of %3 values set")
                         .arg(result.problem)
                         .arg(result.fieldsSet)
                         .arg(settingsKeys().size()));
}
