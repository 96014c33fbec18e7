// The one map from the host's error numbers to the DOS error codes that the
// file functions return.
#pragma once

// What the failing call was doing. The same host error is a read fault
// while reading and a write fault while writing; while a file is rewritten
// through a private copy, every error beyond the few a user can act on
// (missing, too many open files, no permission, no memory) is a write fault.
enum class HostUse { kReading, kWriting, kReplacing };

int DosError(int hostError, HostUse use);
