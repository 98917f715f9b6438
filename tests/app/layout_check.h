/*
 * Measures a widget tree as it currently stands and reports each breach as a non-fatal gtest
 * failure, so one pass can show several. CheckContainer compares the direct children of a
 * container and calls itself for group boxes, building up the path that names a control in a
 * message. CaptionOf supplies that name when a control has no object name. Geometry must be
 * settled first, so the caller shows the sheet and processes events before checking it.
 */
#pragma once
// Layout properties of a stored form: every control inside its container and
// clear of its siblings, every caption fitting its control.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <string>

// The caption, title, text or shown item of a control.
inline QString CaptionOf(QWidget* widget) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  // For an editable list this is the text of its edit field, which can be set while no item is
  // selected.
  if (auto* list = qobject_cast<QComboBox*>(widget)) return list->currentText();
  return QString();
}

// Every direct child lies inside its container (below a group's title) and
// overlaps no sibling, and every caption fits its control.
inline void CheckContainer(QWidget* container, const std::string& path) {
  QRect inside = container->rect();
  if (auto* group = qobject_cast<QGroupBox*>(container)) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxLabel, group);
    // QRect::bottom() is the last row inside the rectangle: a title in rows 0 to 15 lets children
    // start at row 16.
    inside.setTop(label.bottom() + 1);
    EXPECT_LE(label.right(), group->width()) << path << ": title cut off";
  }
  const QList<QWidget*> children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (qsizetype i = 0; i < children.size(); ++i) {
    QWidget* child = children[i];
    QString shown = child->objectName();
    if (shown.isEmpty())
      shown =
          qobject_cast<QLabel*>(child) ? qobject_cast<QLabel*>(child)->text() : CaptionOf(child);
    const std::string name = path + "/" + shown.toStdString();
    EXPECT_TRUE(inside.contains(child->geometry())) << name << " leaves its container";
    // Starting at i + 1 tests each pair once and never a child against itself.
    for (qsizetype j = i + 1; j < children.size(); ++j)
      EXPECT_FALSE(child->geometry().intersects(children[j]->geometry()))
          << name << " overlaps " << children[j]->objectName().toStdString();
    if (auto* label = qobject_cast<QLabel*>(child)) {
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
          << name << " cut off";
    }
    if (qobject_cast<QCheckBox*>(child) || qobject_cast<QRadioButton*>(child)) {
      EXPECT_LE(child->minimumSizeHint().width(), child->width()) << name << " cut off";
    }
    if (auto* button = qobject_cast<QPushButton*>(child)) {
      EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 12, button->width())
          << name << " cut off";
    }
    if (auto* list = qobject_cast<QComboBox*>(child)) {
      // Measures the unselected items too; an item 60 pixels wide needs a list of at least 90.
      for (int k = 0; k < list->count(); ++k)
        EXPECT_LE(list->fontMetrics().horizontalAdvance(list->itemText(k)) + 30, list->width())
            << name << " item " << list->itemText(k).toStdString() << " cut off";
    }
    if (qobject_cast<QGroupBox*>(child)) CheckContainer(child, name);
  }
}
