/*
 * Turns the picture types Qt reads and writes into dialog filters, runs the save dialog and keeps
 * its starting folder between runs. Both filter lists look each type up in the MIME database and
 * sort the results by their text, whatever the case. That text is also the key by which
 * askSaveFile() finds the kind, and so the extension, that belongs to the filter chosen.
 */
#include "app/picture_dialogs.h"

#include "core/picture_file.h"
#include "core/picture_formats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString FolderKey = QStringLiteral("dialogs/folder");

bool byFilter(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; }

}

QStringList openFilters()
{
    const QMimeDatabase mimeTypes;
    QStringList kinds, patterns;
    for (const QByteArray& name : readableMimeTypes()) {
        const QMimeType type = mimeTypes.mimeTypeForName(QString::fromLatin1(name));
        // A type the database does not know, or has no patterns for, would give a filter that
        // matches no file.
        if (!type.isValid() || type.globPatterns().isEmpty())
            continue;
        kinds.append(type.filterString());
        patterns.append(type.globPatterns());
    }
    std::sort(kinds.begin(), kinds.end(), byFilter);
    // Types can share an extension, which the joined filter then names once.
    patterns.removeDuplicates();
    const QString all = QCoreApplication::translate("PictureDialogs", "All pictures (%1)").arg(patterns.join(' '));
    return QStringList { all } + kinds + QStringList { QCoreApplication::translate("PictureDialogs", "All files (*)") };
}

QList<SaveKind> saveKinds()
{
    const QMimeDatabase mimeTypes;
    QList<SaveKind> kinds;
    QStringList named;
    for (const auto& [name, format] : writableMimeTypes()) {
        // An alias (image/heic) names the same type as another once more.
        const QMimeType type = mimeTypes.mimeTypeForName(QString::fromLatin1(name));
        // The first format listed for a type is the one kept.
        if (type.isValid() && !type.globPatterns().isEmpty() && !named.contains(type.name())) {
            named.append(type.name());
            kinds.append({ type.filterString(), format, type.preferredSuffix() });
        }
    }
    std::sort(
        kinds.begin(), kinds.end(), [](const SaveKind& a, const SaveKind& b) { return byFilter(a.filter, b.filter); });
    return kinds;
}

SaveChoice askSaveFile(QWidget* parent, const QString& start, const QList<SaveKind>& kinds)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Whatever is not an existing folder counts as a suggested file name, whether or not that file
    // exists.
    const bool suggestsFile = !QFileInfo(start).isDir();
    if (suggestsFile)
        dialog.selectFile(start);
    else
        dialog.setDirectory(start);
    QStringList filters;
    for (const SaveKind& kind : kinds)
        filters.append(kind.filter);
    dialog.setNameFilters(filters);
    const auto takeSuffix = [&](const QString& filter) {
        for (const SaveKind& kind : kinds)
            if (kind.filter == filter)
                dialog.setDefaultSuffix(kind.suffix);
    };
    // The signal tells of filters the user picks; the one set up below gets its suffix from the
    // direct call to takeSuffix.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, takeSuffix);
    const auto selectKind = [&](const QByteArray& format) {
        for (const SaveKind& kind : kinds)
            if (pictureFormat(kind.format).is(format))
                dialog.selectNameFilter(kind.filter);
    };
    // PNG is selected first and stays where no kind matches the extension of the suggested file.
    selectKind("png");
    if (suggestsFile)
        selectKind(QFileInfo(start).suffix().toLower().toLatin1());
    takeSuffix(dialog.selectedNameFilter());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return { dialog.selectedFiles().first(), dialog.selectedNameFilter() };
}

QString dialogFolder()
{
    const QString folder = QSettings().value(FolderKey).toString();
    // A remembered folder may have been removed since.
    if (!folder.isEmpty() && QDir(folder).exists())
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

void rememberDialogFolder(const QString& chosenFile)
{
    QSettings().setValue(FolderKey, QFileInfo(chosenFile).absolutePath());
}
