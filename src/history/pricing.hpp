#pragma once
// What one model response costs. Prices come by model id from a table
// generated out of a published price list (price_table.cpp). Claude ids it
// does not know are priced by family (opus, haiku, else sonnet); an OpenAI id
// it does not know has no price.
#include "history/history.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace nolvi::history::detail {

// A model's prices at one time. A request whose input (uncached, written to
// and read from the cache together) is above `long_input_above` tokens pays
// `long_input` for every token instead.
struct ModelPrices {
    Prices base;
    std::uint64_t long_input_above = UINT64_MAX;
    Prices long_input = base;
};

// The generated table: each model's id patterns (any one matches the id
// lower-cased and trimmed) and its prices, oldest first, each from `since`
// (Unix seconds) on.
enum class Match { equals, starts_with, ends_with, contains, regex };
struct MatchTerm {
    Match kind;
    std::string_view text;
};
struct DatedPrices {
    std::int64_t since;
    ModelPrices prices;
};
struct PricedModel {
    std::string_view id;
    std::span<const MatchTerm> match;
    std::span<const DatedPrices> prices;
};
extern const std::span<const PricedModel> claude_price_table, openai_price_table;
extern const std::string_view price_table_source;  // the package and version it came from

// A table's entry for a model id; nullptr when it knows none.
const PricedModel* find_priced_model(std::string_view model, std::span<const PricedModel> table = claude_price_table);

// One model id's prices over time, looked up once.
class ModelPricing {
public:
    // A Claude model's prices.
    explicit ModelPricing(std::string_view model);
    // An OpenAI model's prices; nullopt when the table does not list it.
    static std::optional<ModelPricing> openai(std::string_view model);
    // The prices of a response made at `when` (Unix seconds); the latest
    // prices when the time is unknown.
    const ModelPrices& at(std::optional<std::int64_t> when) const;

private:
    ModelPricing() = default;
    std::span<const DatedPrices> dated_;
    DatedPrices family_{};
};

// Dollars for one response.
double response_cost(const Tokens& tokens, const ModelPrices& prices);

}  // namespace nolvi::history::detail
