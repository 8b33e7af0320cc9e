// Utils' random choices over the process-wide generator.
#include "ProcessRandom.h"
#include "core/Utils.h"

#include <mutex>
#include <random>
#include <utility>

namespace BrindleCore {

namespace detail {

std::int64_t RandomRange(std::int64_t a, std::int64_t b) {
  if (b <= a) return a;
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::int64_t> distribution(a, b - 1);
  const std::lock_guard lock(mutex);
  return distribution(generator);
}

}  // namespace detail

std::int32_t Utils::RandomByWeight(const std::map<std::int32_t, std::int32_t>& idWeights) {
  // Sums in 64 bits so that many large weights cannot wrap to a negative total.
  std::int64_t total = 0;
  std::int32_t lastId = 0;
  for (const auto& [id, weight] : idWeights) {
    total += weight;
    lastId = id;
  }
  const std::int64_t r = detail::RandomRange(0, total);
  std::int64_t running = 0;
  for (const auto& [id, weight] : idWeights) {
    running += weight;
    if (r < running) return id;
  }
  return lastId;
}

std::int32_t Utils::RandomByWeight(std::span<const std::int32_t> weightList) {
  std::int64_t total = 0;
  for (const std::int32_t weight : weightList) total += weight;
  const std::int64_t r = detail::RandomRange(0, total);
  std::int64_t running = 0;
  for (std::size_t i = 0; i < weightList.size(); ++i) {
    running += weightList[i];
    if (r < running) return static_cast<std::int32_t>(i);
  }
  return 0;
}

std::vector<std::int32_t> Utils::GetRandomList(std::int32_t beginInt, std::int32_t endInt) {
  std::vector<std::int32_t> list;
  if (endInt < beginInt) return list;
  list.reserve(static_cast<std::size_t>(static_cast<std::int64_t>(endInt) - beginInt + 1));
  for (std::int64_t value = beginInt; value <= endInt; ++value) list.push_back(static_cast<std::int32_t>(value));
  // Fisher-Yates: position i takes a uniform pick among positions 0..i, i included, so
  // every order is equally likely.
  for (std::size_t i = list.size(); i > 1; --i) {
    const auto j = static_cast<std::size_t>(detail::RandomRange(0, static_cast<std::int64_t>(i)));
    std::swap(list[i - 1], list[j]);
  }
  return list;
}

}  // namespace BrindleCore
