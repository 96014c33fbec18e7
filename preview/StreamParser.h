// The printer side of the preview: turns the bytes that Vellumix sends to a printer (PCL for
// the laser modes, IBM/Epson controls for the dot-matrix mode, plain text with CR, LF, FF and
// BS) into pages of placed characters. Knows nothing of drawing; the renderer draws the pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

enum class Paper : std::uint8_t { kLetter, kA4 };
enum class StreamKind : std::uint8_t { kAuto, kPcl, kDotMatrix };

// Lengths are in points (1/72 inch), measured from the top left corner of the page as it is
// looked at: a landscape page is wider than high and its text runs upright.
struct Cell {
  double x = 0;              // left edge of the character cell
  double baseline = 0;       // the cursor's vertical position when the character was printed
  double width = 0;          // horizontal motion per character (the pitch), times `columns`
  double height = 0;         // vertical motion per line (the line spacing)
  double above = 0;          // part of the cell height above the baseline
  double fontSize = 0;       // em height of the font the printer selected
  char32_t code = 0;         // Unicode
  std::int8_t weight = 0;    // stroke weight: below 0 light, 0 medium, above 0 bold
  std::uint8_t columns = 1;  // character cells it fills: 2 for a wide character
  // The combining marks (and zero-width joiners, variation selectors) that follow the
  // character and join it in its cell: page.marks[markStart] on, markCount of them.
  std::uint16_t markCount = 0;
  std::uint32_t markStart = 0;
  std::size_t offset = 0;  // of the character in the stream
};

struct Page {
  int number = 0;  // 1-based, in the order the pages leave the printer
  double width = 0;
  double height = 0;
  bool landscape = false;
  bool duplex = false;  // two-sided printing was asked for when the page was ejected
  std::vector<Cell> cells;
  std::u32string marks;  // of the cells, each cell's in a row
};

struct StreamWarning {
  std::size_t offset = 0;  // byte offset in the stream
  std::string text;
};

struct StreamOptions {
  Paper paper = Paper::kLetter;
  StreamKind kind = StreamKind::kAuto;
  std::size_t maxCellsPerPage = 250000;  // overstruck garbage must not eat the memory
  std::size_t maxWarnings = 200;         // further warnings are only counted
};

struct ParseResult {
  StreamKind kind = StreamKind::kPcl;  // the kind that was used (never kAuto)
  int pages = 0;
  bool duplex = false;
  std::vector<StreamWarning> warnings;
  std::size_t warningsDropped = 0;
};

using PageSink = std::function<void(const Page&)>;

// Vellumix streams open with their printer mode's setup: a PCL reset for the laser modes, the
// compressed-print switch {SI} for dot matrix. The first of them in the stream's first
// kKindWindow bytes tells the kind; a stream without either there (printer mode "IN") is read
// as PCL, whose defaults are those of a plain text printer.
constexpr std::size_t kKindWindow = 64 * 1024;
StreamKind DetectStreamKind(std::span<const std::uint8_t> bytes);

// Reads a stream as it comes, in chunks of any size, and hands every printed page to the sink
// as soon as it is ejected. It holds no more than the page being printed and the one command
// that a chunk cut off (at most a bit image of 192 KB), and at the start the bytes that have
// not yet told the kind, whatever the size of the stream. Never fails: what cannot be
// understood is skipped and reported in the warnings.
class StreamParser {
 public:
  StreamParser(const StreamOptions& options, PageSink sink);
  ~StreamParser();
  StreamParser(const StreamParser&) = delete;
  StreamParser& operator=(const StreamParser&) = delete;

  // The next bytes of the stream.
  void Write(std::span<const std::uint8_t> bytes);

  // The end of the stream: what it cut off is reported and the last page comes out. Returns
  // what was found; bytes written after it are ignored.
  ParseResult Finish();

  // What was found so far.
  const ParseResult& Result() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The whole stream at once.
ParseResult ParsePrintStream(std::span<const std::uint8_t> bytes, const StreamOptions& options,
                             const PageSink& sink);

// Physical size of the paper in points, portrait.
double PaperWidth(Paper paper);
double PaperHeight(Paper paper);
