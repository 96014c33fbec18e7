// What the two printer emulators share: the window of received bytes they read from, the
// pages and warnings they give out, and the interface through which the stream parser feeds
// them, chunk by chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "preview/StreamParser.h"

// Control codes of both printer languages.
constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kBs = 0x08;
constexpr std::uint8_t kHt = 0x09;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kVt = 0x0B;
constexpr std::uint8_t kFf = 0x0C;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kSo = 0x0E;
constexpr std::uint8_t kSi = 0x0F;
constexpr std::uint8_t kDc2 = 0x12;
constexpr std::uint8_t kEsc = 0x1B;

constexpr double kInch = 72.0;           // points
constexpr double kEpsilon = 0.01;        // points; absorbs the rounding of repeated additions
constexpr double kBaselineShare = 0.75;  // the cursor sits this far down its line
constexpr int kTabColumns = 8;

// The bytes received and not yet taken by the printer: a window onto the stream, which the
// next chunk extends.
struct ByteWindow {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;  // of bytes[0] in the stream
  bool last = false;       // the stream ends with the window
};

// What a reader returns in place of a position when the window ends inside the command it
// reads and more bytes are still to come.
constexpr std::size_t kWaitForMore = static_cast<std::size_t>(-1);

// The longest command an emulator waits for: a dot-matrix bit image of 65535 columns of three
// bytes. The stream parser holds no more than this (and one chunk) of the stream.
constexpr std::size_t kLongestCommand = 5 + 65535 * 3;

// The warnings about a stream, up to a limit; the rest are only counted.
class WarningLog {
 public:
  WarningLog(ParseResult& result, std::size_t limit) : result_(result), limit_(limit) {}
  void Warn(std::size_t offset, std::string text);

 private:
  ParseResult& result_;
  std::size_t limit_;
};

// Collects the characters of the page being printed and hands each ejected page to the sink.
class PageBuilder {
 public:
  PageBuilder(const StreamOptions& options, const PageSink& sink, ParseResult& result,
              WarningLog& warnings)
      : options_(options), sink_(sink), result_(result), warnings_(warnings) {}

  // False when the page is too full to take the cell.
  bool Add(const Cell& cell, std::size_t offset);
  // A combining mark on the last cell added.
  void AddMark(char32_t mark);
  void Eject(double width, double height, bool landscape, bool duplex);

 private:
  const StreamOptions& options_;
  const PageSink& sink_;
  ParseResult& result_;
  WarningLog& warnings_;
  Page page_;
  bool overflowReported_ = false;
};

// A printer that is fed its stream window by window.
class PrinterEmulator {
 public:
  virtual ~PrinterEmulator() = default;

  // Acts on the whole commands at the front of the window and returns how many bytes they
  // hold. A command that the window cuts off is left for the next window, which begins with
  // it; the last window is taken whole. No command waits for more than kLongestCommand bytes.
  virtual std::size_t Take(const ByteWindow& window) = 0;

  // After the last window: reports what the end of the stream cut off, and the page in
  // progress comes out.
  virtual void Finish() = 0;
};
