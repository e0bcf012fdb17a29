#pragma once

#include <QComboBox>
#include <QList>
#include <QStringList>

class QStandardItemModel;

// A drop-down whose list shows a check box in front of every item; clicking an item (or Space on
// it) turns its mark over and leaves the list open; Enter closes it. Each item has a flag of its
// own, so any number of items can be marked. The closed field shows the texts of the marked items
// joined by ", ".
class TCheckComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TCheckComboBox(QWidget* parent = nullptr);

    // Replaces the items, each marked as given.
    void SetItems(const QStringList& items, bool checked = false);

    // One flag per item, in the order of SetItems.
    QList<bool> Checked() const;
    bool IsChecked(int index) const;
    // Marks or clears one item; an index outside the list is ignored.
    void SetChecked(int index, bool checked);
    // Marks or clears every item.
    void SetAllChecked(bool checked);

    // What the closed field shows.
    QString Text() const;

    void showPopup() override;

signals:
    // A mark changed, by the user or by a call.
    void CheckedChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Toggle(int index);
    void MarksChanged();

    static constexpr int ListRows = 12;

    QStandardItemModel* m_model = nullptr;
    bool m_filling = false;
    int m_pressedRow = -1;
};
