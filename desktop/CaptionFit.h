#pragma once
// The forms are drawn in pixels for one font. In a wider font their captions would be cut;
// these give every caption the room its text needs (labels size themselves to their text)
// and keep the rest of the form in order.

class QWidget;

namespace desktop {

// Labels grow to their text (a word-wrapped label keeps its width and grows downwards; a
// right-aligned one keeps its right edge), check boxes and radio buttons to the width and
// height of their text. A control that grows over a neighbour it did not cover before
// pushes that neighbour away, right or down, together with the controls aligned with it;
// a panel grows around its controls, and the form around everything that moved. Controls
// never shrink, so a form whose captions fit stays exactly as drawn. A form too narrow for
// its window caption in the title bar (title font, window icon and buttons) grows, its
// controls keeping to its middle.
void fitCaptions(QWidget* form);

} // namespace desktop
