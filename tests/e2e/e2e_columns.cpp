// Column layouts printed into a file: every sheet byte for byte, with and
// without borders and page tags, columns filled and sheets turned, the
// dot-matrix layout with its own page length and width.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_rows.h"

using namespace e2e;

namespace {

// What one column option is expected to add around and between the columns: the bytes that open
// and close the output, how many columns Sheet sets side by side, and whether it leaves a gap
// between them. RunColumnCase and the single tests build their expected output from these values.
struct Layout {
  const char* option;
  std::string setup, end;
  std::size_t columnCount;
  bool gap;
  std::string codes;  // summary with /Oout.prn
};

const Layout kC2{"/C2", kMultiLandscapeSetup, kReset, 2, true, "C2, T8, D, M0, W81, L66, ES"};
const Layout kC3{"/C3", kMultiLandscapeSetup, kReset, 3, false, "C3, T8, D, M0, W52, L66, ES"};
const Layout kC4{"/C4", kMultiLandscapeSetup, kReset, 4, false, "C4, T8, D, M0, W38, L66, EW"};
const Layout kCN{"/CN", kTwoPortraitSetup, kReset, 2, false, "CN, T8, D, M0, W60, L88, EW"};
// Unlike the other four, this layout ends by switching compressed print off instead of with
// kReset.
const Layout kI2{"/I2", kCompressedOn, kCompressedOff, 2, false, "I2, T8, D, M0, W60, L60, EW"};

std::string Bracketed(const std::string& name) {
  return "[" + name + " - " + kStamp + "]";
}

// Splits lines into columns of perColumn text lines; the last column may be
// short (or empty, when the lines fill the columns exactly).
std::vector<std::vector<std::string>> Chunks(const std::vector<std::string>& lines,
                                             std::size_t perColumn) {
  // perColumn must be at least 1, since it is also the loop's step. The loop takes i equal to
  // lines.size() as well, which gives one empty column after an exact fill: 3 lines at 1 per
  // column make 4 columns, the last one empty, and no lines at all still make one.
  std::vector<std::vector<std::string>> out;
  for (std::size_t i = 0; i <= lines.size(); i += perColumn) {
    auto from = lines.begin() + static_cast<long>(i);
    auto to = lines.begin() + static_cast<long>(std::min(lines.size(), i + perColumn));
    out.emplace_back(from, to);
    if (i + perColumn > lines.size()) break;
  }
  return out;
}

// The sheets of one file: its text lines poured into columns page by page.
std::string Sheets(const Layout& l, const ColumnStyle& s, const std::string& header,
                   const std::vector<std::string>& lines, std::size_t perColumn, long& pages) {
  auto chunks = Chunks(lines, perColumn);
  // The caller needs the page count for the progress line. Each column counts as a page, not each
  // sheet, and the count is at least 1 because Chunks never returns an empty list.
  pages = static_cast<long>(chunks.size());
  std::string out;
  std::vector<std::vector<std::string>> sheet;
  for (std::size_t p = 0; p < chunks.size(); ++p) {
    sheet.push_back(Column(s, header, chunks[p], static_cast<long>(p + 1)));
    // A sheet is closed when it is full or when the columns run out, so a short last sheet is
    // still written. With 257 lines in /C4, columns 1 to 4 fill the first sheet and column 5 goes
    // alone onto the second.
    if (sheet.size() == l.columnCount || p + 1 == chunks.size()) {
      out += Sheet(l.columnCount, l.gap, sheet);
      sheet.clear();
    }
  }
  return out;
}

// One run over a single file, a.txt. The style gives the text width and the rows of a column, then
// whether it has borders and a page tag; both are on when left out.
struct ColumnCase {
  const char* what;
  const Layout* layout;
  std::vector<std::string> extra;  // options after the layout
  ColumnStyle style;
  std::size_t perColumn;  // text lines per column
  std::vector<std::string> lines;
  std::string header;  // as written over the rule
  std::string codes;   // empty: the layout's
};

void RunColumnCase(const ColumnCase& c) {
  std::vector<std::string> args{"a.txt", "/Oout.prn", c.layout->option};
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  long pages = 0;
  // Sheets has to run before the case below is put together, because it sets pages. A braced list
  // is evaluated from left to right, so calling it in the place of body would let Progress read 0.
  std::string body = Sheets(*c.layout, c.style, c.header, c.lines, c.perColumn, pages);
  RunCase({c.what,
           {{"a.txt", AsFile(c.lines)}},
           args,
           kBanner + Summary(c.codes.empty() ? c.layout->codes : c.codes) +
               Progress("a.txt", pages, static_cast<long>(c.lines.size())),
           c.layout->setup + body + c.layout->end,
           0});
}

TEST(ColumnsE2e, SheetsOfEveryLayout) {
  const std::string head = Bracketed("a.txt");
  // The numbers of a case depend on each other. A column holds four text lines fewer than its
  // rows, but at least one: 68 rows give 64, and /L4 still gives 1. The L in the summary is two
  // below the rows, so /L10 shows L8. Each column takes six characters beyond its text, so /W100
  // leaves (100 - 12) / 2 = 44 and /W14 leaves 1, which cuts the header to its first bracket.
  // Turning borders off does not add text lines.
  std::vector<ColumnCase> cases{
      {"C3: ten lines in column 1, columns 2 and 3 blank",
       &kC3,
       {},
       {52, 68},
       64,
       Numbered("Line ", 1, 10),
       head,
       ""},
      {"C2: 64 lines fill a column; the 129th starts a second sheet",
       &kC2,
       {},
       {81, 68},
       64,
       Numbered("Text ", 1, 129),
       head,
       ""},
      {"C4: four full columns, then page 5 on a new sheet",
       &kC4,
       {},
       {38, 68},
       64,
       Numbered("w", 1, 4 * 64 + 1),
       head,
       ""},
      {"CN: 86 lines per column in portrait",
       &kCN,
       {},
       {60, 90},
       86,
       Numbered("p", 1, 90),
       head,
       ""},
      {"I2: 58 lines per column, compressed print",
       &kI2,
       {},
       {60, 62},
       58,
       Numbered("dot ", 1, 59),
       head,
       ""},
      {"I2 with /L10: six lines per column, three sheets",
       &kI2,
       {"/L10"},
       {60, 10},
       6,
       Numbered("n", 1, 25),
       head,
       "I2, T8, D, M0, W60, L8, EW"},
      {"I2 with /L4: one line per column and none lost",
       &kI2,
       {"/L4"},
       {60, 4},
       1,
       Numbered("only ", 1, 3),
       head,
       "I2, T8, D, M0, W60, L2, EW"},
      {"I2 with /W100: columns of 44",
       &kI2,
       {"/W100", "/L12"},
       {44, 12},
       8,
       Numbered("x", 1, 9),
       head,
       "I2, T8, D, M0, W44, L10, EW"},
      {"I2 with /W14: columns of one character",
       &kI2,
       {"/W14", "/L5"},
       {1, 5},
       1,
       {"a", "b", "c"},
       "[",
       "I2, T8, D, M0, W1, L3, EW"},
      {"/HNN: no borders, no brackets, no tag",
       &kC3,
       {"/HNN"},
       {52, 68, false, false},
       64,
       Numbered("Line ", 1, 3),
       "a.txt - " + kStamp,
       ""},
      {"/HYN: no borders, the tag stays",
       &kC2,
       {"/HYN"},
       {81, 68, false, true},
       64,
       Numbered("Line ", 1, 3),
       "a.txt - " + kStamp,
       ""},
      {"/HN: borders without a tag",
       &kC2,
       {"/HN"},
       {81, 68, true, false},
       64,
       Numbered("Line ", 1, 3),
       head,
       ""},
      {"a user header text in the top border",
       &kC3,
       {"/HYYUReport"},
       {52, 68},
       64,
       Numbered("Line ", 1, 3),
       "[Report]",
       ""},
      {"/HYYB keeps the headers in a column layout",
       &kC3,
       {"/HYYB"},
       {52, 68},
       64,
       Numbered("Line ", 1, 3),
       head,
       ""},
  };
  for (const ColumnCase& c : cases) RunColumnCase(c);
}

// Checks Column and Sheet themselves, without running the program, since the other tests take
// their expected bytes from them.
TEST(ColumnsE2e, ExactSheetLine) {
  // One line of a C2 sheet written out literally: 87 + 1 + 87 characters.
  const auto col = Column({81, 68}, Bracketed("a.txt"), {"Line 1"}, 1);
  // Row 2 is the first text line. The 77 blanks fill the text up to 81 characters and add two
  // before the right border.
  EXPECT_BYTES("\xB3  Line 1" + std::string(81 - 6 + 2, ' ') + "\xB3", col[2]);
  // Row 67 is the last of the 68. Between its corners are 85 characters: 4 of rule, the 8 of the
  // tag, and 73 more of rule.
  EXPECT_BYTES("\xC0\xC4\xC4\xC4\xC4[Page 1]" + Rule(85 - 8 - 4) + "\xD9", col[67]);
  const std::string sheet = Sheet(2, true, {col, col});
  // The first line break comes right after 87 + 1 + 87 characters, so the gap is counted once and
  // nothing follows the second column.
  EXPECT_EQ(175u, sheet.find("\r\n"));
}

// The form feed moves on to column 2 although column 1 holds a single line. It does not count as a
// line end: a.txt prints three lines but is reported with two. b.txt starts again at page 1 on its
// own sheet, while the totals add up to 3 pages and 3 lines.
TEST(ColumnsE2e, FormFeedEndsAColumnAndEachFileStartsASheet) {
  const ColumnStyle s{52, 68};
  const std::string a = Bracketed("a.txt"), b = Bracketed("b.txt");
  RunCase({"two files in C3, a form feed in the first",
           {{"a.txt", "one\ftwo\r\nthree\r\n"}, {"b.txt", "bee\r\n"}},
           {"*.txt", "/Oout.prn", "/C3"},
           kBanner + Summary(kC3.codes) + Progress("a.txt", 2, 2) + Progress("b.txt", 1, 1) +
               Totals(2, 3, 3),
           kMultiLandscapeSetup +
               Sheet(3, false, {Column(s, a, {"one"}, 1), Column(s, a, {"two", "three"}, 2)}) +
               Sheet(3, false, {Column(s, b, {"bee"}, 1)}) + kReset,
           0});
}

TEST(ColumnsE2e, WordWrapInFourColumns) {
  // C4 wraps at 38: the tail of a long line is joined with the next line.
  const ColumnStyle s{38, 68};
  // The first 35 characters, up to the blank after the second "the", fit into 38; "lazy" would
  // need 39 and moves down. The progress line still counts the 2 lines of the file.
  const std::string text = "The quick brown fox jumps over the lazy dog again";
  RunCase(
      {"C4 word wrap",
       {{"a.txt", text + "\r\nand again\r\n"}},
       {"a.txt", "/Oout.prn", "/C4"},
       kBanner + Summary(kC4.codes) + Progress("a.txt", 1, 2),
       kMultiLandscapeSetup +
           Sheet(4, false,
                 {Column(s, Bracketed("a.txt"),
                         {"The quick brown fox jumps over the ", "lazy dog again and again"}, 1)}) +
           kReset,
       0});
}

}  // namespace
