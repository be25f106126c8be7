#!/usr/bin/env node
// Writes src/history/price_table.cpp, the prices of Claude's and OpenAI's
// models (Claude Code's and Codex's), from the
// price list package pinned in ui/package.json (@pydantic/genai-prices).
// Updating the prices is one command: bump the package, run this script.
//   script/gen-prices.mjs           writes the table
//   script/gen-prices.mjs --check   fails when the checked-in table differs from
//                               what the pinned package gives
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = join(repo, 'src/history/price_table.cpp');
const packageName = '@pydantic/genai-prices';
const requireFromUi = createRequire(join(repo, 'ui/package.json'));

function fail(message) {
  console.error(`gen-prices: ${message}`);
  process.exit(1);
}

let prices, version;
try {
  prices = requireFromUi(packageName);
  version = JSON.parse(readFileSync(requireFromUi.resolve(`${packageName}/package.json`), 'utf8')).version;
} catch (e) {
  // Older packages do not export package.json; find it beside the entry point.
  try {
    const entry = requireFromUi.resolve(packageName);
    version = JSON.parse(readFileSync(join(dirname(entry), '..', 'package.json'), 'utf8')).version;
  } catch {
    fail(`cannot load ${packageName} from ui/node_modules (run script/setup): ${e.message}`);
  }
}

// Match rules: one term, or "or" of terms. Anything else would need a matcher
// the backend does not have, so it stops the generation.
function terms(match, model) {
  if ('or' in match) return match.or.flatMap((m) => terms(m, model));
  const kinds = ['equals', 'starts_with', 'ends_with', 'contains', 'regex'];
  const kind = kinds.find((k) => k in match);
  if (!kind || Object.keys(match).length !== 1) fail(`model ${model}: unsupported match ${JSON.stringify(match)}`);
  // The backend compares with the id lower-cased, as the package does.
  return [[kind, kind === 'regex' ? match[kind] : match[kind].toLowerCase()]];
}

// A price is a number or {base, tiers: [{start, price}]}. Every priced unit of
// a model must share one tier start; the backend knows one long-input tier.
function split(value, model, key, tier) {
  if (value === undefined) return undefined;
  if (typeof value === 'number') return { base: value, long: value };
  if (value.tiers.length !== 1) fail(`model ${model}: ${key} has ${value.tiers.length} tiers`);
  const [{ start, price }] = value.tiers;
  if (tier.start !== undefined && tier.start !== start) fail(`model ${model}: tiers start at ${tier.start} and ${start}`);
  tier.start = start;
  return { base: value.base, long: price };
}

function modelPrices(p, model) {
  const tier = {};
  const input = split(p.input_mtok, model, 'input_mtok', tier);
  const output = split(p.output_mtok, model, 'output_mtok', tier);
  if (!input || !output) fail(`model ${model}: no input or output price`);
  // Like the package, cache tokens without a price of their own pay their
  // parent's: 1-hour writes those of writes, writes and reads those of input.
  const write = split(p.cache_write_mtok, model, 'cache_write_mtok', tier) ?? input;
  const read = split(p.cache_read_mtok, model, 'cache_read_mtok', tier) ?? input;
  const write1h = split(p.cache_write_1h_mtok, model, 'cache_write_1h_mtok', tier) ?? write;
  const row = (k) => `{${[input, output, write, read, write1h].map((u) => num(u[k])).join(', ')}}`;
  return tier.start === undefined ? `{${row('base')}}` : `{${row('base')}, ${tier.start}, ${row('long')}}`;
}

function num(n) {
  if (!Number.isFinite(n) || n < 0) fail(`bad price ${n}`);
  return Number.isInteger(n) ? `${n}.0` : String(n);
}

function since(constraint, model) {
  if (!constraint) return '0';
  if (constraint.type !== 'start_date') fail(`model ${model}: unsupported constraint ${JSON.stringify(constraint)}`);
  return String(Date.parse(`${constraint.start_date}T00:00:00Z`) / 1000);
}

const cpp = (s) => JSON.stringify(s); // JSON string escapes are valid C++ here (ASCII patterns)

const blocks = [];
const tables = [];
for (const [providerId, name] of [['anthropic', 'claude'], ['openai', 'openai']]) {
  const provider = prices.findProvider({ providerId });
  if (!provider) fail(`${packageName} ${version} has no ${providerId} provider`);
  const rows = [];
  // Models not billed by input and output tokens (audio, embeddings,
  // moderation) price no agent's response.
  const tokenPriced = (m) =>
    (Array.isArray(m.prices) ? m.prices.map((d) => d.prices) : [m.prices]).every(
      (p) => p.input_mtok !== undefined && p.output_mtok !== undefined,
    );
  provider.models.filter(tokenPriced).forEach((m, i) => {
    const match = terms(m.match, m.id).map(([kind, text]) => `{Match::${kind}, ${cpp(text)}}`);
    const dated = Array.isArray(m.prices) ? m.prices : [{ prices: m.prices }];
    // The package takes the last entry whose start has come, else the first.
    const list = dated.map((d, j) => `{${j === 0 ? '0' : since(d.constraint, m.id)}, ${modelPrices(d.prices, m.id)}}`);
    blocks.push(`constexpr MatchTerm ${name}_match${i}[] = {${match.join(', ')}};`);
    blocks.push(`constexpr DatedPrices ${name}_prices${i}[] = {${list.join(', ')}};`);
    rows.push(`    {${cpp(m.id)}, ${name}_match${i}, ${name}_prices${i}},`);
  });
  tables.push({ name, rows });
}

// The day the snapshot was taken; a check keeps the day of the checked-in one.
const check = process.argv.includes('--check');
let current = '';
try {
  current = readFileSync(out, 'utf8');
} catch {}
const taken = (check && /^\/\/ Snapshot taken (\S+)\.$/m.exec(current)?.[1]) || new Date().toISOString().slice(0, 10);

const text = `// Generated by script/gen-prices.mjs from ${packageName} ${version} (MIT); do not edit.
// Snapshot taken ${taken}.
// Prices in US dollars per million tokens: input, output, cache write (5
// minutes), cache read, cache write (1 hour); then the input size above which
// the second set applies.
#include "history/pricing.hpp"

namespace nolvi::history::detail {

namespace {

${blocks.join('\n')}

${tables.map((t) => `constexpr PricedModel ${t.name}_models[] = {\n${t.rows.join('\n')}\n};`).join('\n\n')}

}  // namespace

${tables.map((t) => `const std::span<const PricedModel> ${t.name}_price_table = ${t.name}_models;`).join('\n')}
const std::string_view price_table_source = "${packageName} ${version}";

}  // namespace nolvi::history::detail
`;

if (check) {
  if (current !== text)
    fail(`src/history/price_table.cpp does not match ${packageName} ${version}; run script/gen-prices.mjs`);
  console.log(`gen-prices: the table matches ${packageName} ${version}`);
} else {
  writeFileSync(out, text);
  console.log(`gen-prices: wrote src/history/price_table.cpp from ${packageName} ${version}`);
}
