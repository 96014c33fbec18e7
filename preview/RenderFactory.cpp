// The entry of the drawing library: the preview's PreviewSink behind the C
// table of render/RenderAbi.h. No exception leaves the library; running
// out of memory is answered as such.
#include <cstdint>
#include <new>
#include <string>

#include "preview/Preview.h"
#include "render/RenderAbi.h"

// Wraps a PreviewSink in a handle that C callers drive through the function table: Open makes it,
// Write feeds it, Finish ends the stream and Close deletes it. The handle keeps the final result,
// because the texts given out by Finish and Warning point into it; they stay valid until Close.
struct vellumix_render_sink {
  explicit vellumix_render_sink(const PreviewOptions& options) : sink(options) {}
  PreviewSink sink;
  PreviewResult result;
  bool finished = false;
};

namespace {

// Null strings become empty ones, and numbers without a meaning here fall back to PDF, letter
// paper and automatic detection.
PreviewOptions OptionsOf(const vellumix_render_options& c) {
  PreviewOptions options;
  options.format = c.format == 1 ? OutputFormat::kPng : OutputFormat::kPdf;
  options.output = c.output != nullptr ? c.output : "";
  options.name = c.name != nullptr ? c.name : "";
  options.fontDir = c.font_dir != nullptr ? c.font_dir : "";
  options.paper = c.paper == 1 ? Paper::kA4 : Paper::kLetter;
  options.kind = c.kind == 1   ? StreamKind::kPcl
                 : c.kind == 2 ? StreamKind::kDotMatrix
                               : StreamKind::kAuto;
  options.dpi = c.dpi;
  options.firstPage = c.first_page;
  options.lastPage = c.last_page;
  return options;
}

vellumix_render_sink* Open(const vellumix_render_options* options) {
  try {
    // Running out of memory is answered with null, as there is no handle yet to carry an error.
    return new vellumix_render_sink(OptionsOf(*options));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int Write(vellumix_render_sink* sink, const char* data, std::size_t size) {
  try {
    return sink->sink.Write(data, size) ? VELLUMIX_RENDER_OK : VELLUMIX_RENDER_FAILED;
  } catch (const std::bad_alloc&) {
    return VELLUMIX_RENDER_OUT_OF_MEMORY;
  }
}

int Finish(vellumix_render_sink* sink, vellumix_render_result* result) {
  try {
    if (!sink->finished) {
      sink->result = sink->sink.Finish();
      // Set after the result is stored, so that a call that ran out of memory can be repeated;
      // later calls give the stored result again.
      sink->finished = true;
    }
  } catch (const std::bad_alloc&) {
    return VELLUMIX_RENDER_OUT_OF_MEMORY;
  }
  const PreviewResult& r = sink->result;
  result->error = r.error.c_str();
  result->pages = r.pages;
  result->drawn = r.drawn;
  result->stream_ended = r.streamEnded ? 1 : 0;
  // The same numbers as in the options: 2 for dot matrix, 1 for any other kind.
  result->kind = r.stream.kind == StreamKind::kDotMatrix ? 2 : 1;
  result->duplex = r.stream.duplex ? 1 : 0;
  result->warnings = r.stream.warnings.size();
  result->warnings_dropped = r.stream.warningsDropped;
  return r.Ok() ? VELLUMIX_RENDER_OK : VELLUMIX_RENDER_FAILED;
}

void Warning(vellumix_render_sink* sink, std::size_t index, std::uint64_t* offset,
             const char** text) {
  // Empty until Finish has succeeded, so an earlier call gets offset 0 and an empty text, as an
  // index past the end does.
  const auto& warnings = sink->result.stream.warnings;
  if (index >= warnings.size()) {
    *offset = 0;
    *text = "";
    return;
  }
  *offset = warnings[index].offset;
  *text = warnings[index].text.c_str();
}

// Without finish, the sink's own destructor ends the stream.
void Close(vellumix_render_sink* sink) {
  delete sink;
}

// The initializers go by position, so their order must match the fields of the table's type.
const vellumix_render_api kApi = {VELLUMIX_RENDER_ABI_VERSION, Open, Write, Finish, Warning, Close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const vellumix_render_api*
vellumix_render_entry() {
  return &kApi;
}
