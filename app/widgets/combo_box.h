#pragma once
// TComboBox: a drop-down list, fixed or editable. OnChange runs when the
// user picks an item or, in an editable list, types; typing leaves the list
// without a selected item (ItemIndex -1) while the typed text stays.
// Setting the item index from code raises no OnChange.

#include <QComboBox>
#include <functional>

class TComboBox : public QComboBox {
  Q_OBJECT
 public:
  TComboBox(QWidget* owner, bool editable);

  int ItemIndex() const { return currentIndex(); }
  // -1 or an index outside the items leaves the list without a selection.
  void SetItemIndex(int index);
  // Shows `text` in an editable list's field with no item selected.
  void SetText(const QString& text);

  std::function<void()> OnChange;
};
