/*
 * Opens the CUPS shared library at run time and resolves its functions by name into one table of
 * typed pointers. The first call of Cups() runs Load(), which has Bind() fill the table slot by
 * slot and publishes it through loaded only when it is complete. On failure loaded stays null and
 * the reason is kept for CupsLoadError(). Either outcome stands for the rest of the run, with no
 * second attempt.
 */
#include "platform/linux/CupsLibrary.h"

#include <dlfcn.h>

#ifndef VELLUMIX_CUPS_SONAME
// Must stay a string literal: Load() joins it to another literal at compile time.
#define VELLUMIX_CUPS_SONAME "libcups.so.2"
#endif

namespace {

CupsLibrary library;
const CupsLibrary* loaded = nullptr;

// Made when first needed: the program starts without a constructor to run.
std::string& LoadError() {
  static std::string error;
  return error;
}

// F comes from the slot's declared type, so the compiler cannot notice a name that belongs to
// another function.
template <typename F>
bool Bind(void* handle, F& slot, const char* name) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    LoadError() = std::string(VELLUMIX_CUPS_SONAME) + " lacks " + name;
    return false;
  }
  slot = reinterpret_cast<F>(symbol);
  return true;
}

void Load() {
  // RTLD_NOW makes unresolved functions fail here, not at some later call.
  void* handle = ::dlopen(VELLUMIX_CUPS_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror() clears its message when read, so it is called once and the result kept.
    const char* why = ::dlerror();
    LoadError() = why != nullptr ? why : VELLUMIX_CUPS_SONAME " could not be loaded";
    return;
  }
  CupsLibrary& l = library;
  // The chain stops at the first missing symbol, which the error then names, as in "libcups.so.2
  // lacks cupsCreateJob". A field added to CupsLibrary needs its Bind here, or it stays null in a
  // published table.
  const bool bound =
      Bind(handle, l.addOption, "cupsAddOption") && Bind(handle, l.cancelJob2, "cupsCancelJob2") &&
      Bind(handle, l.createJob, "cupsCreateJob") && Bind(handle, l.doRequest, "cupsDoRequest") &&
      Bind(handle, l.encryption, "cupsEncryption") &&
      Bind(handle, l.finishDocument, "cupsFinishDocument") &&
      Bind(handle, l.freeDests, "cupsFreeDests") &&
      Bind(handle, l.freeOptions, "cupsFreeOptions") &&
      Bind(handle, l.getOption, "cupsGetOption") &&
      Bind(handle, l.getNamedDest, "cupsGetNamedDest") &&
      Bind(handle, l.lastError, "cupsLastError") &&
      Bind(handle, l.lastErrorString, "cupsLastErrorString") &&
      Bind(handle, l.server, "cupsServer") &&
      Bind(handle, l.setPasswordCB2, "cupsSetPasswordCB2") &&
      Bind(handle, l.startDocument, "cupsStartDocument") && Bind(handle, l.user, "cupsUser") &&
      Bind(handle, l.writeRequestData, "cupsWriteRequestData") &&
      Bind(handle, l.httpClearFields, "httpClearFields") &&
      Bind(handle, l.httpClose, "httpClose") && Bind(handle, l.httpFlush, "httpFlush") &&
      Bind(handle, l.httpGet, "httpGet") && Bind(handle, l.httpRead2, "httpRead2") &&
      Bind(handle, l.httpConnect2, "httpConnect2") &&
      Bind(handle, l.httpFlushWrite, "httpFlushWrite") && Bind(handle, l.httpGetFd, "httpGetFd") &&
      Bind(handle, l.httpGetStatus, "httpGetStatus") &&
      Bind(handle, l.httpSeparateURI, "httpSeparateURI") &&
      Bind(handle, l.httpSetTimeout, "httpSetTimeout") &&
      Bind(handle, l.httpStatus, "httpStatus") && Bind(handle, l.httpUpdate, "httpUpdate") &&
      Bind(handle, l.ippAddString, "ippAddString") &&
      Bind(handle, l.ippAddStrings, "ippAddStrings") &&
      Bind(handle, l.ippAddInteger, "ippAddInteger") && Bind(handle, l.ippDelete, "ippDelete") &&
      Bind(handle, l.ippFirstAttribute, "ippFirstAttribute") &&
      Bind(handle, l.ippGetCount, "ippGetCount") && Bind(handle, l.ippGetName, "ippGetName") &&
      Bind(handle, l.ippNextAttribute, "ippNextAttribute") &&
      Bind(handle, l.ippFindAttribute, "ippFindAttribute") &&
      Bind(handle, l.ippGetInteger, "ippGetInteger") &&
      Bind(handle, l.ippGetStatusCode, "ippGetStatusCode") &&
      Bind(handle, l.ippGetString, "ippGetString") &&
      Bind(handle, l.ippNewRequest, "ippNewRequest") && Bind(handle, l.ippPort, "ippPort") &&
      Bind(handle, l.ippWriteIO, "ippWriteIO");
  // Slots already bound now point into a closed library; loaded stays null, so Cups() never hands
  // them out.
  if (!bound) {
    ::dlclose(handle);
    return;
  }
  loaded = &library;  // kept loaded for the rest of the run
}

}  // namespace

const CupsLibrary* Cups() {
  // Concurrent first callers wait here until Load() returns, so loaded is settled before it is
  // read.
  static const bool tried = (Load(), true);  // once, even with threads
  static_cast<void>(tried);
  return loaded;
}

std::string CupsLoadError() {
  Cups();
  return LoadError();
}
