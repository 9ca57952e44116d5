/*
 * Pairs each FFmpeg handle type with a stateless deleter and a unique_ptr alias, so a handle is
 * released by the call FFmpeg provides for its type.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>

// Owners of FFmpeg's C handles, so that every early return and exception frees them.

struct FormatContextCloser {
  // Takes the pointer by value, so FFmpeg's nulling of it touches only this copy.
  // avformat_close_input also closes the input file, which avformat_free_context would leave open.
  void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecContextFreer {
  void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
  void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
  void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ScalerFreer {
  void operator()(SwsContext *context) const { sws_freeContext(context); }
};

using FormatContextPointer = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContextPointer = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using FramePointer = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPointer = std::unique_ptr<AVPacket, PacketFreer>;
using ScalerPointer = std::unique_ptr<SwsContext, ScalerFreer>;
