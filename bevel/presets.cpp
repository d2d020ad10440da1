/*
 * Finds frame recipes by name in a short list of folders and turns a recipe file into a frame.
 * Lookup by name and the full listing walk the same folder list in the same order, and in both the
 * first folder holding a name wins, so they agree on which file a name means. Reading takes a path
 * rather than a name, so it also works on a file outside those folders.
 */
#include "bevel/presets.h"

#include "core/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

// A recipe takes a few lines; a larger file is no preset.
constexpr qint64 MostPresetBytes = 64 * 1024;

const QString Extension = QStringLiteral(".frame");

// The installed presets, relative to the tool, or beside the tool where it is built; never a folder from the
// environment, as the user's own folder is already the place for presets of one's own.
QString shippedFolder()
{
    const QDir programs(QCoreApplication::applicationDirPath());
    const QString installed = QDir::cleanPath(programs.filePath(QStringLiteral(BORDER3D_PRESETS_FROM_PROGRAM)));
    const QString beside = programs.filePath(QStringLiteral("presets"));
    // With neither folder there, the installed path is still returned, so callers must cope with a
    // folder that does not exist.
    return QFileInfo(installed).isDir() || !QFileInfo(beside).isDir() ? installed : beside;
}

}

QString userPresetFolder()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Without the empty check the result would be /border3d/presets, at the root of the file
    // system.
    return config.isEmpty() ? QString() : config + QStringLiteral("/border3d/presets");
}

bool isPresetName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return plain.match(name).hasMatch();
}

QStringList presetFolders()
{
    QStringList folders { shippedFolder() };
    if (const QString user = userPresetFolder(); !user.isEmpty())
        folders.prepend(user);
    return folders;
}

std::optional<QString> presetFile(const QString& name)
{
    if (!isPresetName(name))
        return std::nullopt;
    for (const QString& folder : presetFolders()) {
        const QString path = folder + '/' + name + Extension;
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

QList<Preset> presets()
{
    QList<Preset> found;
    for (const QString& folder : presetFolders()) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList({ QStringLiteral("*") + Extension }, QDir::Files, QDir::Name)) {
            // mat.frame loses its last six characters and becomes mat.
            const QString name = file.chopped(Extension.size());
            if (isPresetName(name) && std::none_of(found.cbegin(), found.cend(), [&](const Preset& preset) {
                    return preset.name == name;
                }))
                found.append({ name, dir.filePath(file) });
        }
    }
    // Each folder came sorted, but the two lists joined are not. The order is by character code,
    // so Zinc comes before amber.
    std::sort(found.begin(), found.end(), [](const Preset& a, const Preset& b) { return a.name < b.name; });
    return found;
}

bevel::Frame readPreset(const QString& path, const bevel::NamedColour& named)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CommandError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // One byte past the limit is enough to tell a file too large without loading it whole: 65536
    // bytes pass, 65537 do not.
    const QByteArray bytes = file.read(MostPresetBytes + 1);
    if (bytes.size() > MostPresetBytes)
        throw CommandError(QStringLiteral("%1 is larger than %2 KB: a preset holds a recipe of a few lines.")
                               .arg(path, QString::number(MostPresetBytes / 1024)));
    // A read that fails midway returns what it got so far, which must not be parsed as a whole
    // recipe.
    if (file.error() != QFileDevice::NoError)
        throw CommandError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    bevel::RecipeError error;
    const std::optional<bevel::Frame> frame = bevel::readRecipe(QString::fromUtf8(bytes), error, named);
    if (!frame)
        throw CommandError(QStringLiteral("%1:%2:%3: %4")
                               .arg(path, QString::number(error.line), QString::number(error.column), error.message));
    // A logo the preset names by a relative path lies beside it, wherever the tool runs.
    bevel::Frame read = *frame;
    // For /p/mat.frame, logo.png becomes /p/logo.png; an absolute path stays as it is.
    for (bevel::Layer& layer : read.layers)
        if (layer.kind == bevel::Layer::Kind::Logo && QFileInfo(layer.logo.file).isRelative())
            layer.logo.file = QFileInfo(path).dir().filePath(layer.logo.file);
    return read;
}
