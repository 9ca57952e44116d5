/*
 * Holds the log lines and brackets each change with Qt's begin and end calls, which tell attached
 * views what changes.
 */
#include "ui/LogModel.h"

#include <algorithm>

LogModel::LogModel(QObject *parent) : QAbstractListModel(parent) {}

int LogModel::rowCount(const QModelIndex &parent) const {
  // A flat list: rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant LogModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= lines_.size()) {
    return {};
  }
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    return lines_.at(index.row());
  }
  return {};
}

void LogModel::reset(const QStringList &lines) {
  beginResetModel();
  lines_ = lines;
  endResetModel();
}

void LogModel::append(const QStringList &lines) {
  if (lines.isEmpty()) {
    return;
  }
  const int first = static_cast<int>(lines_.size());
  // The last row is inclusive: 3 lines added to 10 give rows 10 to 12.
  beginInsertRows({}, first, first + static_cast<int>(lines.size()) - 1);
  lines_.append(lines);
  endInsertRows();
}

void LogModel::removeFront(qsizetype count) {
  // A count above the number of lines removes them all.
  count = std::min(count, lines_.size());
  if (count <= 0) {
    return;
  }
  beginRemoveRows({}, 0, static_cast<int>(count) - 1);
  lines_.remove(0, count);
  endRemoveRows();
}
