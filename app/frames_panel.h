#pragma once

#include "app/framed_photo.h"
#include "bevel/frame.h"

#include <QWidget>

#include <functional>

class LayerEditor;
class PictureView;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// Beside the large view: the presets as pictures of the photo, the layers of the frame being made, each editable,
// keeping it as a preset of the user's, and Save. `view` shows the photo so framed and gives the colour picker its
// colours.
class FramesPanel : public QWidget {
    Q_OBJECT

public:
    using Question = std::function<bool(const QString& question)>;
    using Reporter = std::function<void(const QString& message)>;

    FramesPanel(PictureView* view, QWidget* parent = nullptr);
    void setDialogs(Question ask, Reporter report);

    // The photo the presets' pictures show and the frame is drawn over; the same photo again changes nothing.
    void setPhoto(const QImage& photo, const PhotoSource& source);
    const FramedPhoto& photo() const { return m_photo; }
    const bevel::Frame& frame() const { return m_frame; }
    // The preset the frame was chosen as, empty once it was changed.
    QString chosenPreset() const { return m_edited ? QString() : m_chosen; }
    void setFrame(const bevel::Frame& frame);

    // What the view shows: the photo framed, made smaller to the view's size while the view fits its picture.
    // Throws CommandError.
    QImage preview() const;

signals:
    // The frame changed, or the view needs the preview at another size.
    void frameChanged();
    void previewOutdated();
    void saveClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void listPresets();
    void choosePreset(QListWidgetItem* item);
    // Shows `frame`, chosen as `preset` (empty: as none).
    void takeFrame(const bevel::Frame& frame, const QString& preset);
    void listLayers(int current);
    void showLayer(int row);
    void takeLayer(const bevel::Layer& layer);
    void addLayer();
    void removeLayer();
    void moveLayer(int by);
    void keepPreset();
    void takePickedColour(const QPoint& at);

    PictureView* m_view;
    // Known apart from the view, whose events come to the filter while it is being destroyed too.
    QWidget* m_viewport;
    FramedPhoto m_photo;
    bevel::Frame m_frame;
    Question m_ask;
    Reporter m_report;
    // Whether the last preview fitted the view: a zoom of its own takes the photo at its own size.
    mutable bool m_previewFits = true;
    // Whether the frame was changed since a preset was chosen: choosing that preset again then takes it back.
    bool m_edited = false;
    QString m_chosen;

    QListWidget* m_presets;
    QListWidget* m_layers;
    QPushButton* m_add;
    QPushButton* m_remove;
    QPushButton* m_up;
    QPushButton* m_down;
    LayerEditor* m_editor;
    QLineEdit* m_presetName;
    QPushButton* m_keep;
    QPushButton* m_save;
};
