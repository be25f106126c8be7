// The usage report: tokens, responses and cost over every transcript, in
// total, per day, per project directory and per model.
#include "history/history.hpp"
#include "history/day.hpp"
#include "history/pricing.hpp"
#include "history/record.hpp"
#include "history/rollout.hpp"
#include "history/store.hpp"
#include "history/text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <optional>

namespace nolvi::history {

using namespace detail;

namespace {

constexpr std::uint32_t none = UINT32_MAX;

// Strings numbered in order of first appearance, so that each response keeps
// small indexes.
class NumberedNames {
public:
    std::uint32_t id(std::string_view name) {
        // Records in a row mostly repeat the model and the day.
        if (last_ != none && names_[last_] == name) return last_;
        auto next = std::uint32_t(names_.size());
        last_ = index_.find_or_add(name, next);
        if (last_ == next) names_.emplace_back(name);
        return last_;
    }
    const std::string& operator[](std::uint32_t i) const { return names_[i]; }
    std::uint32_t size() const { return std::uint32_t(names_.size()); }

private:
    SlotIndex index_;
    std::vector<std::string> names_;
    std::uint32_t last_ = none;  // the last name asked for
};

constexpr std::int64_t no_time = INT64_MIN;

// One billed response, as its largest record met anywhere in the store.
struct Response {
    Tokens tokens;
    std::uint32_t project, model, day;
    std::int64_t when;  // Unix seconds, or no_time
    Agent agent;
};

// A response as one transcript has it: its largest record there.
struct FileResponse {
    Tokens tokens;
    std::uint32_t model, day;  // in the transcript's own names
    std::int64_t when;
    std::uint32_t key_size;    // of its key in FileUsage::keys; `none` when it counts alone
};

// Adds `response` at `slot` when the slot is new (the end of `kept`), else
// keeps the larger of it and the copy already there; of equal copies, the
// first met.
template <typename R>
void keep_larger(std::vector<R>& kept, std::uint32_t slot, const R& response) {
    if (slot == kept.size()) kept.push_back(response);
    else if (token_total(response.tokens) > token_total(kept[slot].tokens)) kept[slot] = response;
}

// What one transcript brings to the report, gathered apart from the other
// transcripts so that several threads can read them.
struct FileUsage {
    bool read = false;  // false when the file is left out
    std::optional<std::string> cwd;  // the first
    bool billed = false;             // a record has usage
    bool billed_from_cwd = false;    // a record at or after the first cwd has usage
    NumberedNames models, days;
    std::string keys;                     // the responses' keys back to back
    std::vector<FileResponse> responses;  // in order of first appearance
};

// What one scanning thread reuses from transcript to transcript.
struct Scanner {
    FileReader reader;
    RecordParser parser;
    Record record;
    SlotIndex slots;  // of the transcript's responses
    std::string key;
    LocalDays days;
};

void tally_file(const std::string& path, Scanner& scanner, FileUsage& out) {
    // Plain references, not a structured binding: clang 14 (the fuzzing
    // build) cannot capture bindings in the lambdas below.
    auto& reader = scanner.reader;
    auto& parser = scanner.parser;
    auto& record = scanner.record;
    auto& slots = scanner.slots;
    auto& key = scanner.key;
    auto& local_days = scanner.days;
    auto text = reader.read(path, scan_size_limit);
    if (!text) return;
    slots.clear();
    std::uint32_t model = none;  // the model does not carry over between files
    // Until the file's cwd is known every line may supply it.
    auto every_line = [&] { return !out.cwd; };
    bool utf8 = for_each_billing_line(*text, every_line, [&](std::string_view line) {
        if (!parser.parse(line, false, record)) return false;
        if (!out.cwd && record.cwd) out.cwd.emplace(*record.cwd);
        if (record.model) model = out.models.id(*record.model);
        if (!record.has_usage) return true;
        out.billed = true;
        if (out.cwd) out.billed_from_cwd = true;
        std::uint32_t day = none;
        std::int64_t when = no_time;
        if (record.timestamp) {
            // A timestamp that is no date-time keeps its first ten characters as its day.
            auto moment = parse_timestamp(*record.timestamp);
            std::string_view date = moment ? local_days.day_of(*moment) : first_chars(*record.timestamp, 10);
            if (!date.empty()) day = out.days.id(date);
            when = moment.value_or(no_time);
        }
        FileResponse r{record.tokens, model, day, when, none};
        auto next = std::uint32_t(out.responses.size());
        auto slot = next;
        key.clear();
        if (append_response_key(key, record)) {
            r.key_size = std::uint32_t(key.size());
            slot = slots.find_or_add(key, next);
            if (slot == next) out.keys += key;
        }
        keep_larger(out.responses, slot, r);
        return true;
    });
    if (utf8) out.read = true;
    else out = FileUsage{};
}

// One more message in a running sum (of an agent, a day, all).
template <typename Sum>
void add_message(Sum& sum, double cost, const Tokens& tokens) {
    sum.cost_usd += cost;
    sum.tokens.input += tokens.input;
    sum.tokens.output += tokens.output;
    sum.tokens.cache_creation += tokens.cache_creation;
    sum.tokens.cache_read += tokens.cache_read;
    ++sum.messages;
}

}  // namespace

UsageReport compute_usage_stats(std::optional<Agent> only, std::size_t threads) {
    UsageReport report;
    auto store = only == Agent::codex ? std::nullopt : transcript_store();
    std::vector<DirEntry> projects;
    if (store && !list_dir(*store, Want::kinds, projects)) projects.clear();

    // The days of this call are those of the zone in force now.
    tzset();
    NumberedNames project_names, model_names, days;
    struct Job {
        std::string path;
        std::uint32_t project;
        std::size_t dir;  // in `projects`
    };
    std::vector<Job> jobs;
    std::vector<DirEntry> files;
    std::vector<std::string> side_files;
    for (std::size_t d = 0; d < projects.size(); ++d) {
        if (!projects[d].is_dir) continue;
        std::string dir = *store + "/" + projects[d].name;
        files.clear();
        if (!list_dir(dir, Want::kinds, files)) continue;
        std::uint32_t project = project_names.id(lossy_utf8(projects[d].name));
        side_files.clear();
        for (const auto& file : files) {
            if (has_jsonl_extension(file.name)) jobs.push_back({dir + "/" + file.name, project, d});
            else if (file.is_dir) list_side_files(dir + "/" + file.name, side_files);
        }
        // Subagents' and compactions' calls, after the project's transcripts.
        for (auto& file : side_files) jobs.push_back({std::move(file), project, d});
    }

    std::vector<std::string> project_cwd(project_names.size());  // the cwd the report shows
    std::vector<Response> responses;
    // Resumed sessions copy earlier records into new files, so a response is
    // recognised across the whole store.
    SlotIndex index;
    std::vector<Scanner> scanners(std::max<std::size_t>(threads, 1));
    std::vector<FileUsage> usages(jobs.size());
    std::optional<std::string> known_cwd;  // for the directory at hand, across its files
    std::vector<std::uint32_t> model_ids, day_ids;
    auto add = [&](std::size_t i) {
        FileUsage file = std::move(usages[i]);
        const Job& job = jobs[i];
        if (i == 0 || jobs[i - 1].dir != job.dir) known_cwd.reset();
        if (!file.read) return;
        bool billed_with_cwd = known_cwd ? file.billed : file.billed_from_cwd;
        if (!known_cwd) known_cwd = std::move(file.cwd);
        if (billed_with_cwd && project_cwd[job.project].empty()) project_cwd[job.project] = *known_cwd;
        model_ids.clear();
        for (std::uint32_t m = 0; m < file.models.size(); ++m) model_ids.push_back(model_names.id(file.models[m]));
        day_ids.clear();
        for (std::uint32_t d = 0; d < file.days.size(); ++d) day_ids.push_back(days.id(file.days[d]));
        std::size_t key_at = 0;
        for (const auto& f : file.responses) {
            Response r{f.tokens, job.project, f.model == none ? none : model_ids[f.model], f.day == none ? none : day_ids[f.day],
                       f.when, Agent::claude};
            auto next = std::uint32_t(responses.size());
            auto slot = next;
            if (f.key_size != none) {
                slot = index.find_or_add(std::string_view(file.keys).substr(key_at, f.key_size), next);
                key_at += f.key_size;
            }
            keep_larger(responses, slot, r);
        }
    };
    run_in_order(
        jobs.size(), scanners.size(),
        [&](std::size_t i, std::size_t thread) { tally_file(jobs[i].path, scanners[thread], usages[i]); }, add);

    if (only != Agent::claude) {
        // Codex's responses: each once across the store, as forks and resumed
        // threads may repeat them.
        auto files = enumerate_rollouts();
        struct CodexScanner {
            FileReader reader;
            RolloutParser parser;
        };
        std::vector<CodexScanner> codex_scanners(scanners.size());
        std::vector<Rollout> rollouts(files.size());
        SlotIndex codex_index;
        LocalDays local_days;
        auto read = [&](std::size_t i, std::size_t thread) {
            auto& scanner = codex_scanners[thread];
            auto text = scanner.reader.read(files[i].path, scan_size_limit);
            if (text && valid_utf8(*text)) scanner.parser.read(*text, false, rollouts[i]);
        };
        auto add_rollout = [&](std::size_t i) {
            Rollout rollout = std::move(rollouts[i]);
            if (rollout.responses.empty()) return;
            std::uint32_t project = project_names.id(claude_project_dir(rollout.cwd));
            if (project_cwd.size() <= project) project_cwd.resize(project + 1);
            if (project_cwd[project].empty()) project_cwd[project] = rollout.cwd;
            model_ids.clear();
            for (const auto& m : rollout.models) model_ids.push_back(model_names.id(m));
            for (const auto& f : rollout.responses) {
                std::uint32_t day = f.when ? days.id(local_days.day_of(*f.when)) : none;
                Response r{f.tokens, project, f.model == no_model ? none : model_ids[f.model], day, f.when.value_or(no_time),
                           Agent::codex};
                auto next = std::uint32_t(responses.size());
                keep_larger(responses, codex_index.find_or_add(f.key, next), r);
            }
        };
        run_in_order(files.size(), codex_scanners.size(), read, add_rollout);
    }
    project_cwd.resize(project_names.size());

    std::vector<ModelPricing> model_prices;
    std::vector<std::optional<ModelPricing>> openai_prices;
    for (std::uint32_t i = 0; i < model_names.size(); ++i) {
        model_prices.emplace_back(model_names[i]);
        openai_prices.push_back(ModelPricing::openai(model_names[i]));
    }
    const ModelPricing unnamed("");
    // Claude first, whichever agent's responses came first.
    UsageReport::AgentTotal agents[2];
    agents[0].agent = Agent::claude;
    agents[1].agent = Agent::codex;
    report.daily.resize(days.size());
    report.per_project.resize(project_names.size());
    report.per_model.resize(model_names.size());
    std::vector<bool> project_seen(project_names.size()), model_seen(model_names.size());
    for (const auto& r : responses) {
        std::optional<std::int64_t> when;
        if (r.when != no_time) when = r.when;
        // A Codex response of a model the price list does not know has no
        // cost; a Claude one is priced by its family.
        double cost = 0;
        if (r.agent == Agent::claude) {
            cost = response_cost(r.tokens, (r.model == none ? unnamed : model_prices[r.model]).at(when));
        } else if (r.model != none && openai_prices[r.model]) {
            cost = response_cost(r.tokens, openai_prices[r.model]->at(when));
        } else {
            ++report.total.unpriced_messages;
            if (r.model != none) report.per_model[r.model].priced = false;
        }
        add_message(agents[r.agent == Agent::codex], cost, r.tokens);
        add_message(report.total, cost, r.tokens);
        if (r.day != none) add_message(report.daily[r.day], cost, r.tokens);
        auto& p = report.per_project[r.project];
        project_seen[r.project] = true;
        p.cost_usd += cost;
        p.input_tokens += r.tokens.input;
        p.output_tokens += r.tokens.output;
        ++p.messages;
        if (r.model != none) {
            model_seen[r.model] = true;
            report.per_model[r.model].cost_usd += cost;
            ++report.per_model[r.model].messages;
        }
    }
    for (const auto& agent : agents)
        if (agent.messages > 0) report.per_agent.push_back(agent);
    for (std::uint32_t i = 0; i < days.size(); ++i) report.daily[i].date = days[i];
    for (std::uint32_t i = 0; i < project_names.size(); ++i) {
        report.per_project[i].project_dir = project_names[i];
        report.per_project[i].cwd = project_cwd[i];
    }
    for (std::uint32_t i = 0; i < model_names.size(); ++i) report.per_model[i].model = model_names[i];
    // Names met only on records that were not billed, or whose response was
    // kept elsewhere, have no entry.
    std::size_t i = 0;
    std::erase_if(report.per_project, [&](const auto&) { return !project_seen[i++]; });
    i = 0;
    std::erase_if(report.per_model, [&](const auto&) { return !model_seen[i++]; });
    std::sort(report.daily.begin(), report.daily.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    auto by_cost = [](const auto& a, const auto& b) { return a.cost_usd > b.cost_usd; };
    std::stable_sort(report.per_project.begin(), report.per_project.end(), by_cost);
    std::stable_sort(report.per_model.begin(), report.per_model.end(), by_cost);
    return report;
}

void to_json(nlohmann::ordered_json& out, const UsageReport& r) {
    using json = nlohmann::ordered_json;
    json total = json::object();
    total["cost_usd"] = r.total.cost_usd;
    total["input_tokens"] = r.total.tokens.input;
    total["output_tokens"] = r.total.tokens.output;
    total["cache_creation_tokens"] = r.total.tokens.cache_creation;
    total["cache_read_tokens"] = r.total.tokens.cache_read;
    total["messages"] = r.total.messages;
    total["unpriced_messages"] = r.total.unpriced_messages;
    json per_agent = json::array();
    for (const auto& a : r.per_agent)
        per_agent.push_back({{"agent", agent_name(a.agent)},
                             {"cost_usd", a.cost_usd},
                             {"input_tokens", a.tokens.input},
                             {"output_tokens", a.tokens.output},
                             {"cache_creation_tokens", a.tokens.cache_creation},
                             {"cache_read_tokens", a.tokens.cache_read},
                             {"messages", a.messages}});
    json daily = json::array(), per_project = json::array(), per_model = json::array();
    for (const auto& d : r.daily)
        daily.push_back({{"date", d.date},
                         {"cost_usd", d.cost_usd},
                         {"input_tokens", d.tokens.input},
                         {"output_tokens", d.tokens.output},
                         {"cache_creation_tokens", d.tokens.cache_creation},
                         {"cache_read_tokens", d.tokens.cache_read},
                         {"messages", d.messages}});
    for (const auto& p : r.per_project)
        per_project.push_back({{"project_dir", p.project_dir},
                               {"cwd", p.cwd},
                               {"cost_usd", p.cost_usd},
                               {"input_tokens", p.input_tokens},
                               {"output_tokens", p.output_tokens},
                               {"messages", p.messages}});
    for (const auto& m : r.per_model)
        per_model.push_back({{"model", m.model}, {"cost_usd", m.cost_usd}, {"messages", m.messages}, {"priced", m.priced}});
    out = json::object();
    out["total"] = std::move(total);
    out["per_agent"] = std::move(per_agent);
    out["daily"] = std::move(daily);
    out["per_project"] = std::move(per_project);
    out["per_model"] = std::move(per_model);
}

}  // namespace nolvi::history
