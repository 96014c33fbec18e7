// The file services of the vellumix run's printer channel: the host's,
// except that the pages of --pdf and --png go to a sink through a handle of
// their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "cli/LineNumbers.h"
#include "cli/TextPages.h"
#include "platform/Platform.h"

namespace cli {

// Where the bytes of the sink handle go.
class ByteSink {
 public:
  // False once the sink cannot take more.
  virtual bool Write(const char* data, std::size_t n) = 0;
  // The sink has failed: says why and ends the run (never returns).
  [[noreturn]] virtual void Fail() = 0;

 protected:
  ~ByteSink() = default;
};

// How the bytes of the output are shaped on their way.
struct OutputShape {
  std::uint32_t copies = 1;  // the whole stream this many times
  bool text = false;         // as UTF-8 text pages (TextPages)
};

class CommandPlatform final : public DosFileService, public BufferedWrites {
 public:
  // readerGone: the host's look at standard output, a pipe whose reader
  // has gone (null: never).
  explicit CommandPlatform(Platform& host, bool (*readerGone)() = nullptr)
      : host_(host), readerGone_(readerGone) {}
  ~CommandPlatform();
  CommandPlatform(const CommandPlatform&) = delete;
  CommandPlatform& operator=(const CommandPlatform&) = delete;

  // A handle whose bytes go to the sink, held back in a buffer of its own.
  dos::Handle OpenSinkHandle(ByteSink& sink);
  // The handle of standard output: a write that fails because the pipe's
  // reader has gone ends the run at once, with kReaderGone and no word, as
  // SIGPIPE ends pr; no retry could mend it.
  void WatchReader(dos::Handle handle) { watched_ = handle; }
  // The output handle (the sink's or a file's) is shaped: its stream is
  // kept and given again at its end for each further copy, and turned into
  // text. Before the first write.
  void ShapeOutput(dos::Handle handle, const OutputShape& shape);
  // The lines read from this handle are numbered (LineNumbers), until it
  // is closed.
  void NumberLines(dos::Handle handle);

  int CreateFile(std::string_view name, dos::Handle& handle) override {
    return host_.CreateFile(name, handle);
  }
  int CreateFixedFile(std::string_view name, dos::Handle& handle) override {
    return host_.CreateFixedFile(name, handle);
  }
  int OpenFile(std::string_view name, int mode, dos::Handle& handle) override {
    return host_.OpenFile(name, mode, handle);
  }
  int ReadFile(dos::Handle handle, void* buffer, std::size_t n, std::size_t& got) override;
  int WriteFile(dos::Handle handle, const void* data, std::size_t n, std::size_t& written) override;
  char* AppendSpace(dos::Handle handle, std::size_t n) override;
  void ReturnSpace(dos::Handle handle, std::size_t n) override;
  int CommitFile(dos::Handle handle) override;
  int SeekFile(dos::Handle handle, std::int64_t position) override {
    return host_.SeekFile(handle, position);
  }
  int FileSize(dos::Handle handle, std::int64_t& size) override {
    return host_.FileSize(handle, size);
  }
  int CloseFile(dos::Handle handle) override;
  int DiscardFile(dos::Handle handle) override {
    return handle == kSinkHandle ? CloseFile(handle) : host_.DiscardFile(handle);
  }
  int DeleteFile(std::string_view name) override { return host_.DeleteFile(name); }
  int GetAttributes(std::string_view name, std::uint16_t& attributes) override {
    return host_.GetAttributes(name, attributes);
  }
  int GetFileStamp(dos::Handle handle, std::uint32_t& stamp) override {
    return host_.GetFileStamp(handle, stamp);
  }
  int SetFileStamp(dos::Handle handle, std::uint32_t stamp) override {
    return host_.SetFileStamp(handle, stamp);
  }
  int FindFirst(std::string_view mask, std::uint8_t attributes, dos::FindRecord& rec) override {
    return host_.FindFirst(mask, attributes, rec);
  }
  int FindNext(dos::FindRecord& rec) override { return host_.FindNext(rec); }
  int HandleIdentity(dos::Handle handle, dos::FileIdentity& identity) override {
    return host_.HandleIdentity(handle, identity);
  }
  int NameIdentity(std::string_view name, dos::FileIdentity& identity) override {
    return host_.NameIdentity(name, identity);
  }
  int CurrentDrive() override { return host_.CurrentDrive(); }
  int CurrentDirectory(int drive, std::string& path) override {
    return host_.CurrentDirectory(drive, path);
  }
  void DosVersion(std::uint8_t& major, std::uint8_t& minor) override {
    host_.DosVersion(major, minor);
  }

 private:
  // A handle the file services never give out (theirs count up from 5).
  static constexpr dos::Handle kSinkHandle = 1 << 24;
  static constexpr std::size_t kSinkBufferSize = 64 * 1024;

  void DeliverSink();
  int Watched(dos::Handle handle, int result, bool failed);
  // The bytes of the output handle as the shape makes them; an error of
  // the write underneath, the bytes then not taken.
  int Shaped(dos::Handle handle, const char* data, std::size_t n);
  // What the shape holds goes on to where the handle writes.
  int DeliverShaped(dos::Handle handle);
  // The end of the stream: the copies after the first, the text's end.
  int EndShaped(dos::Handle handle);

  Platform& host_;
  dos::Handle shaped_ = -1;
  OutputShape shape_;
  TextPages text_;
  std::string shapedOut_;      // shaped bytes not yet delivered
  std::FILE* copy_ = nullptr;  // the stream as it came, for the copies after the first
  std::string copyInMemory_;   // the same, where no temporary file can be made
  bool copiesDone_ = false;
  bool copyBroken_ = false;  // the temporary file took no more
  dos::Handle numbered_ = -1;
  LineNumbers numbers_;
  std::string numberedIn_;   // the file's bytes as read
  std::string numberedOut_;  // numbered bytes not yet read
  std::size_t numberedTaken_ = 0;
  ByteSink* sink_ = nullptr;
  bool (*const readerGone_)();
  dos::Handle watched_ = -1;
  std::unique_ptr<char[]> sinkBuffer_;
  std::size_t sinkFilled_ = 0;
};

}  // namespace cli
