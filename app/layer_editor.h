#pragma once

#include "bevel/frame.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The settings of one layer of a frame: its kind, its widths in pixels or shares of the picture's shorter side, its
// colour, a fill, a caption's template, a bevel's style and light. Every change is at once a changed layer.
class LayerEditor : public QWidget {
    Q_OBJECT

public:
    explicit LayerEditor(QWidget* parent = nullptr);

    void setLayer(const bevel::Layer& layer);
    const bevel::Layer& layer() const { return m_layer; }
    void setColour(QRgb colour);

    // The layer a kind starts as when chosen for a layer of another kind.
    static bevel::Layer startingLayer(bevel::Layer::Kind kind);

    // Whether "Pick from View" waits for a click on the view.
    bool picksColour() const;
    void stopPicking();

signals:
    void changed(const bevel::Layer& layer);
    // "Pick from View" was pressed or released.
    void pickingChanged(bool picking);

private:
    // One of the lengths a layer's kind takes: its value and whether it is a share.
    struct LengthRow {
        QLabel* label;
        QDoubleSpinBox* value;
        QComboBox* unit;
    };
    void showLayer();
    void takeKind();
    void takeValues();
    void chooseColour();
    // A length the layer's kind takes: its label, what it is to a screen reader, and where it is kept.
    struct ShownLength {
        QString label, name;
        bevel::Length* length;
    };
    // The lengths the layer's kind takes, in the rows' order.
    QList<ShownLength> lengths(bevel::Layer& layer) const;

    bevel::Layer m_layer;
    bool m_showing = false;
    QComboBox* m_kind;
    QList<LengthRow> m_lengths;
    QLabel* m_shapeLabel;
    QWidget* m_shape;
    QDoubleSpinBox* m_shapeWidth;
    QDoubleSpinBox* m_shapeHeight;
    QLabel* m_colourLabel;
    QPushButton* m_colour;
    QPushButton* m_pick;
    QLabel* m_fillLabel;
    QComboBox* m_fill;
    QLabel* m_templateLabel;
    QLineEdit* m_template;
    QLabel* m_templateFault;
    QLabel* m_styleLabel;
    QComboBox* m_style;
    QLabel* m_lightLabel;
    QDoubleSpinBox* m_light;
    QCheckBox* m_outside;
};
