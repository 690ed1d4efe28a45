#pragma once
// Captions that do not fit their widgets, found the way a person sees them:
// the text of every label, button and column header of a window, measured
// in the widget's own font, against the room its widget gives the text. A
// label that a later sibling lies over, a column header that runs past its
// view's edge, and a pair of arrow buttons drawn wider than high, are faults
// too.
#include <QWidget>
#include <string>
#include <vector>

namespace qttest {

// One line per fault: the widget's object name (or class), its caption, and
// the pixels the caption needs against those it has.
std::vector<std::string> CaptionFaults(const QWidget& window);

}  // namespace qttest
