// Work per item of the structures that must stay linear: keyed tables with
// many names in their fixed buckets (or sharing their whole hash), copies of
// large tables, and texts built piece by piece. Each runs at two sizes (most
// ten times apart); the time per item should match.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/containers/colliding_keys.h"
#include "core/containers/hash_table.h"
#include "core/strings/string.h"
#include "program/aggregate_element_tree.h"
#include "program/variable.h"

namespace {

// Distinct names as a program's symbols look: a word and a number.
std::vector<std::string> make_keys(int count) {
  std::vector<std::string> keys;
  keys.reserve(count);
  for (int i = 0; i < count; i++) keys.push_back("name_" + std::to_string(i * 7919L % 1000003L) + "_x");
  return keys;
}

// One String element for each key.
std::vector<String> Elements(std::vector<std::string> const& keys) {
  std::vector<String> elements;
  elements.reserve(keys.size());
  for (std::string const& key : keys) elements.emplace_back(key.data(), static_cast<int>(key.size()));
  return elements;
}

// Inserts every key into a table with the system's 4,096 buckets, then finds each.
void InsertAndFind(benchmark::State& state, std::vector<std::string> const& keys) {
  std::vector<String> elements = Elements(keys);
  for (auto _ : state) {
    HashTable<String> table(0, 1, HashTable<String>::kBits, HashTable<String>::kCapacity);
    for (String& element : elements) table.Insert(&element);
    for (std::string const& key : keys)
      benchmark::DoNotOptimize(table.Find(key.data(), static_cast<int>(key.size())));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void BM_HashTableInsertFind(benchmark::State& state) {
  InsertAndFind(state, make_keys(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_HashTableInsertFind)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Copies a table of distinct names as filled, its chains not laid out. Runs
// at 100 k and 1 M elements; OXEL_BENCH_LARGE=1 adds 6.25 M.
void BM_HashTableCopy(benchmark::State& state) {
  std::vector<String> elements = Elements(make_keys(static_cast<int>(state.range(0))));
  HashTable<String> table(0, 1, HashTable<String>::kBits, HashTable<String>::kCapacity);
  for (String& element : elements) table.Insert(&element);
  for (auto _ : state) {
    HashTable<String> copy(table);
    benchmark::DoNotOptimize(copy.Index(0));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashTableCopy)
    ->Arg(100000)
    ->Arg(1000000)
    ->Apply([](benchmark::internal::Benchmark* b) {
      if (getenv("OXEL_BENCH_LARGE")) b->Arg(6250000);
    })
    ->Unit(benchmark::kMillisecond);

// Inserts names that all share the buckets' whole hash, then finds each: the
// time per name should match between the sizes, as for any other names.
void BM_HashTableCollidingKeys(benchmark::State& state) {
  std::vector<std::string> keys = colliding_keys::CollidingKeys(15);
  keys.resize(static_cast<size_t>(state.range(0)));
  InsertAndFind(state, keys);
}
BENCHMARK(BM_HashTableCollidingKeys)->Arg(8192)->Arg(32768)->Unit(benchmark::kMillisecond);

// The text of an array of values, joined by commas.
void BM_VariableSerialize(benchmark::State& state) {
  Variable array("a", 1);
  std::string value(60, 'v');
  for (int i = 1; i <= state.range(0); i++)
    array.Element(AggregateIndex(i), 1)->SetValue(value.data(), static_cast<int>(value.size()));
  for (auto _ : state) {
    String out;
    array.Serialize(out);
    benchmark::DoNotOptimize(out.buffer);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VariableSerialize)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Replacing every occurrence in a long text.
void BM_StringGsub(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < state.range(0); i++) text += "ab ";
  for (auto _ : state) {
    String s(text.data(), static_cast<int>(text.size()));
    s.gsub("b", "xy");
    benchmark::DoNotOptimize(s.buffer);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringGsub)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
