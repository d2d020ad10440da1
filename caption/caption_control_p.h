#pragma once

// What the banner works with inside, for its tests: not part of the control's interface.

#include "caption/caption_control.h"
#include "caption/icon_image.h"

class CaptionInternals {
public:
    static const QImage& drawingLayer(const Caption& caption) { return caption.m_layer; }
    static IconImage* iconImage(const Caption& caption) { return caption.m_IconIm; }
    static qint16 outlineExtra(const Caption& caption) { return caption.m_OutlineExtra; }
    static qint16 margin(const Caption& caption) { return caption.m_MarginLeft; }
    static double textAreaLeft(const Caption& caption) { return caption.m_TextAreaLeft; }
    static double textAreaTop(const Caption& caption) { return caption.m_TextAreaTop; }
    static double textAreaHeight(const Caption& caption) { return caption.m_TextAreaHeight; }
    static QColor foregroundColour(const Caption& caption) { return caption.m_foreground; }
};
