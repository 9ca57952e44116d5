#pragma once

#include "settings/RenderOptions.h"

#include <QComboBox>
#include <QWidget>

#include <algorithm>

// A titled pop-up menu of texts.
class ChoiceRow : public QWidget {
  Q_OBJECT

public:
  ChoiceRow(const QString &title, const QStringList &choices, QWidget *parent = nullptr);

  QComboBox *comboBox() const { return comboBox_; }
  // Shows the choice at `index` without announcing it.
  void setCurrentIndex(int index);
  // Replaces the choices without announcing anything.
  void setChoices(const QStringList &choices);

signals:
  void choiceEdited(int index);

private:
  QComboBox *comboBox_;
};

// The labels of an enumeration's cases in their declared order.
template <typename Enum> QStringList optionLabels() {
  QStringList labels;
  for (Enum value : allCases<Enum>()) {
    labels.append(rawValue(value));
  }
  return labels;
}

template <typename Enum> int optionIndex(Enum value) {
  const auto cases = allCases<Enum>();
  return static_cast<int>(std::find(cases.begin(), cases.end(), value) - cases.begin());
}

template <typename Enum> Enum optionAt(int index) {
  return allCases<Enum>().at(index);
}
