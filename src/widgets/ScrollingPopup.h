#pragma once

class QComboBox;

// Makes the combo box's list a scrolling list of at most `rows` rows below (or above) the field,
// whatever the style: some styles otherwise show every item at once around the current one, which
// runs off the screen for long lists.
void UseScrollingPopup(QComboBox& combo, int rows);
