// The number of pages in a PDF file that cairo wrote (each page is one "/Type /Page" object,
// the page tree one "/Type /Pages"); -1 when the file is no PDF.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

inline int PdfPageCount(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string pdf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (pdf.rfind("%PDF-", 0) != 0) return -1;
  constexpr std::string_view kPage = "/Type /Page";
  int pages = 0;
  for (std::size_t at = pdf.find(kPage); at != std::string::npos; at = pdf.find(kPage, at + 1)) {
    const std::size_t next = at + kPage.size();
    if (next < pdf.size() && pdf[next] != 's') ++pages;
  }
  return pages;
}
