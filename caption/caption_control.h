#pragma once

#include "caption/theme_colour.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

class IconImage;
class ScreenLayer;
class PropertyBag;

// A title banner: its caption in an "in" colour with an optional outline and shadow, horizontal or one character
// per line, over a flat, see-through or gradient background, inside one of eight borders, with an optional icon.
// Lengths are twips (15 to a pixel at 96 dpi); colours are colour values (see theme_colour.h). Every property write
// stores the value, marks its key and then sizes and repaints in its fixed order, even when the value is unchanged.
//
// Made bare, a banner is not yet initialised: its stored properties are zero, False, empty or absent, its back
// colour the button face, until the host runs UserControl_InitProperties (a new instance) or
// UserControl_ReadProperties (one made from a stored set) once.
//
// Through the property system (setProperty, a form loaded by QUiLoader, a property editor) a write that refuses its
// value warns and keeps the old one, as Qt's own widgets do. A direct C++ call of the setter throws instead, and so
// does the code uic writes for a form, which calls the setters.
class Caption : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Con_LinkKey READ conLinkKey WRITE setConLinkKey)
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(qint32 Borders READ borders WRITE setBorders)
    Q_PROPERTY(bool Transparent READ transparent WRITE setTransparent)
    Q_PROPERTY(qint32 hWnd READ hWnd DESIGNABLE false STORED false)
    Q_PROPERTY(bool AutoSize READ autoSize WRITE setAutoSize)
    Q_PROPERTY(QFont Font READ captionFont WRITE setCaptionFont)
    Q_PROPERTY(qint32 CaptionINColor READ captionINColor WRITE setCaptionINColor)
    Q_PROPERTY(qint32 CaptionOUTColor READ captionOUTColor WRITE setCaptionOUTColor)
    Q_PROPERTY(bool CaptionTransparent READ captionTransparent WRITE setCaptionTransparent)
    Q_PROPERTY(bool CaptionOutlined READ captionOutlined WRITE setCaptionOutlined)
    Q_PROPERTY(qint32 BackColor READ backColor WRITE setBackColor)
    Q_PROPERTY(bool DisplayVertikal READ displayVertikal WRITE setDisplayVertikal)
    Q_PROPERTY(qint32 DisplayType READ displayType WRITE setDisplayType)
    Q_PROPERTY(QImage MouseIcon READ mouseIcon WRITE setMouseIcon)
    Q_PROPERTY(qint32 MousePointer READ mousePointer WRITE writeMousePointer)
    Q_PROPERTY(qint32 CaptionGradientStart READ captionGradientStart WRITE setCaptionGradientStart)
    Q_PROPERTY(qint32 CaptionGradientEnds READ captionGradientEnds WRITE setCaptionGradientEnds)
    Q_PROPERTY(bool CaptionGradientchangeColor READ captionGradientchangeColor WRITE setCaptionGradientchangeColor)
    Q_PROPERTY(qint32 CaptionGradientTyp READ captionGradientTyp WRITE setCaptionGradientTyp)
    Q_PROPERTY(bool Enabled READ captionEnabled WRITE setCaptionEnabled)
    Q_PROPERTY(qint32 CaptionAligmend READ captionAligmend WRITE setCaptionAligmend)
    Q_PROPERTY(bool CaptionShadowed READ captionShadowed WRITE setCaptionShadowed)
    Q_PROPERTY(QImage CaptionPicture READ captionPicture WRITE setCaptionPicture)

public:
    explicit Caption(QWidget* parent = nullptr);

    QString conLinkKey() const { return m_Con_LinkKey; }
    void setConLinkKey(const QString& NewValue) { m_Con_LinkKey = NewValue; }
    QString caption() const { return m_Caption; }
    void setCaption(const QString& New_Caption);
    qint32 borders() const { return m_Borders; }
    void setBorders(qint32 New_Borders);
    bool transparent() const { return m_Transparent; }
    void setTransparent(bool New_Transparent);
    // The banner's native window, 0 while it has none (a child widget that was never made native). Reading it,
    // as a property editor does, never makes one, which would change how the banner and its host are drawn; a caller
    // that needs a native window asks winId().
    qint32 hWnd() const { return qint32(internalWinId()); }
    bool autoSize() const { return m_AutoSize; }
    void setAutoSize(bool New_AutoSize);
    QFont captionFont() const { return font(); }
    void setCaptionFont(const QFont& New_Font);
    qint32 captionINColor() const { return m_CaptionINColor; }
    void setCaptionINColor(qint32 New_CaptionINColor);
    qint32 captionOUTColor() const { return m_CaptionOUTColor; }
    void setCaptionOUTColor(qint32 New_CaptionOUTColor);
    bool captionTransparent() const { return m_CaptionTransparent; }
    void setCaptionTransparent(bool New_CaptionTransparent);
    bool captionOutlined() const { return m_CaptionOutlined; }
    void setCaptionOutlined(bool New_CaptionOutlined);
    qint32 backColor() const { return m_BackColor; }
    void setBackColor(qint32 New_BackColor);
    bool displayVertikal() const { return m_DisplayVertikal; }
    void setDisplayVertikal(bool New_DisplayVertikal);
    qint32 displayType() const { return m_DisplayType; }
    void setDisplayType(qint32 New_DisplayType);
    QImage mouseIcon() const { return m_MouseIcon; }
    void setMouseIcon(const QImage& New_MouseIcon);
    qint32 mousePointer() const { return m_MousePointer; }
    // Throws std::overflow_error, changing nothing, for a value outside 16 bits (the property warns instead).
    void setMousePointer(qint32 New_MousePointer);
    qint32 captionGradientStart() const { return m_CaptionGradientStart; }
    void setCaptionGradientStart(qint32 New_CaptionGradientStart);
    qint32 captionGradientEnds() const { return m_CaptionGradientEnds; }
    void setCaptionGradientEnds(qint32 New_CaptionGradientEnds);
    bool captionGradientchangeColor() const { return m_CaptionGradientchangeColor; }
    void setCaptionGradientchangeColor(bool New_CaptionGradientchangeColor);
    qint32 captionGradientTyp() const { return m_CaptionGradientTyp; }
    void setCaptionGradientTyp(qint32 New_CaptionGradientTyp);
    bool captionEnabled() const { return isEnabled(); }
    void setCaptionEnabled(bool New_Enabled);
    qint32 captionAligmend() const { return m_CaptionAligmend; }
    void setCaptionAligmend(qint32 New_CaptionAligmend);
    bool captionShadowed() const { return m_CaptionShadowed; }
    void setCaptionShadowed(bool New_CaptionShadowed);
    QImage captionPicture() const;
    void setCaptionPicture(const QImage& New_CaptionPicture);

    Q_INVOKABLE float TextHeight(const QString& Str) const;
    Q_INVOKABLE float TextWidth(const QString& Str) const;
    Q_INVOKABLE void Refresh();

    // The persistence handlers: a new instance, one made from a stored set (throws PropertyBagError at the first
    // value it cannot convert), and saving into a set.
    void UserControl_InitProperties();
    void UserControl_ReadProperties(const PropertyBag& PropBag);
    void UserControl_WriteProperties(PropertyBag& PropBag) const;

signals:
    // The stored property under `key` has changed: the host's set needs saving.
    void propertyChanged(const QString& key);
    void MouseDown(qint16 Button, qint16 Shift, float X, float Y);
    void MouseMove(qint16 Button, qint16 Shift, float X, float Y);
    void MouseUp(qint16 Button, qint16 Shift, float X, float Y);
    void Click();
    void DblClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class CaptionInternals;
    // One key of the stored property set; the table of them drives the persistence handlers.
    struct StoredKey;
    std::vector<StoredKey> storedKeys() const;

    void PropertyChanged(const QString& key) { emit propertyChanged(key); }
    void MeasureVerticalText();
    // Sizes the banner to its text when AutoSize is set, at most MaxAutoSize pixels a side.
    void AdjustSize();
    static constexpr int MaxAutoSize = 8192;
    void UserControl_Resize();
    void DrawCaption();
    // A vertical caption is painted a letter at a time, each letter one run of DrawCaptionText; a run may leave out
    // the steps whose effect a later run overwrites (see DrawCaption).
    struct TextRun {
        bool bordersBefore = true;
        bool bordersAfter = true;
        bool mask = true;
    };
    void DrawCaptionText(const QString& text, float x, float y, const TextRun& run);
    TextRun letterRun(qsizetype letter, qsizetype letters) const;
    void DrawGradient(const bool& swap);
    void DrawBorders();

    // The drawing surface, in twips.
    double twipsPerPixel() const;
    double scaleWidth() const;
    double scaleHeight() const;
    double textWidthOf(const QString& text) const;
    double textHeightOf(const QString& text) const;
    void clearSurface();
    void print(const QString& text, double x, double y);
    void line(double x1, double y1, double x2, double y2, qint32 colour);
    int toPixels(double twips) const;
    void applyMousePointer();
    // MousePointer's write through the property system: a value setMousePointer refuses is warned about instead.
    void writeMousePointer(qint32 New_MousePointer);
    QFont ambientFont() const;
    // Raises `signal` with the position turned into the control's twips; `origin` is where the receiving widget
    // stands in the control, in pixels.
    void forwardMouse(QMouseEvent* event, QPoint origin, void (Caption::*signal)(qint16, qint16, float, float));

    IconImage* m_IconIm;
    QImage m_layer;
    // The same drawing, for a screen of more pixels than the layer's.
    std::shared_ptr<ScreenLayer> m_screen;
    QColor m_foreground;

    QString m_Con_LinkKey;
    QString m_Caption;
    qint32 m_Borders = 0;
    bool m_Transparent = false;
    bool m_AutoSize = false;
    qint32 m_CaptionINColor = 0;
    qint32 m_CaptionOUTColor = 0;
    bool m_CaptionTransparent = false;
    bool m_CaptionOutlined = false;
    qint32 m_BackColor = ThemeColour::ButtonFace;
    bool m_DisplayVertikal = false;
    qint32 m_DisplayType = 0;
    QImage m_MouseIcon;
    qint16 m_MousePointer = 0;
    qint32 m_CaptionGradientStart = 0;
    qint32 m_CaptionGradientEnds = 0;
    bool m_CaptionGradientchangeColor = false;
    qint32 m_CaptionGradientTyp = 0;
    qint32 m_CaptionAligmend = 0;
    bool m_CaptionShadowed = false;

    // Empty until the first border drawing or repaint, which counts as 0.
    qint16 m_MarginLeft = 0, m_MarginTop = 0, m_MarginRight = 0, m_MarginBottom = 0;
    double m_TextAreaLeft = 0, m_TextAreaTop = 0, m_TextAreaWidth = 0, m_TextAreaHeight = 0;
    bool m_InAutoSize = false;
    qint16 m_OutlineExtra = 0;
    double m_VerticalTextWidth = 0, m_VerticalTextHeight = 0;
};
