#pragma once

#include "bevel/frame.h"
#include "bevel/recipe.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Named recipes, a file NAME.frame each: the user's in their config folder (~/.config/border3d/presets), then those
// installed with the tool (share/border3d/presets under its prefix; in a build folder, presets/ beside the tool). A
// user's preset shadows an installed one of the same name.
struct Preset {
    QString name;
    QString path;
};

// Whether `name` may name a preset: letters, digits, - and _, so that it names a file in the folders and nothing
// else.
bool isPresetName(const QString& name);

// The folders looked in, the user's first; the user's may be missing.
QStringList presetFolders();

// The user's folder, where the window keeps a frame as a preset; empty without a home to hold it.
QString userPresetFolder();

// The file of the preset `name`, none when no folder holds one or `name` is no preset's name.
std::optional<QString> presetFile(const QString& name);

// Every preset, by name.
QList<Preset> presets();

// The frame the preset file at `path` holds, its logos' relative paths taken from its folder. Throws CommandError
// naming the file, and the line and column of a fault in the recipe, and what `named` throws.
bevel::Frame readPreset(const QString& path, const bevel::NamedColour& named);
