// The platform interface on Linux: each service handed to the member that
// carries it; the delay, today's date, the DOS version and the heap.
#include "platform/linux/LinuxPlatform.h"

#include <cstdlib>

#include "platform/linux/HostTime.h"

// A run that has already called Shutdown passes through it again here; the ports then hold
// descriptor -1, so none is closed twice.
LinuxPlatform::~LinuxPlatform() {
  Shutdown();
}

// The keyboard goes first because it opens the controlling terminal that the console is then given
// to share. Without one the descriptor stays -1 and only pushed keys are ever reported.
void LinuxPlatform::Start() {
  keyboard_.Start();
  console_.ShareTerminal(keyboard_.Terminal());
}

// The order matters: console text goes out while the terminal is still held, files close before
// the queue that takes their PRN writes is finished, and the terminal the console shares is given
// back last.
void LinuxPlatform::Shutdown() {
  console_.Flush();
  files_.CloseAll();
  printQueue_.Finish();
  ports_.CloseAll();
  keyboard_.Restore();
}

// --- Console ---

void LinuxPlatform::ConsoleWrite(const char* data, std::size_t n) {
  console_.Write(data, n);
}

void LinuxPlatform::ConsoleFlush() {
  console_.Flush();
}

std::uint8_t LinuxPlatform::ConsoleReadKeyEcho() {
  // The wait may be long. With the poll counter at 256, the next 255 KeyPressed calls would answer
  // false without reading the clock; zeroing it makes the next one read it.
  keyboard_.TimeMayHavePassed();
  return console_.ReadKeyEcho();
}

bool LinuxPlatform::ConsoleReadLine(std::string& line, int& ioError) {
  keyboard_.TimeMayHavePassed();
  return console_.ReadLine(line, ioError);
}

// --- Keyboard ---

bool LinuxPlatform::KeyPressed() {
  return keyboard_.KeyPressed();
}

// Does not wait: 0 means no key, but also opens an extended key (cursor up, ESC [ A, is read as 0
// and then 65), so KeyPressed has to be asked first.
std::uint8_t LinuxPlatform::ReadKey() {
  return keyboard_.ReadKey();
}

// Goes in front of the waiting keys, so an extended key is put back in reverse: 65 first, then 0.
void LinuxPlatform::PushKey(std::uint8_t key) {
  keyboard_.PushKey(key);
}

// --- Time ---

void LinuxPlatform::DelayMs(unsigned ms) {
  // Held text must be visible during the pause, not after it.
  console_.Flush();
  keyboard_.TimeMayHavePassed();
  SleepMs(ms);
}

void LinuxPlatform::Today(int& year, int& month, int& day) {
  HostToday(year, month, day);
}

// --- Files ---

int LinuxPlatform::CreateFile(std::string_view name, dos::Handle& handle) {
  return files_.CreateFile(name, handle);
}

int LinuxPlatform::CreateFixedFile(std::string_view name, dos::Handle& handle) {
  return files_.CreateFixedFile(name, handle);
}

int LinuxPlatform::OpenFile(std::string_view name, int mode, dos::Handle& handle) {
  return OpenFoundOrNamed(search_, files_, name, mode, handle);
}

int LinuxPlatform::ReadFile(dos::Handle handle, void* buffer, std::size_t n, std::size_t& got) {
  return files_.ReadFile(handle, buffer, n, got);
}

int LinuxPlatform::WriteFile(dos::Handle handle, const void* data, std::size_t n,
                             std::size_t& written) {
  return files_.WriteFile(handle, data, n, written);
}

char* LinuxPlatform::AppendSpace(dos::Handle handle, std::size_t n) {
  return files_.AppendSpace(handle, n);
}

void LinuxPlatform::ReturnSpace(dos::Handle handle, std::size_t n) {
  files_.ReturnSpace(handle, n);
}

int LinuxPlatform::CommitFile(dos::Handle handle) {
  return files_.CommitFile(handle);
}

int LinuxPlatform::SeekFile(dos::Handle handle, std::int64_t position) {
  return files_.SeekFile(handle, position);
}

int LinuxPlatform::FileSize(dos::Handle handle, std::int64_t& size) {
  return files_.FileSize(handle, size);
}

int LinuxPlatform::CloseFile(dos::Handle handle) {
  return files_.CloseFile(handle);
}

int LinuxPlatform::DiscardFile(dos::Handle handle) {
  return files_.DiscardFile(handle);
}

int LinuxPlatform::DeleteFile(std::string_view name) {
  return files_.DeleteFile(name);
}

int LinuxPlatform::GetAttributes(std::string_view name, std::uint16_t& attributes) {
  return files_.GetAttributes(name, attributes);
}

int LinuxPlatform::GetFileStamp(dos::Handle handle, std::uint32_t& stamp) {
  return files_.GetFileStamp(handle, stamp);
}

int LinuxPlatform::SetFileStamp(dos::Handle handle, std::uint32_t stamp) {
  return files_.SetFileStamp(handle, stamp);
}

// The attributes are ignored: the mask alone reaches the search, whatever kinds of entry the
// caller asks for.
int LinuxPlatform::FindFirst(std::string_view mask, std::uint8_t /*attributes*/,
                             dos::FindRecord& rec) {
  return search_.FindFirst(mask, rec);
}

int LinuxPlatform::FindNext(dos::FindRecord& rec) {
  return search_.FindNext(rec);
}

int LinuxPlatform::HandleIdentity(dos::Handle handle, dos::FileIdentity& identity) {
  return files_.HandleIdentity(handle, identity);
}

int LinuxPlatform::NameIdentity(std::string_view name, dos::FileIdentity& identity) {
  return files_.NameIdentity(name, identity);
}

int LinuxPlatform::CurrentDrive() {
  return names_.CurrentDrive();
}

// Here 0 is the current drive and 3 is C, while CurrentDrive counts from 0 and gives 2 for C; its
// result needs one added, or the answer is kInvalidDrive. /home/me comes back as home\me, the root
// as an empty string.
int LinuxPlatform::CurrentDirectory(int drive, std::string& path) {
  return names_.CurrentDirectory(drive, path);
}

void LinuxPlatform::DosVersion(std::uint8_t& major, std::uint8_t& minor) {
  major = 5;
  minor = 0;
}

// --- Printer ports, PRN and the spooler ---

std::uint8_t LinuxPlatform::PrinterStatus(std::uint8_t port) {
  return ports_.PrinterStatus(port);
}

// On a status other than ready, taken tells how many bytes went out, and a retry must go on from
// there.
std::uint8_t LinuxPlatform::PrinterWrite(std::uint8_t port, const char* data, std::size_t n,
                                         std::size_t& taken) {
  keyboard_.TimeMayHavePassed();
  return ports_.PrinterWrite(port, data, n, taken);
}

int LinuxPlatform::PrnWrite(const char* data, std::size_t n, std::size_t& written) {
  return printQueue_.Write(data, n, written);
}

bool LinuxPlatform::SpoolerInstalled() {
  return printQueue_.Installed();
}

std::uint8_t LinuxPlatform::SpoolerSubmit(std::string_view path) {
  LinuxNames::HostName hn;
  int err = names_.ResolveName(path, false, hn);
  if (err != 0) return static_cast<std::uint8_t>(err);
  // A device name resolves without error but leaves the path empty: LPT1.TXT gives kPort, so it
  // must stop here before the queue gets an empty path.
  if (hn.kind != LinuxNames::NameKind::kFile) return dos::kAccessDenied;
  return printQueue_.Submit(hn.path);
}

// --- Heap ---

void* LinuxPlatform::Allocate(std::size_t size) {
  return std::malloc(size);
}

void LinuxPlatform::Release(void* block) {
  std::free(block);
}
