// The drawing library's entry (libvellumix-render.so): a table of C
// functions, so that the program and the library share no C++ runtime
// state; each keeps its own allocator and exceptions. The library is
// loaded only by runs that draw pages (RenderLibrary.h); preview/
// RenderFactory.cpp implements the table over the preview's PreviewSink.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

// Changed whenever a structure or function below changes.
#define VELLUMIX_RENDER_ABI_VERSION 1
// The one symbol the library exports.
#define VELLUMIX_RENDER_ENTRY "vellumix_render_entry"

struct vellumix_render_options {
  int format;            // 0 PDF, 1 PNG
  const char* output;    // the PDF file, or the PNG files' pattern
  const char* name;      // of the stream, in the messages and as the PDF's title
  const char* font_dir;  // empty: the font as fontconfig finds it
  int paper;             // 0 letter, 1 A4
  int kind;              // 0 told by the stream, 1 PCL, 2 dot matrix
  double dpi;            // of the PNG images
  int first_page;        // the pages drawn: first_page to last_page,
  int last_page;         //   0 for the last page printed
};

struct vellumix_render_result {
  const char* error;  // empty on success; owned by the sink
  int pages;
  int drawn;
  int stream_ended;
  int kind;  // 1 PCL, 2 dot matrix
  int duplex;
  size_t warnings;  // read each with warning()
  size_t warnings_dropped;
};

struct vellumix_render_sink;

// What a call answers.
enum {
  VELLUMIX_RENDER_OK = 0,
  VELLUMIX_RENDER_FAILED = 1,  // drawing failed: finish says why
  VELLUMIX_RENDER_OUT_OF_MEMORY = 2,
};

struct vellumix_render_api {
  int abi_version;
  // A sink for one stream; null only when memory ran out. A wrong option or
  // a missing font is a failure kept for write and finish.
  struct vellumix_render_sink* (*open)(const struct vellumix_render_options* options);
  int (*write)(struct vellumix_render_sink* sink, const char* data, size_t size);
  // The end of the stream; *result stays valid until close.
  int (*finish)(struct vellumix_render_sink* sink, struct vellumix_render_result* result);
  // Warning INDEX of the finished stream; its text stays valid until close.
  void (*warning)(struct vellumix_render_sink* sink, size_t index, uint64_t* offset,
                  const char** text);
  void (*close)(struct vellumix_render_sink* sink);
};

typedef const struct vellumix_render_api* (*vellumix_render_entry_fn)(void);
}
