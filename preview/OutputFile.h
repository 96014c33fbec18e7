// A drawn file written whole or not at all: the bytes go to a temporary file beside the target
// (".name.XXXXXX" in the same folder), which takes the target's place only once every write and
// the close have succeeded. A failure, or a signal that ends the run, removes it, so that the
// target is either the whole new file or what it was before. A target that is not a regular
// file (a device, a FIFO), or a name in /dev or /proc or a link to one (/dev/stdout,
// /dev/fd/3), cannot be renamed into and is written directly.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class OutputFile {
 public:
  // Null and `error` set ("cannot write NAME: reason") when the file cannot be made.
  static std::unique_ptr<OutputFile> Create(const std::string& target, std::string& error);
  // Without Commit, the temporary file is removed and the target is left as it was.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Buffered; false once a write has failed (then every later call is false too).
  bool Write(const void* data, std::size_t size);
  // Flushes, closes and puts the file in place; false and `error` set on any failure.
  bool Commit(std::string& error);
  // What failed so far, "cannot write NAME: reason", or nothing.
  std::string Error() const;

 private:
  OutputFile(std::string name, std::string target, std::string temporary, int fd, int slot);
  bool Flush();
  void Discard();

  std::string name_;       // as given, in the messages
  std::string target_;     // the file put in place
  std::string temporary_;  // empty when the target is written directly
  int fd_ = -1;
  int slot_ = -1;  // in the list of files a signal removes
  int errno_ = 0;  // of the first failure
  std::vector<unsigned char> buffer_;
};
