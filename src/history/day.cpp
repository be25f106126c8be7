/*
 * Turns ISO 8601 date-time text into Unix seconds, and Unix seconds into a local YYYY-MM-DD date.
 * parse_timestamp checks each field at its fixed position and its range, skips any fraction of a
 * second, subtracts an offset if there is one, and counts whole days from the civil date.
 * LocalDays::day_of formats the date with localtime_r and keeps the result for the whole quarter
 * hour, so later moments in the same quarter reuse the buffer.
 */
#include "history/day.hpp"

#include <ctime>

namespace nolvi::history::detail {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the previous year's last months, so a leap day falls at the
    // end of the counted year. Example, 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080,
    // and 4*146097+135080-719468=0.
    y -= m <= 2;
    // Rounds down for negative years, so each era starts on a multiple of 400.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    auto yoe = unsigned(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

// Reads `n` digits at `at`; false when they are not all digits.
bool digits(std::string_view s, std::size_t at, std::size_t n, unsigned& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + unsigned(s[i] - '0');
    }
    return true;
}

}  // namespace

std::optional<std::int64_t> parse_timestamp(std::string_view s) {
    unsigned year, month, day, hour, minute, second;
    if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
        !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, hour) ||
        s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
        return std::nullopt;
    static constexpr unsigned month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > month_days[month - 1] || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    // At least one digit must follow a '.', but the fraction is not kept.
    std::size_t i = 19;
    if (i < s.size() && s[i] == '.') {
        ++i;
        std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == start) return std::nullopt;
    }
    std::int64_t offset = 0;
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        unsigned oh, om;
        if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2, om) || oh > 23 ||
            om > 59)
            return std::nullopt;
        // Subtracted below: 12:00+02:00 gives 10:00 UTC.
        offset = (s[i] == '+' ? 1 : -1) * std::int64_t(oh * 3600 + om * 60);
        i += 6;
    }
    if (i != s.size()) return std::nullopt;
    return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
}

std::string_view LocalDays::day_of(std::int64_t when) {
    // Rounds down for moments before 1970, so -1 falls in quarter -1, not 0.
    std::int64_t quarter = when >= 0 ? when / 900 : (when - 899) / 900;
    if (quarter != quarter_) {
        auto t = std::time_t(when);
        std::tm local;
        // On failure the empty view is returned and the cached quarter is left unchanged.
        if (!localtime_r(&t, &local)) return {};
        auto put = [&](std::size_t at, unsigned value, std::size_t width) {
            for (std::size_t i = width; i-- > 0; value /= 10) day_[at + i] = char('0' + value % 10);
        };
        put(0, unsigned(local.tm_year + 1900) % 10000, 4);
        day_[4] = day_[7] = '-';
        put(5, unsigned(local.tm_mon + 1), 2);
        put(8, unsigned(local.tm_mday), 2);
        quarter_ = quarter;
    }
    return {day_, 10};
}

}  // namespace nolvi::history::detail
