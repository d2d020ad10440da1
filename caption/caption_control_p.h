/*
 * Lets tests read the banner's private drawing state and run its private painting steps, including
 * a slow vertical paint to set against the usual one, through the friendship Caption grants.
 */
#pragma once

// What the banner works with inside, for its tests: not part of the control's interface.

#include "caption/caption_control.h"
#include "caption/icon_image.h"

#include <cmath>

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

    static void print(Caption& caption, const QString& text, double x, double y) { caption.print(text, x, y); }

    // A vertical caption painted with every step for every letter: what its faster painting must match.
    static void paintVerticalEveryStep(Caption& caption)
    {
        caption.clearSurface();
        if (caption.m_CaptionGradientTyp != 0)
            caption.DrawGradient(caption.m_CaptionGradientchangeColor);
        // The start is read once, before the first letter is painted, from the margin and outline
        // extra that stand on entry.
        double y = caption.m_MarginTop + caption.m_OutlineExtra;
        const qsizetype length = caption.m_Caption.size();
        for (qsizetype i = 0; i < length; ++i) {
            // DisplayType 2 takes the letters from first to last, other values from last to first:
            // "ABC" runs down the banner as A, B, C or as C, B, A.
            const QString letter = caption.m_Caption.at(caption.m_DisplayType == 2 ? i : length - 1 - i);
            // Centred, then cut to whole twips: a width of 1500 and a letter of 135 give 682.5, so
            // 682.
            const double x = std::trunc(caption.scaleWidth() / 2 - caption.textWidthOf(letter) / 2);
            caption.DrawCaptionText(letter, float(x), float(y), Caption::TextRun());
            y += caption.textHeightOf(letter);
        }
    }
};
