// A small PNG writer for the drawn pages.
#include "preview/PngWriter.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "preview/OutputFile.h"

namespace {

// Also the size of the output buffer: a chunk goes out when the buffer is full, and the last one
// holds whatever remains.
constexpr std::size_t kIdatSize = 64 * 1024;  // deflated bytes in each IDAT chunk

// Most significant byte first, as PNG stores its numbers: 65536 becomes 00 01 00 00.
void PutBig32(unsigned char* at, std::uint32_t value) {
  at[0] = static_cast<unsigned char>(value >> 24);
  at[1] = static_cast<unsigned char>(value >> 16);
  at[2] = static_cast<unsigned char>(value >> 8);
  at[3] = static_cast<unsigned char>(value);
}

bool WriteChunk(OutputFile& file, const char type[4], const unsigned char* data, std::size_t size) {
  unsigned char head[8];
  PutBig32(head, static_cast<std::uint32_t>(size));
  std::memcpy(head + 4, type, 4);
  // The checksum covers the type and the data but not the length, so it starts at head + 4.
  uLong crc = crc32(0, head + 4, 4);
  // An empty chunk such as IEND passes a null pointer, for which crc32 would return its initial
  // value and lose the type's checksum.
  if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
  unsigned char tail[4];
  PutBig32(tail, static_cast<std::uint32_t>(crc));
  return file.Write(head, sizeof head) && (size == 0 || file.Write(data, size)) &&
         file.Write(tail, sizeof tail);
}

}  // namespace

bool WriteInkAsGrayPng(OutputFile& file, const std::uint8_t* ink, int width, int height,
                       int stride) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!file.Write(kSignature, sizeof kSignature)) return false;
  unsigned char header[13];
  PutBig32(header, static_cast<std::uint32_t>(width));
  PutBig32(header + 4, static_cast<std::uint32_t>(height));
  header[8] = 8;   // bits a sample
  header[9] = 0;   // grey
  header[10] = 0;  // deflate
  header[11] = 0;  // adaptive filtering, every row filter type 0 (none)
  header[12] = 0;  // not interlaced
  if (!WriteChunk(file, "IHDR", header, sizeof header)) return false;

  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  std::vector<unsigned char> row(static_cast<std::size_t>(width) + 1);
  std::vector<unsigned char> out(kIdatSize);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  bool ok = true;
  // One pass more than there are rows: at y == height no input is added, and Z_FINISH drains what
  // deflate still holds.
  for (int y = 0; y <= height && ok; ++y) {
    const bool last = y == height;
    if (!last) {
      // Widened before multiplying, so that a large image does not overflow int.
      const std::uint8_t* from = ink + static_cast<std::ptrdiff_t>(y) * stride;
      row[0] = 0;  // filter type none
      for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x) + 1] = 255 - from[x];
      z.next_in = row.data();
      z.avail_in = static_cast<uInt>(row.size());
    }
    // Repeats until the row is consumed, since one row may fill the buffer more than once; the
    // last pass ends only at Z_STREAM_END.
    for (;;) {
      const int status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      if (z.avail_out == 0 || (last && status == Z_STREAM_END)) {
        ok = WriteChunk(file, "IDAT", out.data(), out.size() - z.avail_out);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
      }
      if (!ok || status == Z_STREAM_END) break;
      // Z_BUF_ERROR only means that no progress was possible this time, so it is not a failure.
      if (status != Z_OK && status != Z_BUF_ERROR) {
        ok = false;
        break;
      }
      if (!last && z.avail_in == 0) break;
    }
  }
  // Reached after a failed write too, because errors leave the loops through ok, so zlib's memory
  // is always released.
  deflateEnd(&z);
  return ok && WriteChunk(file, "IEND", nullptr, 0);
}
