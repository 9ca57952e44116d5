#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The render log as a list model that follows the controller's log by its changes (cleared, lines
// appended, oldest lines dropped) instead of copying the whole log on every line.
class LogModel : public QAbstractListModel {
  Q_OBJECT

public:
  explicit LogModel(QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

  void reset(const QStringList &lines);
  void append(const QStringList &lines);
  void removeFront(qsizetype count);

  const QStringList &lines() const { return lines_; }

private:
  QStringList lines_;
};
