#pragma once

#include "ui/SettingsSection.h"

class PickerRow;
class QPushButton;

enum class ExternalTool { ffmpeg, ffprobe };

// "FFmpeg": optional paths of the two tools; none means they are searched for.
class ToolsSection : public SettingsSection {
  Q_OBJECT

public:
  ToolsSection(SettingsBinding *binding, QWidget *parent = nullptr);

  PickerRow *ffmpegRow() const { return ffmpeg_; }
  PickerRow *ffprobeRow() const { return ffprobe_; }
  QPushButton *automaticSearchButton() const { return automaticSearch_; }

signals:
  void toolRequested(ExternalTool tool);

protected:
  void refresh(const RenderSettings &settings) override;

private:
  PickerRow *ffmpeg_;
  PickerRow *ffprobe_;
  QPushButton *automaticSearch_;
};
