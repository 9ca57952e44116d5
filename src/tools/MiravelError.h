#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of every error the pipeline raises: its description is the German text the user sees.
class MiravelError : public std::exception {
public:
  virtual QString description() const = 0;
  const char *what() const noexcept override;

private:
  mutable QByteArray whatBuffer_;
};

// An error that is fully described by its German text; the kinds below differ only in where they
// come from.
class DescribedError : public MiravelError {
public:
  explicit DescribedError(QString description) : description_(std::move(description)) {}
  QString description() const override { return description_; }

private:
  QString description_;
};

// A file-system failure: names the path and the reason.
class FileSystemError : public DescribedError {
  using DescribedError::DescribedError;
};
