#pragma once
// Labels side by side on one row of the same parent, as a caption and its value: each starts
// where the label on its left has room for its text in its own font, and never left of where
// the layout put it. A font wider than the layout's (another family, another locale's choice)
// moves a value right only as far as its caption needs.
class QWidget;

namespace toolkit {

// Places the labels under `form` by the rule above; again after a font changed. The first call
// records the layout's positions, which later calls start from.
void spaceLabelRows(QWidget* form);

}  // namespace toolkit
