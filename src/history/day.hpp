#pragma once
// Moments of transcript records and the local calendar days they fall on.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nolvi::history::detail {

// Unix seconds of an ISO 8601 date-time as Claude Code writes it
// ("2025-01-31T23:59:59.000Z"; an offset such as "+02:00" instead of "Z", or
// none for UTC); nullopt when the text is not one.
std::optional<std::int64_t> parse_timestamp(std::string_view text);

// The local calendar date (YYYY-MM-DD) of a moment in the C library's time
// zone, so that days start at the user's midnight and daylight-saving changes
// come out right. Remembers the last quarter hour it looked up, as records
// come in time order. Call tzset() before a scan so that a changed zone is seen.
class LocalDays {
public:
    std::string_view day_of(std::int64_t unix_seconds);

private:
    std::int64_t quarter_ = INT64_MIN;  // every zone offset is a whole number of quarter hours
    char day_[11] = {};
};

}  // namespace nolvi::history::detail
