#include "ScrollingPopup.h"

#include <QComboBox>
#include <QProxyStyle>
#include <QStyleFactory>

namespace {

class TScrollingPopupStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ComboBox_Popup) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void UseScrollingPopup(QComboBox& combo, int rows) {
    // The proxy wraps a style of its own, so the application's style is left alone; the combo box
    // owns it.
    auto* style = new TScrollingPopupStyle(QStyleFactory::create(combo.style()->name()));
    style->setParent(&combo);
    combo.setStyle(style);
    combo.setMaxVisibleItems(rows);
}
