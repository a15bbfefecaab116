#pragma once

#include <QAbstractScrollArea>
#include <QScrollArea>

namespace corvane {

// Lets what lies behind a scroll area show through it: the area, its viewport and its content
// paint no background (QScrollArea::setWidget turns the content's on, so call this after it).
inline void makeTransparent(QScrollArea* area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    if (QWidget* content = area->widget())
        content->setAutoFillBackground(false);
}

} // namespace corvane
