// libcups, loaded when the print system is first needed: most runs print to
// a file or a port and never reach it, and linking it in would make every
// run load and relocate the thirty-odd libraries it brings (about 5 ms and
// 5 MB of each run).
#pragma once

#include <cups/cups.h>

#include <string>

struct CupsLibrary {
  decltype(&::cupsCancelJob2) cancelJob2;
  decltype(&::cupsCreateJob) createJob;
  decltype(&::cupsDoRequest) doRequest;
  decltype(&::cupsEncryption) encryption;
  decltype(&::cupsFinishDocument) finishDocument;
  decltype(&::cupsFreeDests) freeDests;
  decltype(&::cupsGetNamedDest) getNamedDest;
  decltype(&::cupsLastError) lastError;
  decltype(&::cupsLastErrorString) lastErrorString;
  decltype(&::cupsServer) server;
  decltype(&::cupsSetPasswordCB2) setPasswordCB2;
  decltype(&::cupsStartDocument) startDocument;
  decltype(&::cupsUser) user;
  decltype(&::cupsWriteRequestData) writeRequestData;
  decltype(&::httpClose) httpClose;
  decltype(&::httpConnect2) httpConnect2;
  decltype(&::httpFlushWrite) httpFlushWrite;
  decltype(&::httpGetFd) httpGetFd;
  decltype(&::httpGetStatus) httpGetStatus;
  decltype(&::httpSetTimeout) httpSetTimeout;
  decltype(&::httpStatus) httpStatus;
  decltype(&::httpUpdate) httpUpdate;
  decltype(&::ippAddString) ippAddString;
  decltype(&::ippAddStrings) ippAddStrings;
  decltype(&::ippDelete) ippDelete;
  decltype(&::ippFindAttribute) ippFindAttribute;
  decltype(&::ippGetInteger) ippGetInteger;
  decltype(&::ippGetStatusCode) ippGetStatusCode;
  decltype(&::ippGetString) ippGetString;
  decltype(&::ippNewRequest) ippNewRequest;
  decltype(&::ippPort) ippPort;
};

// The library, loaded at the first call; nullptr when it cannot be loaded,
// which the callers treat as a machine without a print system.
const CupsLibrary* Cups();
// Why the library could not be loaded; empty when it was.
std::string CupsLoadError();
