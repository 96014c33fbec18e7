// Exact host paths for the vellumix command: files opened as they are
// named, with no DOS name rules and no device names, and the standard
// streams as file handles. Results are the host's error numbers (errno).
#pragma once

#include <string_view>

#include "platform/Platform.h"
#include "platform/linux/LinuxFiles.h"

HostPathInfo DescribeHostPath(std::string_view path);
// For reading; a directory is EISDIR.
int OpenHostFile(LinuxFiles& files, std::string_view path, dos::Handle& handle);
// For writing, created or emptied.
int CreateHostFile(LinuxFiles& files, std::string_view path, dos::Handle& handle);
// A handle of its own on the open descriptor fd (0 or 1): EBADF when it is
// closed.
int OpenStandardStream(LinuxFiles& files, int fd, dos::Handle& handle);
// The descriptor is a pipe (or socket) whose reader has gone: no write to it
// can ever succeed again.
bool ReaderHasGone(int fd);
// Opening the device for writing, as the printer port will: 0 or errno.
int TryPortDevice(std::string_view path);
