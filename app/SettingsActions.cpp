// "Export Settings" and "Import Settings": the settings file's dialogs around the profile's own
// text and import rules.
#include "app/ConverterTab.h"
#include "common/Diagnostics.h"
#include "common/Prompts.h"
#include "common/SafeFiles.h"
#include "profile/SettingsFile.h"

#include <QLabel>

void ConverterTab::onExportFormatSettings() {
    const QString name = m_prompts.saveFileName(this, QStringLiteral("Save format settings"),
                                                QString(), QString(), QStringLiteral("json"), {});
    if (name.isEmpty())
        return;
    // The profile as it stands; it is not recomputed first. Never into a FIFO (it would hold the
    // window until something reads it) or a device; every write and the close are checked.
    const QByteArray text = dumpJSONSettingsStr(m_state.profile()).toLocal8Bit();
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
    const QString name =
        m_prompts.openFileName(this, QStringLiteral("Open format settings"), QString(), {});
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
    // Read onto a copy: a file that names a model, format or pixel depth the program does not
    // have is refused whole, as the command-line tool refuses it.
    ProfileSnapshot imported = m_state.profile();
    const SettingsImport result = loadJSONSettings(imported, read.content);
    if (result.status == SettingsImport::Status::Refused) {
        diag(QStringLiteral("Settings file %1 not read: %2").arg(name, result.problem));
        showImportStatus(QStringLiteral("Settings file refused: ") + result.problem);
        return;
    }
    const QString outside = settingsCodesOutsideTables(imported);
    if (!outside.isEmpty()) {
        diag(QStringLiteral("Settings file %1 not imported: it %2").arg(name, outside));
        showImportStatus(QStringLiteral("Settings file refused: it ") + outside);
        return;
    }

    // What was read is taken, also from a file read in part: the derived values and the size
    // estimate follow it, as after a whole file (else an RVF profile would show the previous
    // format's figures).
    if (result.fieldsSet > 0)
        m_state.onSettingsImported(imported);
    if (result.status == SettingsImport::Status::Complete) {
        showImportStatus(QString());
        return;
    }
    diag(QStringLiteral("Settings file %1 read up to %2").arg(name, result.problem));
    showImportStatus(QStringLiteral("Settings file imported in part: %1; %2 of %3 values set")
                         .arg(result.problem)
                         .arg(result.fieldsSet)
                         .arg(settingsKeys().size()));
}
