/*
 * Lets the user edit one layer through a form and keeps the layer and the boxes in step both ways.
 * showLayer() writes the stored layer into the boxes and hides the rows its kind has no use for;
 * takeKind() and takeValues() read the boxes back into the layer and emit changed(). Setting a box
 * from code fires the same signals as a user's edit, so showLayer() raises m_showing and both
 * takers return at once while it is up. Combo boxes are tied to the values they stand for by
 * position, so lists and texts have to keep the same order.
 */
#include "app/layer_editor.h"

#include "bevel/caption_text.h"
#include "bevel/qt_colours.h"
#include "bevel/recipe.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using bevel::Layer;
using bevel::Length;

namespace {

// A kind's position here is also its index in the kind box and in startingLayer()'s recipes: Mat
// is 1 in all three. A new kind needs its text and its recipe at the same position.
const QList<Layer::Kind> Kinds { Layer::Kind::Bevel, Layer::Kind::Mat, Layer::Kind::Line, Layer::Kind::Pad,
    Layer::Kind::Round, Layer::Kind::Shadow, Layer::Kind::Caption };
// Parallel to the texts added to m_fill: index 3 is Blur and reads "Blurred picture". showLayer()
// looks the index up from the kind, takeValues() the kind from the index.
const QList<bevel::Fill::Kind> Fills { bevel::Fill::Kind::Colour, bevel::Fill::Kind::Average,
    bevel::Fill::Kind::AverageEdge, bevel::Fill::Kind::Blur, bevel::Fill::Kind::Edge };

template <typename Widget>
void named(Widget* widget, const char* objectName, const QString& name, const QString& description)
{
    widget->setObjectName(QLatin1String(objectName));
    widget->setAccessibleName(name);
    widget->setAccessibleDescription(description);
}

// The range starts at 0; showLayer() lowers the minimum for the one kind whose lengths may be
// negative. Qt's default of two decimals holds until a caller changes it.
QDoubleSpinBox* spinBox(QWidget* parent, const char* name, double most, const QString& accessible)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(0, most);
    box->setAccessibleName(accessible);
    return box;
}

}

// Members are initialised in the order the header declares them, not the order written here.
// m_shape has to stay declared before the two shape boxes, which take it as their parent.
LayerEditor::LayerEditor(QWidget* parent)
    : QWidget(parent)
    , m_kind(new QComboBox(this))
    , m_shapeLabel(new QLabel(tr("Shape"), this))
    , m_shape(new QWidget(this))
    , m_shapeWidth(spinBox(m_shape, "padWidth", 1000, tr("Shape's width")))
    , m_shapeHeight(spinBox(m_shape, "padHeight", 1000, tr("Shape's height")))
    , m_colourLabel(new QLabel(tr("Colour"), this))
    , m_colour(new QPushButton(this))
    , m_pick(new QPushButton(tr("Pick from View"), this))
    , m_fillLabel(new QLabel(tr("Fill"), this))
    , m_fill(new QComboBox(this))
    , m_templateLabel(new QLabel(tr("Text"), this))
    , m_template(new QLineEdit(this))
    , m_templateFault(new QLabel(this))
    , m_styleLabel(new QLabel(tr("Style"), this))
    , m_style(new QComboBox(this))
    , m_lightLabel(new QLabel(tr("Light"), this))
    , m_light(spinBox(this, "bevelLight", 255, QString()))
    , m_outside(new QCheckBox(tr("Outside, over a margin"), this))
{
    named(m_kind, "layerKind", tr("Layer's kind"),
        tr("What the layer draws: a bevel, a mat, a line, a pad to a shape, round corners, a shadow or a caption"));
    m_kind->addItems(
        { tr("Bevel"), tr("Mat"), tr("Line"), tr("Pad"), tr("Round corners"), tr("Shadow"), tr("Caption") });
    auto* form = new QGridLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    // A label and its control across the two columns beside it.
    int rows = 0;
    // `rows` is held by reference, so rows added here and rows laid by hand below share one
    // counter. It moves on only with the control, after the label has used the same row.
    const auto addRow = [form, &rows](QWidget* label, QWidget* control) {
        form->addWidget(label, rows, 0);
        form->addWidget(control, rows++, 1, 1, 2);
    };
    addRow(new QLabel(tr("Kind"), this), m_kind);
    // Four rows, because a mat or a line has four widths, the most a kind takes. The other kinds
    // use the first rows and showLayer() hides the rest.
    for (int row = 0; row < 4; ++row) {
        LengthRow length { new QLabel(this), spinBox(this, "", 100000, QString()), new QComboBox(this) };
        length.value->setObjectName(QStringLiteral("layerLength%1").arg(row));
        length.unit->setObjectName(QStringLiteral("layerUnit%1").arg(row));
        length.unit->addItems({ tr("px"), tr("%") });
        form->addWidget(length.label, rows, 0);
        form->addWidget(length.value, rows, 1);
        form->addWidget(length.unit, rows++, 2);
        connect(length.value, &QDoubleSpinBox::valueChanged, this, &LayerEditor::takeValues);
        // Captures the value box itself, since `length` is gone after this pass of the loop.
        // Pixels are whole and percent has two decimals; the number is kept, not converted, and
        // rounded to the new decimals: 2.75 % switched to px becomes 3 px.
        connect(length.unit, &QComboBox::currentIndexChanged, this, [this, value = length.value](int unit) {
            value->setDecimals(unit == 1 ? 2 : 0);
            takeValues();
        });
        m_lengths.append(length);
    }
    m_shapeWidth->setAccessibleDescription(tr("The shape the pad grows the picture to: its width to its height"));
    m_shapeHeight->setAccessibleDescription(m_shapeWidth->accessibleDescription());
    auto* shape = new QHBoxLayout(m_shape);
    shape->setContentsMargins(0, 0, 0, 0);
    shape->addWidget(m_shapeWidth);
    shape->addWidget(new QLabel(QStringLiteral(":"), m_shape));
    shape->addWidget(m_shapeHeight);
    addRow(m_shapeLabel, m_shape);

    named(m_colour, "layerColour", tr("Layer's colour"), tr("Opens a colour chooser for the layer's colour"));
    named(m_pick, "pickColour", tr("Pick the layer's colour from the view"),
        tr("The next click on the large view takes the colour under it"));
    // The button's being down is the whole state of picking: picksColour() reads it, stopPicking()
    // releases it, and its toggled() is passed on as pickingChanged().
    m_pick->setCheckable(true);
    form->addWidget(m_colourLabel, rows, 0);
    form->addWidget(m_colour, rows, 1);
    form->addWidget(m_pick, rows++, 2);
    named(m_fill, "layerFill", tr("Layer's fill"),
        tr("What fills the mat or pad: its colour, or what is taken from the picture"));
    m_fill->addItems({ tr("Colour"), tr("Average"), tr("Average of each edge"), tr("Blurred picture"), tr("Edge") });
    addRow(m_fillLabel, m_fill);
    named(m_template, "captionTemplate", tr("Caption's text"),
        tr("The caption's template: text and the photo's fields in braces, such as {Make} {Model}"));
    addRow(m_templateLabel, m_template);
    named(m_templateFault, "templateFault", tr("Why the caption's text is refused"),
        tr("The fault in the caption's template; the caption keeps the text it had before"));
    m_templateFault->setWordWrap(true);
    form->addWidget(m_templateFault, rows++, 1, 1, 2);
    named(m_style, "bevelStyle", tr("Bevel's style"), tr("Whether the bevel is raised (out) or sunken (in)"));
    m_style->addItems({ tr("Out"), tr("In") });
    addRow(m_styleLabel, m_style);
    named(m_light, "bevelLight", tr("Bevel's light"),
        tr("How far the bevel's bands are blended towards white and black, 0 to 255"));
    addRow(m_lightLabel, m_light);
    named(m_outside, "bevelOutside", tr("Bevel outside"),
        tr("Grows the picture by a margin of the layer's colour that the bevel covers"));
    form->addWidget(m_outside, rows, 1, 1, 2);

    // Connected only now that the boxes have their entries: addItems() moves an empty combo box
    // from index -1 to 0, which would arrive as a choice of the user's.
    connect(m_kind, &QComboBox::currentIndexChanged, this, &LayerEditor::takeKind);
    for (QDoubleSpinBox* box : { m_shapeWidth, m_shapeHeight, m_light })
        connect(box, &QDoubleSpinBox::valueChanged, this, &LayerEditor::takeValues);
    for (QComboBox* box : { m_fill, m_style })
        connect(box, &QComboBox::currentIndexChanged, this, &LayerEditor::takeValues);
    connect(m_template, &QLineEdit::textChanged, this, &LayerEditor::takeValues);
    // Outside, a bevel lays a margin of its colour.
    connect(m_outside, &QCheckBox::toggled, this, [this] {
        // The values are taken first, so that m_layer.outside is already the new one when
        // showLayer() decides whether the colour row is seen.
        takeValues();
        showLayer();
    });
    connect(m_colour, &QPushButton::clicked, this, &LayerEditor::chooseColour);
    connect(m_pick, &QPushButton::toggled, this, &LayerEditor::pickingChanged);
    showLayer();
}

// Picks a recipe by the kind's index in Kinds, so Round, at 4, starts as "round 3%". The result is
// used straight away, so each text here must parse to at least one layer.
Layer LayerEditor::startingLayer(Layer::Kind kind)
{
    static const QString recipes[] = { QStringLiteral("bevel 1% out light 50"), QStringLiteral("mat 5% #ffffff"),
        QStringLiteral("line 2 #303030"), QStringLiteral("pad 1:1 #ffffff"), QStringLiteral("round 3%"),
        QStringLiteral("shadow 1% 1.5% 3% 55% #000000"), QStringLiteral("caption \"{FileName}\" south 3% #404040") };
    bevel::RecipeError error;
    return bevel::readRecipe(recipes[Kinds.indexOf(kind)], error, bevel::qtColourByName)->layers.first();
}

// Emits no changed(): the layer comes from the caller. The fault is cleared before showLayer(),
// which shows the fault's label for a caption as long as it has text.
void LayerEditor::setLayer(const Layer& layer)
{
    m_layer = layer;
    // Another layer's template, refused, is gone with it.
    m_templateFault->clear();
    showLayer();
}

// Replaces the alpha along with the colour. showLayer() repaints the swatch but emits nothing, so
// changed() is sent here.
void LayerEditor::setColour(QRgb colour)
{
    m_layer.colour = colour;
    showLayer();
    emit changed(m_layer);
}

bool LayerEditor::picksColour() const { return m_pick->isChecked(); }

// Releasing a pressed button fires toggled(), so pickingChanged(false) follows; if it was not
// pressed, nothing is emitted.
void LayerEditor::stopPicking() { m_pick->setChecked(false); }

// The pointers lead into the layer passed in, so the list is good only while that layer lives. A
// bevel gets an empty list because its size is kept in two fields, which showLayer() and
// takeValues() handle themselves; a pad has a shape instead of lengths.
QList<LayerEditor::ShownLength> LayerEditor::lengths(Layer& layer) const
{
    switch (layer.kind) {
    case Layer::Kind::Mat:
    case Layer::Kind::Line:
        return { { tr("Top"), tr("Layer's width at the top"), &layer.widths[0] },
            { tr("Right"), tr("Layer's width at the right"), &layer.widths[1] },
            { tr("Bottom"), tr("Layer's width at the bottom"), &layer.widths[2] },
            { tr("Left"), tr("Layer's width at the left"), &layer.widths[3] } };
    case Layer::Kind::Round:
        return { { tr("Radius"), tr("Corners' radius"), &layer.radius } };
    case Layer::Kind::Shadow:
        return { { tr("Right"), tr("Shadow's offset to the right"), &layer.shadow.x },
            { tr("Down"), tr("Shadow's offset down"), &layer.shadow.y },
            { tr("Softness"), tr("Shadow's softness"), &layer.shadow.softness } };
    case Layer::Kind::Caption:
        return { { tr("Text size"), tr("Caption's text size"), &layer.caption.size } };
    case Layer::Kind::Bevel:
    case Layer::Kind::Pad:
        break;
    }
    return {};
}

// The boxes show the layer without taking it back as a change.
void LayerEditor::showLayer()
{
    m_showing = true;
    Layer& layer = m_layer;
    const Layer::Kind kind = layer.kind;
    m_kind->setCurrentIndex(int(Kinds.indexOf(kind)));
    // A bevel's size is a length of its own kind: whole pixels or a share.
    Length bevelSize { layer.bevel.sizePercent.value_or(layer.bevel.size), layer.bevel.sizePercent.has_value() };
    QList<ShownLength> shown = lengths(layer);
    // Points at the local bevelSize, which lives only for this call. That is enough for showing;
    // takeValues() writes a bevel's size back by its own path.
    if (kind == Layer::Kind::Bevel)
        shown = { { tr("Size"), tr("Bevel's size"), &bevelSize } };
    for (int row = 0; row < m_lengths.size(); ++row) {
        const LengthRow& length = m_lengths.at(row);
        const bool used = row < shown.size();
        for (QWidget* widget : std::initializer_list<QWidget*> { length.label, length.value, length.unit })
            widget->setVisible(used);
        if (!used)
            continue;
        length.label->setText(shown.at(row).label);
        length.value->setAccessibleName(shown.at(row).name);
        length.value->setAccessibleDescription(tr("In pixels or in percent of the picture's shorter side"));
        length.unit->setAccessibleName(tr("Unit: %1").arg(shown.at(row).name));
        length.unit->setAccessibleDescription(tr("Pixels, or percent of the picture's shorter side"));
        const Length& value = *shown.at(row).length;
        length.unit->setCurrentIndex(value.percent ? 1 : 0);
        // Decimals and minimum have to be set before the value, as the box rounds and clamps what
        // it is given: 1.25 % put into a box without decimals would become 1, and an offset of -8
        // would stop at 0.
        length.value->setDecimals(value.percent ? 2 : 0);
        // Rows 0 and 1 of a shadow are its offsets, where a negative number points left or up. Its
        // softness, in row 2, stays at 0 or above.
        length.value->setMinimum(kind == Layer::Kind::Shadow && row < 2 ? -100000 : 0);
        length.value->setValue(value.value);
    }
    const bool pad = kind == Layer::Kind::Pad;
    m_shapeLabel->setVisible(pad);
    m_shape->setVisible(pad);
    m_shapeWidth->setValue(layer.aspectWidth);
    m_shapeHeight->setValue(layer.aspectHeight);
    // Round corners have no colour to set, and a bevel has one only while it lies outside, for its
    // margin.
    const bool coloured = kind != Layer::Kind::Round && !(kind == Layer::Kind::Bevel && !layer.outside);
    for (QWidget* widget : std::initializer_list<QWidget*> { m_colourLabel, m_colour, m_pick })
        widget->setVisible(coloured);
    const QColor colour = QColor::fromRgba(layer.colour);
    // Alpha is written only when it matters: opaque white reads #ffffff, half transparent white
    // #80ffffff, with the alpha in front.
    m_colour->setText(colour.name(colour.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb));
    QPalette swatch = palette();
    swatch.setColor(QPalette::Button, colour.toRgb());
    // Keeps the colour's name readable on its own swatch: #303030 has a lightness of 48 and gets
    // white text, #ffffff has 255 and gets black.
    swatch.setColor(QPalette::ButtonText, colour.lightness() < 128 ? Qt::white : Qt::black);
    m_colour->setPalette(swatch);
    const bool fills = kind == Layer::Kind::Mat || pad;
    m_fillLabel->setVisible(fills);
    m_fill->setVisible(fills);
    m_fill->setCurrentIndex(int(Fills.indexOf(layer.fill.kind)));
    const bool caption = kind == Layer::Kind::Caption;
    m_templateLabel->setVisible(caption);
    m_template->setVisible(caption);
    // Left alone when the text is the same, because setText() moves the cursor to the end, which
    // would disturb someone typing in the middle.
    if (m_template->text() != layer.caption.text)
        m_template->setText(layer.caption.text);
    m_templateFault->setVisible(caption && !m_templateFault->text().isEmpty());
    const bool bevel = kind == Layer::Kind::Bevel;
    for (QWidget* widget : std::initializer_list<QWidget*> { m_styleLabel, m_style, m_lightLabel, m_light, m_outside })
        widget->setVisible(bevel);
    m_style->setCurrentIndex(layer.bevel.style == bevel::Style::Out ? 0 : 1);
    m_light->setValue(layer.bevel.light);
    // Has to be the last box set. If this changes it, its toggled() handler runs showLayer() once
    // more, and that inner run lowers m_showing at its end; a box set after this line would then
    // be taken back as an edit.
    m_outside->setChecked(layer.outside);
    m_showing = false;
}

void LayerEditor::takeKind()
{
    if (m_showing)
        return;
    const Layer::Kind kind = Kinds.value(m_kind->currentIndex());
    // Widths and colour carry over between a mat and a line; any other kind starts afresh.
    const bool banded = [](Layer::Kind kind) { return kind == Layer::Kind::Mat || kind == Layer::Kind::Line; }(kind);
    if (banded && (m_layer.kind == Layer::Kind::Mat || m_layer.kind == Layer::Kind::Line))
        m_layer.kind = kind;
    else
        m_layer = startingLayer(kind);
    // The fill row is hidden for a line, so a fill carried over from a mat, such as a blur, could
    // be neither seen nor changed.
    if (kind == Layer::Kind::Line)
        m_layer.fill = {};
    showLayer();
    emit changed(m_layer);
}

// Reads hidden boxes too, such as the light of a mat. That works because showLayer() fills them
// from the layer whether they are seen or not, so fields the kind does not use come back as they
// were shown. Length rows are read only as far as the kind uses them.
void LayerEditor::takeValues()
{
    if (m_showing)
        return;
    const auto taken = [this](int row) {
        const LengthRow& length = m_lengths.at(row);
        return Length { length.value->value(), length.unit->currentIndex() == 1 };
    };
    if (m_layer.kind == Layer::Kind::Bevel) {
        const Length size = taken(0);
        // Exactly one of the two fields carries the size: 1.5 % gives sizePercent 1.5 and size 0,
        // while 10 px gives no sizePercent and size 10.
        m_layer.bevel.sizePercent = size.percent ? std::optional<double>(size.value) : std::nullopt;
        m_layer.bevel.size = size.percent ? 0 : qint32(size.value);
    }
    // The pointers lead into m_layer, so the loop writes its fields directly. For a bevel or a pad
    // the list is empty and nothing is written.
    const QList<ShownLength> shown = lengths(m_layer);
    for (int row = 0; row < shown.size(); ++row)
        *shown.at(row).length = taken(row);
    // The boxes go down to 0, which makes no shape, so the least taken is 0.01, the smallest step
    // of a box with two decimals: 0 : 3 is taken as 0.01 : 3.
    m_layer.aspectWidth = std::max(0.01, m_shapeWidth->value());
    m_layer.aspectHeight = std::max(0.01, m_shapeHeight->value());
    m_layer.fill.kind = Fills.value(m_fill->currentIndex());
    // A template that names no field stays in its box, with its fault, until it is one.
    const QString fault = bevel::captionTemplateFault(m_template->text());
    m_templateFault->setText(fault);
    m_templateFault->setVisible(!fault.isEmpty() && m_layer.kind == Layer::Kind::Caption);
    if (fault.isEmpty())
        m_layer.caption.text = m_template->text();
    m_layer.bevel.style = m_style->currentIndex() == 0 ? bevel::Style::Out : bevel::Style::In;
    m_layer.bevel.light = m_light->value();
    m_layer.outside = m_outside->isChecked();
    // Sent even when the template was refused; the layer then carries its former text along with
    // the other new values.
    emit changed(m_layer);
}

void LayerEditor::chooseColour()
{
    const QColor chosen = QColorDialog::getColor(
        QColor::fromRgba(m_layer.colour), this, tr("Layer's colour"), QColorDialog::ShowAlphaChannel);
    // A cancelled dialog returns an invalid colour, and the layer stays as it is.
    if (chosen.isValid())
        setColour(chosen.rgba());
}
