// Time sources of the back office. Session expiry runs on an injectable monotonic clock.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace movira {

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;
// Wall-clock time, for what must outlive the process (the expiry of a stored session).
using WallNow = std::function<std::chrono::system_clock::time_point()>;

// Local wall-clock time as "YYYY-MM-DD HH:MM:SS", how the database stores moments.
std::string localTimestamp();
// Today's local date as "YYYY-MM-DD".
std::string localDate();

} // namespace movira
