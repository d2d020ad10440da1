/*
 * Keeps one frame, m_frame, and lets the user choose it from pictured presets, change it layer by
 * layer and keep it as a preset. Choosing a preset replaces m_frame whole through takeFrame; the
 * editor and the layer buttons change it in place and set m_edited. The layer list mirrors
 * m_frame.layers row for row, so the current row is the index the edits act on. Changes to m_frame
 * end in frameChanged, and preview() draws the result over m_photo, at the view's size or the
 * photo's own. previewOutdated says that the frame is the same but the picture needs drawing at
 * another size.
 */
#include "app/frames_panel.h"

#include "app/layer_editor.h"
#include "app/picture_view.h"
#include "bevel/presets.h"
#include "bevel/qt_colours.h"
#include "bevel/recipe.h"
#include "core/errors.h"
#include "core/file_save.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <new>

namespace {

// A frame takes one to 64 layers, as its recipe does.
constexpr qsizetype MostLayers = 64;

// The item's text is the preset's name; its file's path goes under this role, for choosePreset to
// read it from.
constexpr int PathRole = Qt::UserRole;

// A preset's picture, in the window's pixels; drawn at the screen's.
constexpr QSize PresetPicture(96, 72);

QPushButton* button(
    QWidget* parent, const char* name, const QString& text, const QString& accessible, const QString& description)
{
    auto* widget = new QPushButton(text, parent);
    widget->setObjectName(QLatin1String(name));
    widget->setAccessibleName(accessible);
    widget->setAccessibleDescription(description);
    return widget;
}

// A recipe is written for a whole frame, so the layer is put alone into one to get its words.
QString layerText(const bevel::Layer& layer)
{
    bevel::Frame one;
    one.layers = { layer };
    return bevel::recipeText(one);
}

}

FramesPanel::FramesPanel(PictureView* view, QWidget* parent)
    : QWidget(parent)
    , m_view(view)
    , m_viewport(view->viewport())
    , m_frame(bevel::Frame::bevelled({}))
    , m_presets(new QListWidget)
    , m_layers(new QListWidget)
    , m_editor(new LayerEditor)
    , m_presetName(new QLineEdit)
{
    auto* inside = new QWidget;
    m_add = button(inside, "addLayer", tr("Add"), tr("Add a layer"), tr("Adds a mat after the layer chosen"));
    m_remove = button(inside, "removeLayer", tr("Remove"), tr("Remove the layer"), tr("Removes the layer chosen"));
    m_up = button(inside, "layerUp", tr("Up"), tr("Move the layer inward"),
        tr("Moves the layer chosen one place towards the picture"));
    m_down = button(inside, "layerDown", tr("Down"), tr("Move the layer outward"),
        tr("Moves the layer chosen one place away from the picture"));
    m_keep = button(inside, "keepPreset", tr("Keep as Preset"), tr("Keep the frame as a preset"),
        tr("Writes the frame as a preset of your own, which the batch tool's --preset finds too"));
    // A child of the panel and not of `inside`: it stands below the scroll area and stays in sight
    // however far the column is scrolled.
    m_save = button(this, "saveFramed", tr("Save"), tr("Save the framed photo beside it"),
        tr("Writes the photo with this frame beside it as NAME-border3d, in its own format, keeping its metadata"));

    m_presets->setObjectName(QStringLiteral("presetList"));
    m_presets->setAccessibleName(tr("Frame presets"));
    m_presets->setAccessibleDescription(tr("The presets drawn around the photo; choosing one shows it in the view"));
    m_presets->setViewMode(QListView::IconMode);
    m_presets->setMovement(QListView::Static);
    m_presets->setResizeMode(QListView::Adjust);
    m_presets->setWrapping(true);
    m_presets->setWordWrap(true);
    m_presets->setIconSize(PresetPicture);
    // Room for the picture and a line of caption: with a font 17 pixels high a cell is 108 by 99,
    // and the three rows below ask for 3 * 99 + 8 = 305.
    m_presets->setGridSize(PresetPicture + QSize(12, fontMetrics().height() + 10));
    // The shipped presets in three rows of three, the user's below them.
    m_presets->setMinimumHeight(m_presets->gridSize().height() * 3 + 8);
    m_layers->setObjectName(QStringLiteral("layerList"));
    m_layers->setAccessibleName(tr("Layers of the frame"));
    m_layers->setAccessibleDescription(tr("The frame's layers from the picture outward; choose one to change it"));
    m_layers->setMaximumHeight(fontMetrics().height() * 7);
    m_editor->setObjectName(QStringLiteral("layerEditor"));
    m_presetName->setObjectName(QStringLiteral("presetName"));
    m_presetName->setPlaceholderText(tr("Preset name"));
    m_presetName->setAccessibleName(tr("Name of the preset to keep"));
    m_presetName->setAccessibleDescription(tr("Letters, digits, - and _: the preset's file name"));

    auto* buttons = new QHBoxLayout;
    for (QPushButton* each : { m_add, m_remove, m_up, m_down })
        buttons->addWidget(each);
    auto* keep = new QHBoxLayout;
    keep->addWidget(m_presetName, 1);
    keep->addWidget(m_keep);
    auto* column = new QVBoxLayout(inside);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(tr("Frames")));
    column->addWidget(m_presets);
    column->addWidget(new QLabel(tr("Layers, from the picture outward")));
    column->addWidget(m_layers);
    column->addLayout(buttons);
    column->addWidget(m_editor);
    column->addLayout(keep);
    column->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(inside);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_save);
    // With the horizontal scroll bar off, a narrower panel would cut the column with no way to
    // reach the rest; the vertical bar's width is added because it takes its room from the column.
    setMinimumWidth(inside->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());

    // Chosen by keyboard, a click or a screen reader's toggle, each of which selects it; clicked again after a
    // change, a preset is taken back.
    connect(m_presets, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> chosen = m_presets->selectedItems();
        if (!chosen.isEmpty())
            choosePreset(chosen.first());
    });
    // A click on the preset already selected changes no selection, so the connection above stays
    // silent. When the click did select it, takeFrame has cleared m_edited by now and the preset
    // is not read twice.
    connect(m_presets, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (m_edited)
            choosePreset(item);
    });
    connect(m_layers, &QListWidget::currentRowChanged, this, &FramesPanel::showLayer);
    connect(m_editor, &LayerEditor::changed, this, &FramesPanel::takeLayer);
    connect(m_add, &QPushButton::clicked, this, &FramesPanel::addLayer);
    connect(m_remove, &QPushButton::clicked, this, &FramesPanel::removeLayer);
    // Rows run from the picture outward, so one row less is one place inward.
    connect(m_up, &QPushButton::clicked, this, [this] { moveLayer(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveLayer(1); });
    connect(m_keep, &QPushButton::clicked, this, &FramesPanel::keepPreset);
    connect(m_presetName, &QLineEdit::returnPressed, this, &FramesPanel::keepPreset);
    connect(m_save, &QPushButton::clicked, this, &FramesPanel::saveClicked);
    m_viewport->installEventFilter(this);
    m_view->installEventFilter(this);
    // Only a change between fitting and not fitting needs another picture: zoomed, the preview is
    // at the photo's own size whatever the scale.
    connect(m_view, &PictureView::zoomChanged, this, [this] {
        if (m_view->fits() != m_previewFits)
            emit previewOutdated();
    });
    listLayers(0);
}

// Either may be empty, and each is tested before it is called: without `report` a failure is not
// shown, without `ask` keepPreset replaces a preset unasked.
void FramesPanel::setDialogs(Question ask, Reporter report)
{
    m_ask = std::move(ask);
    m_report = std::move(report);
}

// The same photo set again returns at once, which spares drawing all the presets' pictures anew.
// m_frame stays as it is and no signal is emitted.
void FramesPanel::setPhoto(const QImage& photo, const PhotoSource& source)
{
    if (m_photo.holds(photo, source))
        return;
    m_photo.setPhoto(photo, source);
    listPresets();
}

// The empty name marks a frame that was not chosen as a preset.
void FramesPanel::setFrame(const bevel::Frame& frame) { takeFrame(frame, QString()); }

// The state is complete before frameChanged goes out, since a receiver may ask for preview() at
// once. The innermost layer becomes the current one.
void FramesPanel::takeFrame(const bevel::Frame& frame, const QString& preset)
{
    m_frame = frame;
    m_chosen = preset;
    m_edited = false;
    listLayers(0);
    emit frameChanged();
}

// Remembers in m_previewFits which kind of picture it gave; the zoom and resize handlers compare
// with it. Fitted, the size is in the screen's pixels: a viewport of 800 x 600 at ratio 1.5 allows
// 1200 x 900, so a photo of 6000 x 4000 is framed at 1200 x 800. Throws CommandError as
// FramedPhoto does.
QImage FramesPanel::preview() const
{
    m_previewFits = m_view->fits();
    if (!m_previewFits)
        return m_photo.framed(m_frame);
    return m_photo.framedWithin(m_frame, (QSizeF(m_view->viewport()->size()) * m_view->devicePixelRatioF()).toSize());
}

// Read afresh each time, so that a preset kept or added since shows; one that cannot be read shows its name and why.
void FramesPanel::listPresets()
{
    // Clearing drops the selection and the new items have none; blocked, the rebuild does not
    // reach choosePreset, and m_frame stays.
    const QSignalBlocker quiet(m_presets);
    m_presets->clear();
    const double ratio = devicePixelRatioF();
    for (const Preset& preset : presets()) {
        auto* item = new QListWidgetItem(preset.name, m_presets);
        item->setData(PathRole, preset.path);
        try {
            const bevel::Frame frame = readPreset(preset.path, bevel::qtColourByName);
            const QSize size = (QSizeF(PresetPicture) * ratio).toSize();
            // The frame may grow the canvas beyond the picture's size: the whole is fitted again.
            QImage picture
                = m_photo.framedWithin(frame, size).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // At ratio 2 the picture was fitted into 192 x 144 pixels; marked with the ratio, it
            // still takes 96 x 72 in the list.
            picture.setDevicePixelRatio(ratio);
            item->setIcon(QIcon(QPixmap::fromImage(picture)));
            item->setToolTip(bevel::recipeText(frame));
        } catch (const CommandError& error) {
            item->setToolTip(error.message());
        } catch (const std::bad_alloc&) {
            item->setToolTip(tr("There is not enough memory for that."));
        }
    }
}

void FramesPanel::choosePreset(QListWidgetItem* item)
{
    if (!item)
        return;
    try {
        // The file is read again, not remembered from the listing. When that throws, takeFrame has
        // not been called and the frame in hand stays.
        takeFrame(readPreset(item->data(PathRole).toString(), bevel::qtColourByName), item->text());
        m_presetName->setText(item->text());
    } catch (const CommandError& error) {
        if (m_report)
            m_report(error.message());
    }
}

// Rebuilds the list from m_frame and makes `current` its row, clamped to the rows there are: after
// the last of four layers is removed, row 3 becomes 2. The frame must have at least one layer, or
// the clamp's upper bound falls below its lower.
void FramesPanel::listLayers(int current)
{
    {
        // clear() and setCurrentRow() would each report a row while the list is being rebuilt;
        // showLayer is called once below instead, when list and frame agree again.
        const QSignalBlocker quiet(m_layers);
        m_layers->clear();
        for (const bevel::Layer& layer : std::as_const(m_frame.layers))
            m_layers->addItem(layerText(layer));
        m_layers->setCurrentRow(std::clamp(current, 0, int(m_frame.layers.size()) - 1));
    }
    showLayer(m_layers->currentRow());
}

// Row -1, no current layer, disables the editor. The button states set here are also the guard of
// addLayer, removeLayer and moveLayer, which check neither the row nor the number of layers
// themselves.
void FramesPanel::showLayer(int row)
{
    const bool chosen = row >= 0 && row < m_frame.layers.size();
    m_editor->setEnabled(chosen);
    if (chosen)
        m_editor->setLayer(m_frame.layers.at(row));
    m_add->setEnabled(m_frame.layers.size() < MostLayers);
    m_remove->setEnabled(chosen && m_frame.layers.size() > 1);
    m_up->setEnabled(chosen && row > 0);
    m_down->setEnabled(chosen && row + 1 < m_frame.layers.size());
}

// Only the row's text is replaced: rebuilding the list would load the layer back into the editor
// while the user is working in it.
void FramesPanel::takeLayer(const bevel::Layer& layer)
{
    const int row = m_layers->currentRow();
    if (row < 0 || row >= m_frame.layers.size())
        return;
    m_frame.layers[row] = layer;
    m_layers->item(row)->setText(layerText(layer));
    m_edited = true;
    emit frameChanged();
}

void FramesPanel::addLayer()
{
    // After the current layer, or at 0, next to the picture, when there is none, as currentRow()
    // is then -1.
    const int row = m_layers->currentRow() + 1;
    m_frame.layers.insert(row, LayerEditor::startingLayer(bevel::Layer::Kind::Mat));
    listLayers(row);
    m_edited = true;
    emit frameChanged();
}

void FramesPanel::removeLayer()
{
    const int row = m_layers->currentRow();
    m_frame.layers.removeAt(row);
    // The next layer outward has moved into this row and becomes the current one; listLayers steps
    // back when the outermost was removed.
    listLayers(row);
    m_edited = true;
    emit frameChanged();
}

// `by` is -1 or 1, and row + by must be a row of the list. The choice follows the layer, so that
// pressing again moves the same one further.
void FramesPanel::moveLayer(int by)
{
    const int row = m_layers->currentRow();
    m_frame.layers.move(row, row + by);
    listLayers(row + by);
    m_edited = true;
    emit frameChanged();
}

// Into the folder the batch tool reads the user's presets from, in the recipes' words; a preset of that name is
// replaced only when the user says so.
void FramesPanel::keepPreset()
{
    try {
        const QString name = m_presetName->text().trimmed();
        // Checked before the name becomes part of a path.
        if (!isPresetName(name))
            throw CommandError(tr("\"%1\" cannot name a preset: use letters, digits, - and _.").arg(name));
        const QString folder = userPresetFolder();
        if (folder.isEmpty() || !QDir().mkpath(folder))
            throw CommandError(tr("There is no folder to keep presets in: %1").arg(folder));
        const QString path = folder + '/' + name + QStringLiteral(".frame");
        if (QFileInfo::exists(path) && m_ask
            && !m_ask(tr("The preset %1 already exists.\nDo you want to replace it?").arg(name)))
            return;
        saveFile((bevel::recipeText(m_frame) + '\n').toUtf8(), path);
        listPresets();
        for (QListWidgetItem* item : m_presets->findItems(name, Qt::MatchExactly)) {
            // The frame in hand is what was just written: selecting its item aloud would read it
            // back and move the layer choice to the first.
            const QSignalBlocker quiet(m_presets);
            m_presets->setCurrentItem(item);
        }
    } catch (const CommandError& error) {
        if (m_report)
            m_report(error.message());
    }
}

bool FramesPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A zoomed preview does not depend on the view's size, so only a fitted one is outdated. The
    // event still goes on to the view.
    if (watched == m_view && event->type() == QEvent::Resize && m_previewFits)
        emit previewOutdated();
    if (watched == m_viewport && event->type() == QEvent::MouseButtonPress && m_editor->picksColour()) {
        takePickedColour(static_cast<QMouseEvent*>(event)->position().toPoint());
        // The press that picks a colour is used up here, so the view does not act on it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FramesPanel::takePickedColour(const QPoint& at)
{
    // One press ends the picking, also when it falls outside the picture; the colour then stays as
    // it was.
    m_editor->stopPicking();
    if (const std::optional<QPoint> pixel = m_view->pictureAt(at))
        m_editor->setColour(m_view->picture().pixel(*pixel));
}
