// libcups, loaded when the print system is first needed: most runs print to
// a file or a port and never reach it, and linking it in would make every
// run load and relocate the thirty-odd libraries it brings (about 5 ms and
// 5 MB of each run).
#pragma once

#include <cups/cups.h>

#include <string>

struct CupsLibrary {
  decltype(&::cupsAddOption) addOption;
  decltype(&::cupsCancelJob2) cancelJob2;
  decltype(&::cupsCreateJob) createJob;
  decltype(&::cupsDoRequest) doRequest;
  decltype(&::cupsEncryption) encryption;
  decltype(&::cupsFinishDocument) finishDocument;
  decltype(&::cupsFreeDests) freeDests;
  decltype(&::cupsFreeOptions) freeOptions;
  decltype(&::cupsGetOption) getOption;
  decltype(&::cupsGetNamedDest) getNamedDest;
  decltype(&::cupsLastError) lastError;
  decltype(&::cupsLastErrorString) lastErrorString;
  decltype(&::cupsServer) server;
  decltype(&::cupsSetPasswordCB2) setPasswordCB2;
  decltype(&::cupsStartDocument) startDocument;
  decltype(&::cupsUser) user;
  decltype(&::cupsWriteRequestData) writeRequestData;
  decltype(&::httpClearFields) httpClearFields;
  decltype(&::httpClose) httpClose;
  decltype(&::httpConnect2) httpConnect2;
  decltype(&::httpFlush) httpFlush;
  decltype(&::httpFlushWrite) httpFlushWrite;
  decltype(&::httpGet) httpGet;
  decltype(&::httpGetFd) httpGetFd;
  decltype(&::httpGetStatus) httpGetStatus;
  decltype(&::httpRead2) httpRead2;
  decltype(&::httpSeparateURI) httpSeparateURI;
  decltype(&::httpSetTimeout) httpSetTimeout;
  decltype(&::httpStatus) httpStatus;
  decltype(&::httpUpdate) httpUpdate;
  decltype(&::ippAddString) ippAddString;
  decltype(&::ippAddStrings) ippAddStrings;
  decltype(&::ippAddInteger) ippAddInteger;
  decltype(&::ippDelete) ippDelete;
  decltype(&::ippFirstAttribute) ippFirstAttribute;
  decltype(&::ippGetCount) ippGetCount;
  decltype(&::ippGetName) ippGetName;
  decltype(&::ippNextAttribute) ippNextAttribute;
  decltype(&::ippFindAttribute) ippFindAttribute;
  decltype(&::ippGetInteger) ippGetInteger;
  decltype(&::ippGetStatusCode) ippGetStatusCode;
  decltype(&::ippGetString) ippGetString;
  decltype(&::ippNewRequest) ippNewRequest;
  decltype(&::ippPort) ippPort;
  decltype(&::ippWriteIO) ippWriteIO;
};

// The library, loaded at the first call; nullptr when it cannot be loaded,
// which the callers treat as a machine without a print system.
const CupsLibrary* Cups();
// Why the library could not be loaded; empty when it was.
std::string CupsLoadError();
