// The host's clock as DOS sees it: file times as packed DOS stamps in local
// time, today's date, and delays that sleep.
#pragma once

#include <cstdint>
#include <ctime>

// A host time as a packed DOS date and time, seconds halved; times before
// 1980 or after 2107 become the nearest stamp DOS can hold.
std::uint32_t PackHostTime(std::time_t t);
// The host time of a packed DOS stamp, read as local time.
std::time_t HostTimeOf(std::uint32_t stamp);
// DOS 2Ah.
void HostToday(int& year, int& month, int& day);
// Sleeps (no busy loop); a signal does not cut it short.
void SleepMs(unsigned ms);
