/*
 * Keeps undo and redo as two stacks of picture pairs; each step moves one pair across, and the
 * current pair takes its place on the other stack.
 */
#include "app/picture_history.h"

#include <QSet>

void PictureHistory::record(const BoxPictures& before, const BoxPictures& now)
{
    // The comparison leaves out the source, so a change of source alone makes no step.
    if (before == now)
        return;
    m_forward.clear();
    m_back.append(before);
    // If even the newest step is too large, no step back remains.
    while (!m_back.isEmpty() && bytes(now) > m_mostBytes)
        m_back.removeFirst();
}

BoxPictures PictureHistory::undo(const BoxPictures& now)
{
    // Callers check canUndo() first, as takeLast() needs a non-empty list; redo() likewise needs
    // canRedo().
    m_forward.append(now);
    return m_back.takeLast();
}

BoxPictures PictureHistory::redo(const BoxPictures& now)
{
    m_back.append(now);
    return m_forward.takeLast();
}

qint64 PictureHistory::bytes(const BoxPictures& now) const
{
    // Copies that still share their pixels have the same cacheKey, so starting with the box's own
    // pictures leaves them out of the total.
    QSet<qint64> counted { now.background.cacheKey(), now.layer.cacheKey() };
    qint64 total = 0;
    for (const QList<BoxPictures>* steps : { &m_back, &m_forward })
        for (const BoxPictures& step : *steps)
            for (const QImage* picture : { &step.background, &step.layer })
                if (!counted.contains(picture->cacheKey())) {
                    counted.insert(picture->cacheKey());
                    total += picture->sizeInBytes();
                }
    return total;
}
