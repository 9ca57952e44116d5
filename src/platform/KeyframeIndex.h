#pragma once

#include <QString>

#include <vector>

// The decoding times, in seconds, of the key frames that the container's index lists for the first
// video stream of `path`, in file order. Nothing is decoded: for a short clip, opening a decoder
// costs more than reading the whole index. Empty when the file cannot be read, has no video stream
// or no index.
std::vector<double> indexedKeyframeTimes(const QString &path);
