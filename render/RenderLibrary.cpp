// Loads the drawing library with dlopen, from the folder the build gives
// relative to the program's own: VELLUMIX_RENDER_FROM_BIN installed,
// VELLUMIX_RENDER_DIR in the build folder. The program finds it
// itself rather than through a run path, which dlopen would read from its
// caller: under the sanitizers that is their runtime, not the program.
#include "render/RenderLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "render/RenderAbi.h"

#ifndef VELLUMIX_RENDER_DIR
#define VELLUMIX_RENDER_DIR "lib/vellumix"
#endif
#ifndef VELLUMIX_RENDER_FROM_BIN
#define VELLUMIX_RENDER_FROM_BIN "../lib/vellumix"
#endif

namespace render {
namespace {

// The table of a library, or why there is none; libraries stay loaded.
struct Loaded {
  const vellumix_render_api* api = nullptr;
  std::string error;
};

Loaded Load(const char* file) {
  Loaded loaded;
  void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    loaded.error = why != nullptr ? why : std::string(file) + ": cannot be loaded";
    return loaded;
  }
  auto entry = reinterpret_cast<vellumix_render_entry_fn>(::dlsym(handle, VELLUMIX_RENDER_ENTRY));
  if (entry == nullptr) {
    const char* why = ::dlerror();
    loaded.error = why != nullptr ? why : std::string(file) + ": no " VELLUMIX_RENDER_ENTRY;
    ::dlclose(handle);
    return loaded;
  }
  const vellumix_render_api* api = entry();
  if (api == nullptr || api->abi_version != VELLUMIX_RENDER_ABI_VERSION) {
    loaded.error = std::string(file) + ": a drawing library of another version";
    ::dlclose(handle);
    return loaded;
  }
  loaded.api = api;
  return loaded;
}

const Loaded& LoadOnce(const char* file) {
  static std::mutex mutex;
  static std::map<std::string, Loaded> libraries;
  const std::lock_guard<std::mutex> lock(mutex);
  auto found = libraries.find(file);
  if (found == libraries.end()) found = libraries.emplace(file, Load(file)).first;
  return found->second;
}

void Check(int status) {
  if (status == VELLUMIX_RENDER_OUT_OF_MEMORY) throw std::bad_alloc();
}

class LibrarySink final : public Sink {
 public:
  LibrarySink(const vellumix_render_api& api, vellumix_render_sink* sink)
      : api_(api), sink_(sink) {}
  ~LibrarySink() override { api_.close(sink_); }
  LibrarySink(const LibrarySink&) = delete;
  LibrarySink& operator=(const LibrarySink&) = delete;

  bool Write(const char* data, std::size_t size) override {
    const int status = api_.write(sink_, data, size);
    Check(status);
    return status == VELLUMIX_RENDER_OK;
  }

  Result Finish() override {
    vellumix_render_result c{};
    Check(api_.finish(sink_, &c));
    Result result;
    result.error = c.error != nullptr ? c.error : "";
    result.pages = c.pages;
    result.drawn = c.drawn;
    result.streamEnded = c.stream_ended != 0;
    result.kind = c.kind == 2 ? Kind::kDotMatrix : Kind::kPcl;
    result.duplex = c.duplex != 0;
    result.warningsDropped = c.warnings_dropped;
    result.warnings.reserve(c.warnings);
    for (std::size_t i = 0; i < c.warnings; ++i) {
      Warning warning;
      const char* text = nullptr;
      api_.warning(sink_, i, &warning.offset, &text);
      warning.text = text != nullptr ? text : "";
      result.warnings.push_back(std::move(warning));
    }
    return result;
  }

 private:
  const vellumix_render_api& api_;
  vellumix_render_sink* sink_;
};

// The program's folder, with a slash; empty when it cannot be told.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return "";
  path.resize(static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

// The library as installed beside the program, else in the build folder;
// neither there: the installed one, so that the error names it.
std::string LibraryFile() {
  const std::string folder = ProgramFolder();
  const std::string name = "/libvellumix-render.so";
  const std::string installed = folder + VELLUMIX_RENDER_FROM_BIN + name;
  const std::string built = folder + VELLUMIX_RENDER_DIR + name;
  if (::access(installed.c_str(), F_OK) != 0 && ::access(built.c_str(), F_OK) == 0) return built;
  return installed;
}

}  // namespace

std::unique_ptr<Sink> OpenSink(const char* file, const SinkOptions& options, std::string& error) {
  const Loaded& loaded = LoadOnce(file);
  if (loaded.api == nullptr) {
    error = loaded.error;
    return nullptr;
  }
  vellumix_render_options c{};
  c.format = options.format == Format::kPng ? 1 : 0;
  c.output = options.output.c_str();
  c.name = options.name.c_str();
  c.font_dir = options.fontDir.c_str();
  c.paper = options.paper == Paper::kA4 ? 1 : 0;
  c.kind = static_cast<int>(options.kind);
  c.dpi = options.dpi;
  c.first_page = options.firstPage;
  c.last_page = options.lastPage;
  vellumix_render_sink* sink = loaded.api->open(&c);
  if (sink == nullptr) throw std::bad_alloc();
  return std::make_unique<LibrarySink>(*loaded.api, sink);
}

std::unique_ptr<Sink> OpenSink(const SinkOptions& options, std::string& error) {
  return OpenSink(LibraryFile().c_str(), options, error);
}

}  // namespace render
