// "Export Settings" and "Import Settings": the settings file's dialogs around the profile's own
// text and import rules.
#include "app/VidletConverter.h"
#include "common/Diagnostics.h"
#include "common/SafeFiles.h"
#include "profile/SettingsFile.h"

void VidletConverter::onExportFormatSettings() {
    const QString name = prompts().saveFileName(this, QStringLiteral("Save format settings"),
                                                dialogFolder(), QString(), QStringLiteral("json"),
                                                {});
    if (name.isEmpty())
        return;
    rememberDialogFolder(name, false);
    // The profile as it stands; it is not recomputed first. Never into a FIFO (it would hold the
    // window until something reads it) or a device; every write and the close are checked.
    const QByteArray text = VideoOutputSettings.dumpJSONSettingsStr().toLocal8Bit();
    QString error;
    if (!safefiles::writeWholeFile(name, text, error))
        diag(QStringLiteral("Cannot write settings file %1: %2").arg(name, error));
}

void VidletConverter::onOpenFormatSettings() {
    const QString name =
        prompts().openFileName(this, QStringLiteral("Open format settings"), dialogFolder(), {});
    if (name.isEmpty())
        return;
    rememberDialogFolder(name, false);
    // Never a FIFO (it would hold the window until something writes to it) or a device such as
    // /dev/zero, and nothing larger than a settings file can be.
    const SettingsFileRead read = readSettingsFile(name);
    if (!read.ok()) {
        diag(QStringLiteral("Settings file %1 refused: %2").arg(name, read.problem));
        showProbeStatus(QStringLiteral("Settings file refused: ") + read.problem);
        return;
    }
    const SettingsImport result = ::loadJSONSettings(VideoOutputSettings, read.content);
    switch (result.status) {
        case SettingsImport::Status::Complete:
            refreshProfile();
            return;
        case SettingsImport::Status::Refused:
            diag(QStringLiteral("Settings file %1 not read: %2").arg(name, result.problem));
            return;
        case SettingsImport::Status::Stopped:
            diag(QStringLiteral("Settings file %1 read up to %2").arg(name, result.problem));
            if (!result.wrongKindKey.isEmpty())
                showProbeStatus(QStringLiteral("Settings: \"%1\" is not a number of the right kind")
                                    .arg(result.wrongKindKey));
            return;
    }
}
