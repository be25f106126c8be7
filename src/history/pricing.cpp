/*
 * Prices model responses. A model id is lower-cased and trimmed, then matched against a generated
 * table, where the first entry with any matching term wins; regex terms from both tables are
 * compiled once into one shared map on first use. ModelPricing keeps the matched entry's dated
 * prices and, for Claude ids, family prices to fall back on. at() picks the prices in force at a
 * response's time, and response_cost turns that response's token counts into dollars at those
 * prices.
 */
#include "history/pricing.hpp"

#include "history/text.hpp"

#include <algorithm>
#include <map>
#include <regex>
#include <string>

namespace nolvi::history {

// "opus" is tested before "haiku", so an id holding both is priced as opus, and any other id as
// sonnet. The figures are dollars per million tokens, since response_cost divides by 1,000,000.
Prices family_prices(std::string_view model) {
    std::string lower = detail::to_lower(model);
    if (lower.find("opus") != std::string::npos) return {15.0, 75.0, 18.75, 1.5, 30.0};
    if (lower.find("haiku") != std::string::npos) return {0.8, 4.0, 1.0, 0.08, 1.6};
    return {3.0, 15.0, 3.75, 0.3, 6.0};
}

namespace detail {

namespace {

// The table's patterns, compiled once.
const std::regex& compiled(std::string_view pattern) {
    // A function-local static is built once, on first use. Its keys view the tables' own text, so
    // a pattern from neither table makes at() throw std::out_of_range.
    static const auto patterns = [] {
        std::map<std::string_view, std::regex> all;
        for (auto table : {claude_price_table, openai_price_table})
            for (const auto& model : table)
                for (const auto& term : model.match)
                    if (term.kind == Match::regex) all.emplace(term.text, std::regex(std::string(term.text)));
        return all;
    }();
    return patterns.at(pattern);
}

// The id is already lower-cased and trimmed by find_priced_model. regex_search accepts a match
// anywhere in the id, not only one that spans all of it.
bool matches(const MatchTerm& term, std::string_view id) {
    switch (term.kind) {
        case Match::equals: return id == term.text;
        case Match::starts_with: return id.starts_with(term.text);
        case Match::ends_with: return id.ends_with(term.text);
        case Match::contains: return id.find(term.text) != std::string_view::npos;
        case Match::regex: return std::regex_search(id.begin(), id.end(), compiled(term.text));
    }
    return false;
}

// Entries are tried in table order, so where patterns overlap the earlier entry wins.
const PricedModel* find_in_table(std::string_view id, std::span<const PricedModel> table) {
    for (const auto& model : table)
        if (std::any_of(model.match.begin(), model.match.end(), [&](const MatchTerm& t) { return matches(t, id); }))
            return &model;
    return nullptr;
}

}  // namespace

const PricedModel* find_priced_model(std::string_view model, std::span<const PricedModel> table) {
    return find_in_table(to_lower(trim(model)), table);
}

// family_ starts at time 0 with the family prices, and at() uses it only while dated_ stays empty
// because no table entry matched.
ModelPricing::ModelPricing(std::string_view model) : family_{0, {family_prices(model)}} {
    if (const auto* found = find_priced_model(model)) dated_ = found->prices;
}

std::optional<ModelPricing> ModelPricing::openai(std::string_view model) {
    const auto* found = find_priced_model(model, openai_price_table);
    if (!found) return std::nullopt;
    // The default constructor leaves family_ zeroed. at() reads it only if the entry lists no
    // prices at all.
    ModelPricing pricing;
    pricing.dated_ = found->prices;
    return pricing;
}

// Example: with prices since 100 and since 200, when = 150 reads the first, when = 250 the second,
// when = 50 falls back to the first, and an unknown time takes the second.
const ModelPrices& ModelPricing::at(std::optional<std::int64_t> when) const {
    if (dated_.empty()) return family_.prices;
    if (!when) return dated_.back().prices;
    // The last whose start has come, else the first.
    for (auto it = dated_.rbegin(); it != dated_.rend(); ++it)
        if (*when >= it->since) return it->prices;
    return dated_.front().prices;
}

// The long-input test sums uncached, cache-written and cache-read tokens in 128 bits so the sum
// cannot wrap. The 1-hour writes are capped at all writes so the subtraction cannot underflow.
// Example: 1000 in, 200 written (50 of them for 1h) and 300 read make 1500 input tokens, billed as
// 1000·input + 150·cache_write + 50·cache_write_1h + 300·cache_read, plus output, over 1,000,000.
double response_cost(const Tokens& t, const ModelPrices& prices) {
    auto input = (unsigned __int128)t.input + t.cache_creation + t.cache_read;
    const Prices& p = input > prices.long_input_above ? prices.long_input : prices.base;
    std::uint64_t hour = std::min(t.cache_creation_1h, t.cache_creation);
    return ((((double(t.input) * p.input + double(t.output) * p.output) + double(t.cache_creation - hour) * p.cache_write) +
             double(hour) * p.cache_write_1h) +
            double(t.cache_read) * p.cache_read) /
           1'000'000.0;
}

}  // namespace detail
}  // namespace nolvi::history
