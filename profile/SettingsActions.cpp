// "Export Settings" and "Import Settings": the settings file's dialogs around the profile's own
// text and import rules.
#include "common/Diagnostics.h"
#include "app/VidletConverter.h"
#include "profile/SettingsFile.h"

#include <QFile>

void VidletConverter::onExportFormatSettings() {
    const QString name = prompts().saveFileName(this, QStringLiteral("Save format settings"),
                                                QString(), QStringLiteral("json"), {});
    if (name.isEmpty())
        return;
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        diag(QStringLiteral("Cannot write settings file %1: %2").arg(name, file.errorString()));
        return;
    }
    // The profile as it stands; it is not recomputed first.
    const QByteArray text = VideoOutputSettings.dumpJSONSettingsStr().toLocal8Bit();
    if (file.write(text) != text.size() || !file.flush())
        diag(QStringLiteral("Cannot write settings file %1: %2").arg(name, file.errorString()));
}

void VidletConverter::onOpenFormatSettings() {
    const QString name = prompts().openFileName(this, QStringLiteral("Open format settings"), {});
    if (name.isEmpty())
        return;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        diag(QStringLiteral("Cannot read settings file %1: %2").arg(name, file.errorString()));
        return;
    }
    const SettingsImport result = VideoOutputSettings.loadJSONSettings(file);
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
